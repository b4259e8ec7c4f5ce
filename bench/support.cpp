#include "support.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "link/linklib.h"
#include "state/config.h"

namespace bench {

bool start_config() {
    std::string error;
    if (start_monitor(error)) return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

void open_link(sim::Meter& meter, int baud) {
    config::number_of_retries = 1;
    config::c_program->build_server(1, meter.port().c_str(), baud, 'N', 1, 0, 0, 50000);
    meter.set_throttle_baud(baud);
}

int answer_bytes(const sim::Request& request) {
    return request.function == 3 || request.function == 4 ? 5 + 2 * request.count : 8;
}

double wire_seconds(int request_bytes, int answer_bytes, int baud) {
    return (request_bytes + answer_bytes + 7) * 10.0 / baud;
}

double wire_seconds(const std::vector<sim::Request>& log, int baud) {
    double bytes = 0;
    for (const auto& r : log) bytes += r.raw.size() + answer_bytes(r) + 7;
    return bytes * 10.0 / baud;
}

double seconds_of(const std::function<void()>& run) {
    QElapsedTimer clock;
    clock.start();
    run();
    return clock.nsecsElapsed() / 1e9;
}

Spread spread(std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    return {figures[figures.size() / 2], figures.front(), figures.back()};
}

}  // namespace bench
