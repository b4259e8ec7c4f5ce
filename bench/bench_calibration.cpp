// The calibration tab's read-all pass (43 reads) against a simulated meter throttled
// to the wire time of 19200 and 115200 bit/s: time per pass and its ratio to the
// modelled wire time of its exchanges.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_calibration
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/config.h"
#include "link/linklib.h"
#include "meter.h"
#include "tabs/calibration.h"

namespace {

// Modelled wire time of the exchanges in a request log: 10 bits a byte, the request,
// the answer (address, function, byte count, 2 bytes a register, CRC) and 3.5
// characters of silence after each frame (as bench_polling).
double wire_seconds(const std::vector<sim::Request>& log, int baud) {
    double bytes = 0;
    for (const auto& r : log) bytes += r.raw.size() + 5 + 2 * r.count + 7;
    return bytes * 10.0 / baud;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!config::start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    sim::Meter meter;
    if (!meter.start()) return 1;
    Tab6 tab(nullptr);
    auto* readall = tab.findChild<QAbstractButton*>("readallcallibration");

    for (int baud : {19200, 115200}) {
        const int passes = baud == 19200 ? 5 : 15;
        config::number_of_retries = 1;
        config::c_program->build_server(1, meter.port().c_str(), baud, 'N', 1, 0, 0, 50000);
        meter.set_throttle_baud(baud);
        readall->click();  // a pass to settle the line
        meter.clear_log();

        std::vector<double> ratios;
        double total_ms = 0;
        size_t requests = 0;
        double wire_ms = 0;
        for (int i = 0; i < passes; ++i) {
            QElapsedTimer clock;
            clock.start();
            readall->click();
            const double seconds = clock.nsecsElapsed() / 1e9;
            auto log = meter.take_log();
            requests = log.size();
            wire_ms = wire_seconds(log, baud) * 1000;
            total_ms += seconds * 1000;
            ratios.push_back(seconds / wire_seconds(log, baud));
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf(
            "%d bit/s, calibration read-all (%zu reads, wire time %.1f ms): %.1f ms a pass over %d "
            "passes; x wire time: median %.3f, best %.3f, worst %.3f\n",
            baud, requests, wire_ms, total_ms / passes, passes, ratios[ratios.size() / 2],
            ratios.front(), ratios.back());
        config::c_program->close_connection();
    }
    return 0;
}
