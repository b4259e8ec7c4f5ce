// kalmir-cli against the window: a save of one meter by the command line (a process of
// its own: start-up, connect, every setting, the file) against the window's connect and
// "Сохранить" on the same pty paced to the wire time of 19200 bit/s; and the command
// line's start-up, from its start to its first request on the wire.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_cli
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "app/main_window.h"
#include "meter.h"
#include "support.h"
#include "tabs/program_params.h"
#include "tools/backup/backup_window.h"

namespace {

QString cli_program() { return QCoreApplication::applicationDirPath() + "/../kalmir-cli"; }

QStringList link_args(sim::Meter& meter) {
    return {"--port", QString::fromStdString(meter.port()), "--wait", "1.0", "--tries", "1"};
}

bool connect_window(MainWindow& window, sim::Meter& meter) {
    Tab8* tab = window.tab8;
    if (window.link_open()) window.close_connection();
    tab->com_port->setEditText(QString::fromStdString(meter.port()));
    tab->response_timeout->setText(QStringLiteral("1.0"));
    tab->retries->setText(QStringLiteral("1"));
    window.submit_change();
    return window.link_open();
}

// Runs the command line to its end; false when it failed.
bool run_cli(const QStringList& args) {
    QProcess p;
    p.start(cli_program(), args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::start_config()) return 1;
    QApplication app(argc, argv);
    sim::Meter meter;
    if (!meter.start()) return 1;
    MainWindow window;
    window.show();
    QTemporaryDir folder;

    // start-up: nothing paced, so the first request is seen as it arrives
    std::vector<double> startup;
    for (int i = 0; i < bench::rounds(15); ++i) {
        meter.clear_log();
        QProcess p;
        QElapsedTimer started;
        started.start();
        p.start(cli_program(), link_args(meter) << "identify");
        if (!meter.wait_for_requests(1, std::chrono::seconds(10))) return 1;
        startup.push_back(double(started.nsecsElapsed()) / 1e6);
        if (!p.waitForFinished(20000) || p.exitCode() != 0) return 1;
    }
    const bench::Spread s = bench::spread(startup);
    std::printf(
        "kalmir-cli identify, start to its first request on the wire: median %.1f ms "
        "(best %.1f, worst %.1f)\n",
        s.median, s.best, s.worst);

    // the saves, alternated so that a drift of the machine falls on both
    meter.set_throttle_baud(19200);
    std::vector<double> by_window, by_cli;
    size_t window_requests = 0, cli_requests = 0;
    for (int i = 0; i < bench::rounds(3); ++i) {
        window.open_backup();
        meter.clear_log();
        by_window.push_back(bench::seconds_of([&] {
            if (!connect_window(window, meter)) std::exit(1);
            if (!window.backup_window->save_to(folder.filePath("window.json"))) std::exit(1);
        }));
        window_requests = meter.log().size();
        window.close_connection();
        meter.clear_log();
        by_cli.push_back(bench::seconds_of([&] {
            if (!run_cli(link_args(meter) << "save" << folder.filePath("cli.json"))) std::exit(1);
        }));
        cli_requests = meter.log().size();
    }
    const double w = bench::spread(by_window).median, c = bench::spread(by_cli).median;
    std::printf(
        "save of one meter, 19200 bit/s, connect included: window %.3f s (%zu exchanges), "
        "kalmir-cli %.3f s (%zu exchanges, its start-up included), ratio %.3f\n",
        w, window_requests, c, cli_requests, c / w);
    window.close();
    return 0;
}
