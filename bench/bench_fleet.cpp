// Many meters, near and far: the measurement cycle through a Modbus TCP gateway on
// loopback against the same cycle on the pseudo-terminal, a switch from meter to meter
// in exchanges and milliseconds, and "Сохранить все приборы" over three meters against
// three single saves. The simulated line is paced to the wire time of 19200 bit/s (the
// gateway passes requests on at the same pace), and also bare, where only the monitor's
// own overhead and the transport count.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_fleet
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <memory>

#include "app/main_window.h"
#include "app/meter_selector.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "meter.h"
#include "state/config.h"
#include "support.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_window.h"

namespace {

constexpr int kAddresses[] = {1, 7, 12};

bool connect_window(MainWindow& window, sim::Meter& host, bool gateway) {
    Tab8* tab = window.tab8;
    if (window.link_open()) window.close_connection();
    tab->link_line->setCurrentIndex(gateway ? 1 : 0);
    tab->com_port->setEditText(QString::fromStdString(host.port()));
    tab->gateway_host->setText(QStringLiteral("127.0.0.1"));
    tab->gateway_port->setText(QString::number(host.tcp_port()));
    tab->response_timeout->setText(QStringLiteral("1.0"));
    tab->retries->setText(QStringLiteral("1"));
    window.submit_change();
    return window.link_open();
}

void choose(MainWindow& window, int address) {
    QComboBox* list = window.meter_selector->list;
    const int index = list->findText(QString::number(address), Qt::MatchStartsWith);
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// "+" for meters 7 and 12 of the line the link is open on.
void add_the_others(MainWindow& window) {
    for (int address : {7, 12}) {
        window.meter_selector->ask_address = [address]() -> std::optional<int> { return address; };
        window.meter_selector->add_button->click();
    }
}

struct Switches {
    bench::Spread ms;
    double exchanges = 0;  // per switch
};

// Switches round the three meters `count` times; while the measurement tab polls when
// `polling` (the worker then ends after the exchange on the wire).
Switches switches(MainWindow& window, sim::Meter& host, int count, bool polling) {
    std::vector<double> ms;
    size_t requests = 0;
    for (int i = 0; i < count; ++i) {
        const int address = kAddresses[(i + 1) % 3];
        if (polling) {
            window.tabs->setCurrentIndex(1);
            window.tab1->findChild<QAbstractButton*>("startread")->click();
            host.wait_for_requests(10, std::chrono::seconds(5));
        }
        host.clear_log();
        ms.push_back(bench::seconds_of([&] { choose(window, address); }) * 1000);
        for (const auto& r : host.log())
            if (r.slave == address) ++requests;
    }
    return {bench::spread(ms), double(requests) / count};
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::start_config()) return 1;
    QApplication app(argc, argv);
    sim::Options base;
    base.tcp_port = 0;
    std::vector<std::unique_ptr<sim::Meter>> meters;
    for (int i = 0; i < 3; ++i)
        meters.push_back(std::make_unique<sim::Meter>(sim::meter_on_line(base, i, kAddresses[i])));
    for (int i = 1; i < 3; ++i) meters[0]->share_line(*meters[size_t(i)]);
    sim::Meter& host = *meters[0];
    if (!host.start()) return 1;
    MainWindow window;
    window.show();

    for (int baud : bench::cases({19200, 0})) {
        host.set_throttle_baud(baud);
        const char* pace = baud ? "paced to 19200 bit/s" : "bare (no wire time)";
        if (!connect_window(window, host, false)) return 1;
        const double pty = bench::cycle_ms(window, host, bench::span(5.0));
        if (!connect_window(window, host, true)) return 1;
        const double tcp = bench::cycle_ms(window, host, bench::span(5.0));
        std::printf(
            "measurement cycle, %s: pty %.1f ms, Modbus TCP on loopback %.1f ms, ratio %.3f\n",
            pace, pty, tcp, tcp / pty);
    }

    host.set_throttle_baud(19200);
    for (bool gateway : {false, true}) {
        if (!connect_window(window, host, gateway)) return 1;
        add_the_others(window);
        const Switches idle = switches(window, host, bench::rounds(12), false);
        std::printf(
            "meter switch, %s, 19200 bit/s: %.2f exchanges, median %.1f ms (best %.1f, worst "
            "%.1f)\n",
            gateway ? "gateway" : "pty", idle.exchanges, idle.ms.median, idle.ms.best,
            idle.ms.worst);
        std::vector<double> rebuilds;
        for (int i = 0; i < bench::rounds(10); ++i)
            rebuilds.push_back(bench::seconds_of([&] { window.rebuild_pages(); }) * 1000);
        std::printf("  of which building the eight pages anew: median %.1f ms\n",
                    bench::spread(rebuilds).median);
        const Switches busy = switches(window, host, bench::rounds(12), true);
        std::printf(
            "  while the measurement tab polls (the worker ends after the exchange on the wire): "
            "median %.1f ms (worst %.1f), %.2f exchanges with the new meter; beyond the idle "
            "switch: median %.1f ms, worst %.1f ms\n",
            busy.ms.median, busy.ms.worst, busy.exchanges, busy.ms.median - idle.ms.median,
            busy.ms.worst - idle.ms.median);
    }

    // three single saves against one save of all three, on the pty at 19200 bit/s; the
    // list is the gateway's line's until the pty's meters are added again
    if (!connect_window(window, host, false)) return 1;
    add_the_others(window);
    window.open_backup();
    BackupWindow* backup = window.backup_window;
    backup->ask = [](const QString&, const QString&) { return true; };
    QTemporaryDir folder;
    double singles = 0;
    size_t single_requests = 0;
    for (int address : kAddresses) {
        choose(window, address);
        host.clear_log();
        singles += bench::seconds_of([&] {
            backup->save_to(folder.filePath(QStringLiteral("single%1.json").arg(address)));
        });
        single_requests += host.log().size();
    }
    choose(window, 1);
    host.clear_log();
    const double fleet =
        bench::seconds_of([&] { backup->save_fleet_to(folder.filePath(QString())); });
    std::printf(
        "settings of three meters, 19200 bit/s: three single saves %.2f s (%zu exchanges), "
        "\"Сохранить все приборы\" %.2f s (%zu exchanges), ratio %.3f\n",
        singles, single_requests, fleet, host.log().size(), fleet / singles);
    window.close();
    return 0;
}
