// The toolbox: the meter search over 247 addresses at one bit rate on a quiet line
// against 247 x its per-address wait (goal: at most 1.1; a silent address costs one
// wait, nothing more); the measurement polling cycle with the exchange monitor open and
// closed (and the recorder's own cost per exchange); the flow chart's cost per update
// with 10 and 60 minutes of points at 3 cycles a second.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_tools
// (add "search" to run the search alone).
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/main_window.h"
#include "link/traffic.h"
#include "meter.h"
#include "state/config.h"
#include "support.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tools/chart/flow_chart.h"
#include "tools/scan/scan_window.h"
#include "tools/traffic_window.h"

namespace {

void scan_time(sim::Meter& meter) {
    const double wait = 0.1;
    const double goal = 1.1;
    Scanner scanner;
    ScanPlan plan;
    plan.port = QString::fromStdString(meter.port());
    plan.rates = {19200};
    plan.wait_s = wait;
    if (bench::quick()) plan.last_address = 10;
    bool done = false;
    int found = 0;
    QObject::connect(&scanner, &Scanner::found, [&](const FoundMeter&) { ++found; });
    QObject::connect(&scanner, &Scanner::finished, [&](bool, const QString&) { done = true; });
    QElapsedTimer clock;
    clock.start();
    scanner.start(plan);
    while (!done) QTest::qWait(5);
    double seconds = clock.nsecsElapsed() / 1e9;
    const double ratio = seconds / (plan.probes() * wait);
    std::printf(
        "search, %d addresses at 19200 bit/s, wait %.1f s: %.2f s, %.3f x %d x wait "
        "(goal <= %.1f: %s; %d found)\n",
        plan.probes(), wait, seconds, ratio, plan.probes(), goal, ratio <= goal ? "met" : "NOT met",
        found);
}

void monitor_cost(sim::Meter& meter) {
    MainWindow window;
    window.show();
    window.tab8->com_port->setEditText(QString::fromStdString(meter.port()));
    window.tab8->response_timeout->setText("0.5");
    window.submit_change();
    meter.set_throttle_baud(19200);
    const int rounds = bench::rounds(3);
    const auto [closed, open] = bench::cycles_without_and_with(
        window, meter, rounds, [&] { window.open_traffic(); },
        [&] { window.traffic_window->close(); });
    std::printf(
        "measurement cycle at 19200 bit/s: monitor closed %.2f ms, open %.2f ms, "
        "ratio open/closed %.3f (%d rounds of 4 s each)\n",
        closed, open, open / closed, rounds);
    meter.set_throttle_baud(0);
    window.close_connection();

    // the recorder alone: one entry with two words, as a register read records it
    uint16_t words[2] = {1, 2};
    const int n = 200000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < n; ++i)
        traffic::record({false, 332799, 2, words}, 0, std::chrono::steady_clock::now());
    double per = clock.nsecsElapsed() / 1e3 / n;
    std::printf("recorder: %.2f us per exchange, %.1f us per 29-read cycle\n", per, per * 29);
}

void chart_cost(int minutes) {
    FlowChart chart;
    chart.resize(900, 420);
    chart.set_span_minutes(minutes);
    const qint64 t0 = 1'800'000'000'000;
    const int points = minutes * 60 * 3;
    for (int i = 0; i < points; ++i)
        chart.add({t0 + i * 333, 10 + 5 * std::sin(i / 50.0), 10 + std::sin(i / 300.0)});
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> costs;
    for (int i = points; i < points + 300; ++i) {
        QElapsedTimer clock;
        clock.start();
        chart.add({t0 + i * 333, 10 + 5 * std::sin(i / 50.0), 10 + std::sin(i / 300.0)});
        chart.render(&image);
        costs.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(costs.begin(), costs.end());
    double mean = 0;
    for (double c : costs) mean += c;
    mean /= costs.size();
    std::printf(
        "chart update, %d min span (%d points, 900x420): mean %.3f ms, median %.3f ms, "
        "worst %.3f ms\n",
        minutes, points, mean, costs[costs.size() / 2], costs.back());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (!bench::start_config()) return 1;
    sim::Options options;
    options.slave = 1;
    sim::Meter meter(options);
    if (!meter.start()) return 1;

    const bool search_only = argc > 1 && QByteArray(argv[1]) == "search";
    if (!search_only) {
        chart_cost(10);
        chart_cost(60);
        monitor_cost(meter);
    }
    scan_time(meter);
    meter.stop();
    return 0;
}
