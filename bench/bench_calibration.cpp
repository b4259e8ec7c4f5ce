// The calibration tab's read-all pass (43 reads) against a simulated meter throttled
// to the wire time of 19200 and 115200 bit/s: time per pass and its ratio to the
// modelled wire time of its exchanges.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_calibration
#include <QAbstractButton>
#include <QApplication>
#include <cstdio>
#include <vector>

#include "link/linklib.h"
#include "meter.h"
#include "state/config.h"
#include "support.h"
#include "tabs/calibration.h"

int main(int argc, char** argv) {
    if (!bench::start_config()) return 1;
    QApplication app(argc, argv);
    sim::Meter meter;
    if (!meter.start()) return 1;
    Tab6 tab(nullptr);
    auto* readall = tab.findChild<QAbstractButton*>("readallcallibration");

    for (int baud : bench::cases({19200, 115200})) {
        const int passes = bench::rounds(baud == 19200 ? 5 : 15);
        bench::open_link(meter, baud);
        readall->click();  // a pass to settle the line
        meter.clear_log();

        std::vector<double> ratios;
        double total_ms = 0;
        size_t requests = 0;
        double wire_ms = 0;
        for (int i = 0; i < passes; ++i) {
            const double seconds = bench::seconds_of([&] { readall->click(); });
            auto log = meter.take_log();
            requests = log.size();
            wire_ms = bench::wire_seconds(log, baud) * 1000;
            total_ms += seconds * 1000;
            ratios.push_back(seconds / bench::wire_seconds(log, baud));
        }
        const bench::Spread ratio = bench::spread(ratios);
        std::printf(
            "%d bit/s, calibration read-all (%zu reads, wire time %.1f ms): %.1f ms a pass over %d "
            "passes; x wire time: median %.3f, best %.3f, worst %.3f\n",
            baud, requests, wire_ms, total_ms / passes, passes, ratio.median, ratio.best,
            ratio.worst);
        config::c_program->close_connection();
    }
    return 0;
}
