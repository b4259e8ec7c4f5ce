// Read-all of the main parameters page against a simulated meter throttled to the
// wire time: its duration and the ratio to the modelled wire time of its exchanges.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_main_params
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/config.h"
#include "link/linklib.h"
#include "meter.h"
#include "tabs/main_params.h"

namespace {

// Modelled wire time of the exchanges in a request log: 10 bits a byte, the request,
// the answer (address, function, byte count, 2 bytes a register, CRC) and 3.5
// characters of silence after each frame.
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
    LinkLibrary& link = *config::c_program;
    QApplication app(argc, argv);
    sim::Meter meter;
    if (!meter.start()) return 1;
    // both outputs of frequency type: the longest sequence, 56 reads
    meter.set_word(400154, 3);
    meter.set_word(400156, 131);
    Tab2 page(nullptr);
    auto* readall = page.findChild<QAbstractButton*>("readall");
    constexpr int runs = 7;

    for (int baud : {19200, 115200}) {
        config::number_of_retries = 1;
        link.build_server(1, meter.port().c_str(), baud, 'N', 1, 0, 0, 50000);
        meter.set_throttle_baud(baud);
        readall->click();  // warm-up
        meter.clear_log();
        std::vector<double> seconds;
        std::vector<sim::Request> one_run;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            readall->click();
            seconds.push_back(clock.nsecsElapsed() / 1e9);
            auto log = meter.take_log();
            if (i == 0) one_run = log;
        }
        const double wire = wire_seconds(one_run, baud);
        std::sort(seconds.begin(), seconds.end());
        const double median = seconds[runs / 2];
        std::printf(
            "%d bit/s, read-all (%zu reads): median %.1f ms (best %.1f, worst %.1f of %d), "
            "%.3f x its wire time (%.1f ms)\n",
            baud, one_run.size(), median * 1000, seconds.front() * 1000, seconds.back() * 1000,
            runs, median / wire, wire * 1000);
        link.close_connection();
    }
    meter.set_throttle_baud(0);
    return 0;
}
