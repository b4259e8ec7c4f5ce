// Read-all of the main parameters page against a simulated meter throttled to the
// wire time: its duration and the ratio to the modelled wire time of its exchanges.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_main_params
#include <QAbstractButton>
#include <QApplication>
#include <cstdio>
#include <vector>

#include "link/linklib.h"
#include "meter.h"
#include "state/config.h"
#include "support.h"
#include "tabs/main_params.h"

int main(int argc, char** argv) {
    if (!bench::start_config()) return 1;
    LinkLibrary& link = *config::c_program;
    QApplication app(argc, argv);
    sim::Meter meter;
    if (!meter.start()) return 1;
    // both outputs of frequency type: the longest sequence, 56 reads
    meter.set_word(400154, 3);
    meter.set_word(400156, 131);
    Tab2 page(nullptr);
    auto* readall = page.findChild<QAbstractButton*>("readall");
    const int runs = bench::rounds(7);

    for (int baud : bench::cases({19200, 115200})) {
        bench::open_link(meter, baud);
        readall->click();  // warm-up
        meter.clear_log();
        std::vector<double> seconds;
        std::vector<sim::Request> one_run;
        for (int i = 0; i < runs; ++i) {
            seconds.push_back(bench::seconds_of([&] { readall->click(); }));
            auto log = meter.take_log();
            if (i == 0) one_run = log;
        }
        const double wire = bench::wire_seconds(one_run, baud);
        const bench::Spread took = bench::spread(seconds);
        std::printf(
            "%d bit/s, read-all (%zu reads): median %.1f ms (best %.1f, worst %.1f of %d), "
            "%.3f x its wire time (%.1f ms)\n",
            baud, one_run.size(), took.median * 1000, took.best * 1000, took.worst * 1000, runs,
            took.median / wire, wire * 1000);
        link.close_connection();
    }
    meter.set_throttle_baud(0);
    return 0;
}
