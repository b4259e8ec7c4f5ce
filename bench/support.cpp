/*
 * Helpers shared by the benches. A quick mode read from the environment shrinks round counts and
 * spans. Links are opened to the simulated meter with its throttle matched to the link rate, and
 * wire time is modelled from logged requests. Callables are timed and their figures summarised as
 * median, best and worst. The measurement cycle is measured by counting meter requests over a
 * span, and cycles are compared with and without a feature switched on.
 */
#include "support.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "app/startup.h"
#include "link/linklib.h"
#include "state/config.h"
#include "tabs/measure.h"

namespace bench {

bool quick() {
    // The variable is read once, on the first call. Only the exact value "1" turns quick mode on.
    static const bool on = qEnvironmentVariable("KALMIR_BENCH_QUICK") == QStringLiteral("1");
    return on;
}

int rounds(int n) { return quick() ? 1 : n; }

// In quick mode spans are capped at half a second: span(4) gives 0.5, while span(0.3) stays 0.3.
double span(double seconds) { return quick() ? std::min(seconds, 0.5) : seconds; }

bool start_config() {
    std::string error;
    if (start_monitor(error)) return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

void open_link(sim::Meter& meter, int baud) {
    // Retries are set to 1 before the link opens. The meter's throttle then matches the link rate,
    // so answers come at wire pace.
    config::number_of_retries = 1;
    config::c_program->build_server(1, meter.port().c_str(), baud, 'N', 1, 0, 0, 50000);
    meter.set_throttle_baud(baud);
}

int answer_bytes(const sim::Request& request) {
    // A read answer is address, function, byte count, 2 × count data bytes and 2 CRC bytes.
    // Sixteen registers give 5 + 32 = 37 bytes.
    if (request.function == 3 || request.function == 4) return 5 + 2 * request.count;
    return request.function == 17 ? 24 : 8;
}

double wire_seconds(int request_bytes, int answer_bytes, int baud) {
    return sim::exchange_seconds({.baud = baud}, request_bytes, answer_bytes);
}

double wire_seconds(const std::vector<sim::Request>& log, int baud) {
    double seconds = 0;
    // The request size comes from the logged raw frame, while the answer size is modelled.
    for (const auto& r : log) seconds += wire_seconds(int(r.raw.size()), answer_bytes(r), baud);
    return seconds;
}

double seconds_of(const std::function<void()>& run) {
    QElapsedTimer clock;
    clock.start();
    run();
    return clock.nsecsElapsed() / 1e9;
}

Spread spread(std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    // The figures must not be empty. For an even count the median is the upper middle: with four
    // figures it is index 2.
    return {figures[figures.size() / 2], figures.front(), figures.back()};
}

namespace {
// Running an event loop, instead of sleeping, keeps the window's timers and queued signals working
// during the wait.
void wait_ms(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
}  // namespace

double cycle_ms(MainWindow& window, sim::Meter& meter, double seconds) {
    constexpr int reads = 29;  // of one measurement cycle
    window.tabs->setCurrentIndex(1);
    window.tab1->findChild<QAbstractButton*>("startread")->click();
    // This waits for one whole cycle (up to 5 s) and then clears the log, so counting starts with
    // polling already running.
    meter.wait_for_requests(reads, std::chrono::seconds(5));
    meter.clear_log();
    QElapsedTimer clock;
    clock.start();
    wait_ms(int(seconds * 1000));
    const size_t requests = meter.log().size();
    const double elapsed = clock.nsecsElapsed() / 1e6;
    window.tab1->findChild<QAbstractButton*>("stopread")->click();
    // Waits up to 500 × 10 ms = 5 s for polling to stop, so the next measurement starts from an
    // idle tab.
    for (int i = 0; i < 500 && window.tab1->polling(); ++i) wait_ms(10);
    // Cycles are requests / 29. For example, 290 requests in 4000 ms give 10 cycles, or 400 ms per
    // cycle.
    return elapsed / (double(requests) / reads);
}

CyclePair cycles_without_and_with(MainWindow& window, sim::Meter& meter, int rounds,
                                  const std::function<void()>& on,
                                  const std::function<void()>& off) {
    CyclePair pair;
    // Within each round the order is: without, switch on, with, switch off. The sums are then
    // divided by the number of rounds.
    for (int i = 0; i < rounds; ++i) {
        pair.without_ms += cycle_ms(window, meter, span(4));
        on();
        pair.with_ms += cycle_ms(window, meter, span(4));
        off();
    }
    pair.without_ms /= rounds;
    pair.with_ms /= rounds;
    return pair;
}

}  // namespace bench
