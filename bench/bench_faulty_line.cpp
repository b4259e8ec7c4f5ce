// The window on a faulty line: the longest stall of the user-interface thread while
// "Прочитать всё" of the indicator tab runs against a silent meter, and the CPU the
// doser worker takes on a hung-up line.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_faulty_line
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "app/main_window.h"
#include "meter.h"
#include "state/config.h"
#include "support.h"
#include "tabs/doser.h"
#include "tabs/indicator.h"
#include "tabs/program_params.h"

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

void wait_ms(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool connect_window(MainWindow& window, sim::Meter& meter, const char* response) {
    window.tab8->com_port->setEditText(QString::fromStdString(meter.port()));
    window.tab8->response_timeout->setText(response);
    window.tab8->retries->setText("2");
    window.connect_button->click();
    return window.channel_state->text() == QStringLiteral("Канал открыт");
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::start_config()) return 1;
    QApplication app(argc, argv);
    sim::Meter meter;
    if (!meter.start()) return 1;
    MainWindow window;
    window.show();
    const char* response = argc > 1 ? argv[1] : bench::quick() ? "0.1" : "0.5";
    if (!connect_window(window, meter, response)) return 1;

    // Longest stall: how late a 10 ms timer runs while the read-all waits on the wire.
    window.tabs->setCurrentIndex(4);
    meter.set_fault({sim::FaultKind::silence});
    meter.clear_log();
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;  // a thread blocked from the press on counts from the press
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last - 10'000'000);
        last = now;
    });
    clock.start();
    tick.start(10);
    QElapsedTimer run;
    run.start();
    window.tab4->findChild<QAbstractButton*>("readall")->click();
    const double took = run.nsecsElapsed() / 1e9;
    wait_ms(30);  // the first tick after a blocked thread shows its stall
    tick.stop();
    std::printf(
        "read-all on \"Индикатор\", silent meter, %s s x 2 tries: %.1f s, %zu requests;\n"
        "  longest stall of the user-interface thread: %.1f ms\n",
        response, took, meter.log().size(), worst / 1e6);

    // CPU of the doser worker on a hung-up line.
    meter.clear_faults();
    window.tabs->setCurrentIndex(doser_tab_position);
    window.tab5->findChild<QAbstractButton*>("startread")->click();
    wait_ms(int(bench::span(1.5) * 1000));
    meter.set_fault({sim::FaultKind::hang_up});
    wait_ms(1500);  // the line goes; the strip shows it
    const double cpu_before = cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    wait_ms(int(bench::span(5) * 1000));
    const double cpu = cpu_seconds() - cpu_before;
    std::printf(
        "doser worker on a hung-up line: %.1f %% of one core over %.1f s (whole process; "
        "strip reads \"%s\")\n",
        100 * cpu / (wall.nsecsElapsed() / 1e9), wall.nsecsElapsed() / 1e9,
        qPrintable(window.channel_state->text()));
    window.tab5->findChild<QAbstractButton*>("stopread")->click();
    window.close();
    return 0;
}
