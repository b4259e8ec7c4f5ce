#include "probe.h"

#include <algorithm>
#include <mutex>

#include "link/frames.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "state/config.h"

namespace {

// Something answered the last probe, if not as a meter should: worth another try,
// where a silent address is not.
bool probe_heard_something() {
    std::lock_guard<LinkLock> hold(link_lock());
    const int failure = config::c_program->last_failure ? config::c_program->last_failure() : 1;
    return failure == 2 || failure == 3 || failure >= 100;
}

}  // namespace

std::optional<QString> probe_meter(const std::atomic<bool>& stop) {
    const int tries = std::max(2, config::number_of_retries.load());
    IntRead answer;
    for (int i = 0; i < tries && !stop; ++i) {
        answer = read_discrete_connect(probe_reg);
        if (answer.ok() || !probe_heard_something()) break;
    }
    if (!answer.ok()) return std::nullopt;
    return read_identification(tries).trimmed();
}
