// The link of one run of kalmir-cli: the link library loaded, the link opened to the
// meter as the connection tab opens it, and Ctrl-C turned into the end of the exchange
// under way.
#pragma once

#include <QString>
#include <optional>

#include "cli/options.h"
#include "link/meter_identity.h"

namespace cli {

// Loads the link library into config::c_program; false with the reason.
bool load_library(QString& error);

// Holds Ctrl-C back from every thread made from now on; called first thing in main.
void block_interrupt();
// Ctrl-C from now on ends the running command after the exchange on the wire: the
// register access functions then throw SequenceCancelled. A second Ctrl-C ends the
// program at once (status 130).
void catch_interrupt();
bool interrupted();

// Opens the link to the meter `options` name, checks it answers (the probe read) and
// reads its identity. None with the reason (exit code no_link).
std::optional<MeterIdentity> open_link(const Options& options, QString& error);

// "/dev/ttyUSB0, 19200 бод, адрес 1" or "host:502 (шлюз), адрес 1".
QString link_text(const Options& options);

}  // namespace cli
