// The polling workers against a simulated meter throttled to the wire time:
// measurement cycle time and its ratio to the modelled wire time of its exchanges,
// the same reads made by mbpoll, the doser cycle, and how late the user-interface
// thread runs a 10 ms timer while a worker polls, and how long a read made from the
// window waits behind the polling worker.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_polling
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/main_window.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "meter.h"
#include "state/config.h"
#include "support.h"
#include "tabs/doser.h"
#include "tabs/measure.h"

namespace {

struct PollingFigures {
    double cycle_ms = 0;
    double ratio = 0;
    double worst_timer_lateness_ms = 0;
    int ticks = 0;
    int late_ticks = 0;  // more than 2 ms late
    std::vector<sim::Request> one_cycle;
};

// Polls from the tab at `position` for `seconds`, counting cycles of `per_cycle`
// requests in the meter's log.
PollingFigures poll(MainWindow& window, QWidget* tab, int position, sim::Meter& meter,
                    int per_cycle, int baud, double seconds) {
    PollingFigures figures;
    window.tabs->setCurrentIndex(position);
    meter.set_throttle_baud(baud);
    meter.clear_log();

    QElapsedTimer clock;
    qint64 last = -1;
    qint64 worst = 0;
    int ticks = 0;
    int late_ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        qint64 now = clock.nsecsElapsed();
        if (last >= 0) {
            qint64 late = now - last - 10'000'000;
            worst = std::max(worst, late);
            if (late > 2'000'000) ++late_ticks;
            ++ticks;
        }
        last = now;
    });
    tab->findChild<QAbstractButton*>("startread")->click();
    // the doser starts its worker half a second after the press
    meter.wait_for_requests(1, std::chrono::seconds(5));
    meter.clear_log();
    clock.start();
    tick.start(10);
    QElapsedTimer run;
    run.start();
    // a plain event loop: QTest::qWait sleeps in 10 ms steps and would make the timer late
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    // a short span (the short mode) still takes in one whole cycle
    (void)QTest::qWaitFor([&] { return meter.log().size() >= size_t(per_cycle); }, 10000);
    auto log = meter.log();
    double elapsed = run.nsecsElapsed() / 1e9;
    tick.stop();
    tab->findChild<QAbstractButton*>("stopread")->click();
    QTest::qWait(int(4 * 1000 * bench::wire_seconds({log.begin(), log.begin() + per_cycle}, baud)) +
                 200);

    double cycles = double(log.size()) / per_cycle;
    figures.cycle_ms = elapsed / cycles * 1000;
    figures.one_cycle.assign(log.begin(), log.begin() + per_cycle);
    figures.ratio = figures.cycle_ms / 1000 / bench::wire_seconds(figures.one_cycle, baud);
    figures.worst_timer_lateness_ms = worst / 1e6;
    figures.ticks = ticks;
    figures.late_ticks = late_ticks;
    return figures;
}

// Reads made from the window while the measurement tab polls: how long each takes, in
// wire times of one such read. A read that gets the line right after the worker's
// current exchange takes between one and two of them.
bench::Spread handler_reads(MainWindow& window, sim::Meter& meter, int baud, int reads) {
    window.tabs->setCurrentIndex(1);
    meter.set_throttle_baud(baud);
    window.tab1->findChild<QAbstractButton*>("startread")->click();
    meter.wait_for_requests(3, std::chrono::seconds(5));
    const double one = bench::wire_seconds(8, 7, baud);
    std::vector<double> waits;
    for (int i = 0; i < reads; ++i) {
        waits.push_back(bench::seconds_of([] { read_discrete(400001); }) / one);
        QTest::qWait(37);  // land at different points of the worker's cycle
    }
    window.tab1->findChild<QAbstractButton*>("stopread")->click();
    QTest::qWait(500);
    return bench::spread(waits);
}

// The same reads made one by one by mbpoll, each a process of its own.
double mbpoll_seconds(const std::vector<sim::Request>& cycle, const QString& port, int baud) {
    QElapsedTimer clock;
    clock.start();
    for (const auto& r : cycle) {
        QProcess mbpoll;
        mbpoll.start("mbpoll",
                     {"-m", "rtu", "-a", "1", "-b", QString::number(baud), "-P", "none", "-t",
                      r.function == 4 ? "3" : "4", "-0", "-r", QString::number(r.address), "-c",
                      QString::number(r.count), "-1", "-o", "1", port});
        if (!mbpoll.waitForFinished(5000) || mbpoll.exitCode() != 0) {
            std::fprintf(stderr, "mbpoll failed: %s\n", mbpoll.readAllStandardError().constData());
            return -1;
        }
    }
    return clock.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::start_config()) return 1;
    LinkLibrary& link = *config::c_program;
    QApplication app(argc, argv);
    sim::Meter meter(sim::Options{.live = true});
    if (!meter.start()) return 1;
    MainWindow window;
    window.show();
    QString port = QString::fromStdString(meter.port());

    for (int baud : bench::cases({19200, 115200})) {
        bench::open_link(meter, baud);
        PollingFigures measure = poll(window, window.tab1, 1, meter, 29, baud, bench::span(5.0));
        double wire = bench::wire_seconds(measure.one_cycle, baud);
        std::printf(
            "%d bit/s, measurement cycle (29 reads): %.1f ms, %.3f x its wire time (%.1f ms)\n",
            baud, measure.cycle_ms, measure.ratio, wire * 1000);
        std::printf(
            "  worst lateness of a 10 ms UI timer while polling: %.2f ms (%d of %d ticks over 2 ms "
            "late)\n",
            measure.worst_timer_lateness_ms, measure.late_ticks, measure.ticks);
        bench::Spread waits = handler_reads(window, meter, baud, bench::rounds(40));
        std::printf(
            "  a read from the window while the measurement tab polls: median %.2f, worst %.2f "
            "of its own wire times\n",
            waits.median, waits.worst);
        link.close_connection();
        double mb = mbpoll_seconds(measure.one_cycle, port, baud);
        if (mb > 0)
            std::printf(
                "  the same 29 reads by mbpoll (a process each): %.1f ms, %.3f x wire time\n",
                mb * 1000, mb / wire);
        bench::open_link(meter, baud);
        PollingFigures doser = poll(window, window.tab5, 5, meter, 6, baud, bench::span(3.0));
        std::printf(
            "  doser cycle (6 reads): %.1f ms, %.3f x its wire time; worst UI timer lateness %.2f "
            "ms\n",
            doser.cycle_ms, doser.ratio, doser.worst_timer_lateness_ms);
        link.close_connection();
    }
    window.close();
    return 0;
}
