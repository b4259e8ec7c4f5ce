// "Групповое чтение" against a simulated meter paced like one on a line: the measurement
// cycle and the main parameters' "Прочитать всё", read singly and in blocks, at 19200
// and 115200 bit/s, with an adapter tick of 0, 1 and 16 ms and an answer delay of 0 and
// 50 ms. For each: the time, block ÷ single, and the ratio to the modelled bare wire
// time of the exchanges made.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_blocks
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "link/blocks.h"
#include "link/linklib.h"
#include "meter.h"
#include "state/config.h"
#include "support.h"
#include "tabs/main_params.h"
#include "tabs/measure.h"

namespace {

struct Figure {
    double seconds = 0;       // one cycle, or one read-all (median)
    double wire_seconds = 0;  // modelled wire time of its exchanges
    size_t requests = 0;
};

// Polls for `seconds` and divides by the cycles the meter saw (`per_cycle` requests each).
Figure measurement_cycle(sim::Meter& meter, int baud, bool blocks, double seconds) {
    config::block_reads = blocks;
    const size_t per_cycle = blocks ? 7 : 29;
    config::tab_num = 1;
    config::flag_stopread_measure = 0;
    Tab1 tab(nullptr);
    tab.findChild<QAbstractButton*>("startread")->click();
    meter.wait_for_requests(per_cycle, std::chrono::seconds(5));  // a first, warm-up cycle
    meter.clear_log();
    QElapsedTimer run;
    run.start();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const auto log = meter.log();
    const double elapsed = run.nsecsElapsed() / 1e9;
    tab.findChild<QAbstractButton*>("stopread")->click();
    while (tab.polling()) QTest::qWait(20);
    Figure f;
    f.requests = per_cycle;
    f.seconds = elapsed / (double(log.size()) / double(per_cycle));
    f.wire_seconds = bench::wire_seconds({log.begin(), log.begin() + long(per_cycle)}, baud);
    return f;
}

Figure main_params_read_all(sim::Meter& meter, int baud, bool blocks, int runs) {
    config::block_reads = blocks;
    Tab2 page(nullptr);
    auto* readall = page.findChild<QAbstractButton*>("readall");
    readall->click();  // warm-up
    meter.clear_log();
    std::vector<double> seconds;
    std::vector<sim::Request> one_run;
    for (int i = 0; i < runs; ++i) {
        seconds.push_back(bench::seconds_of([&] { readall->click(); }));
        auto log = meter.take_log();
        if (i == 0) one_run = log;
    }
    Figure f;
    f.requests = one_run.size();
    f.seconds = bench::spread(seconds).median;
    f.wire_seconds = bench::wire_seconds(one_run, baud);
    return f;
}

void report(const char* what, int baud, const Figure& single, const Figure& blocks) {
    std::printf(
        "%d bit/s, %s: single %zu requests %.1f ms (%.3f x wire %.1f ms); blocks %zu requests "
        "%.1f ms (%.3f x wire %.1f ms); block / single %.3f; blocks / single's wire %.3f\n",
        baud, what, single.requests, single.seconds * 1000, single.seconds / single.wire_seconds,
        single.wire_seconds * 1000, blocks.requests, blocks.seconds * 1000,
        blocks.seconds / blocks.wire_seconds, blocks.wire_seconds * 1000,
        blocks.seconds / single.seconds, blocks.seconds / single.wire_seconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::start_config()) return 1;
    LinkLibrary& link = *config::c_program;
    if (!link.read_holding_block) {
        std::fprintf(stderr, "the link library has no block reads\n");
        return 1;
    }
    QApplication app(argc, argv);
    sim::Meter meter;
    if (!meter.start()) return 1;
    // both outputs of frequency type: the longest read-all, 56 reads
    meter.set_word(400154, 3);
    meter.set_word(400156, 131);

    // bare wire time, then as on a real line: the meter's answer delay (register 400002)
    // and a USB adapter's latency tick
    for (int baud : bench::cases({19200, 115200})) {
        for (int tick : bench::cases({0, 1, 16})) {
            for (int delay : bench::cases({0, 50})) {
                bench::open_link(meter, baud);
                meter.set_word(400002, uint16_t(delay));
                meter.set_pacing({baud, true, tick});
                std::printf("-- %d bit/s, adapter tick %d ms, answer delay %d ms\n", baud, tick,
                            delay);
                const Figure cycle_single = measurement_cycle(meter, baud, false, bench::span(3.0));
                const Figure cycle_blocks = measurement_cycle(meter, baud, true, bench::span(3.0));
                report("measurement cycle", baud, cycle_single, cycle_blocks);
                const Figure all_single =
                    main_params_read_all(meter, baud, false, bench::rounds(3));
                const Figure all_blocks = main_params_read_all(meter, baud, true, bench::rounds(3));
                report("main parameters read-all", baud, all_single, all_blocks);
                link.close_connection();
            }
        }
    }
    config::block_reads = false;
    meter.set_throttle_baud(0);
    return 0;
}
