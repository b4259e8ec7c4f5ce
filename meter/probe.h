// The meter search's probe of one address: the one-register read that connecting
// uses, and the identification of a meter that answers it.
#pragma once

#include <QString>
#include <atomic>
#include <optional>

// Probes the address the link talks to now. A silent address costs one probe wait; a
// probe that drew bytes but no good answer (garbled, not fitting, an exception) is
// made again, as often as the link's tries (config::number_of_retries), at least
// twice, and so is a failed identification. The identification of a meter that
// answered, trimmed; none when none did. `stop` set ends the tries early.
std::optional<QString> probe_meter(const std::atomic<bool>& stop);
