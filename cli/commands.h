// The commands of kalmir-cli. Each runs on the program's main thread inside one
// sequence, so Ctrl-C ends it after the exchange on the wire, and tells only what the
// meter confirmed.
#pragma once

#include "cli/options.h"
#include "cli/output.h"
#include "link/meter_identity.h"

namespace cli {

// Runs the command `options` name; the link is opened here where the command needs one.
Report run_command(const Options& options);

// With a link open (the meter's identity read):
Report identify(const Options& options, const MeterIdentity& identity);
Report read_settings(const Options& options);
Report save(const Options& options, const MeterIdentity& identity);
Report measure_cycles(const Options& options);
Report measure_log(const Options& options, const MeterIdentity& identity);
Report meter_report(const Options& options, const MeterIdentity& identity);
// Opening the link themselves:
Report compare(const Options& options);
Report restore(const Options& options);
Report scan(const Options& options);
Report fleet_save(const Options& options);

// A report that only says why the command did not run.
Report failed(const Options& options, const QString& reason, int exit_code);

}  // namespace cli
