// Screenshots of the main window and the three tool windows against the simulated
// meters `scripts/run --fleet` starts (addresses 1, 7 and 12 on one line, paced to 19200
// bit/s, served as a gateway at 127.0.0.1:1502), and of the main window on that gateway,
// for the README: the reader who starts the same set-up sees the same. Run by
// scripts/screenshots from the build folder:
//   QT_QPA_PLATFORM=offscreen ./docs/screenshots <folder>
// and "Прослушивание линии" on the line `scripts/run --listen` starts (its plant master
// polling the three meters); only that one with a second argument `listen`.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "app/meter_selector.h"
#include "app/startup.h"
#include "meter.h"
#include "state/config.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tools/chart/chart_window.h"
#include "tools/listen/listen_window.h"
#include "tools/scan/scan_window.h"
#include "tools/traffic_window.h"

namespace {

bool save(QWidget* window, const QString& folder, const char* name) {
    QString path = QDir(folder).filePath(name);
    bool ok = window->grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// The gateway `scripts/run --fleet` serves.
constexpr uint16_t fleet_tcp_port = 1502;

template <class Done>
void wait_until(Done done, int ms) {
    for (int waited = 0; !done() && waited < ms; waited += 20) QTest::qWait(20);
}

// The listening window on a line of three meters that a plant master polls.
bool listen_shot(const QString& folder) {
    sim::Options base;
    base.master = true;
    base.live = true;
    const uint8_t addresses[] = {1, 7, 12};
    std::vector<std::unique_ptr<sim::Meter>> meters;
    for (int i = 0; i < 3; ++i)
        meters.push_back(std::make_unique<sim::Meter>(sim::meter_on_line(base, i, addresses[i])));
    for (int i = 1; i < 3; ++i) meters[0]->share_line(*meters[size_t(i)]);
    if (!meters[0]->start()) return false;
    ListenWindow window(nullptr);
    window.show();
    window.port->setEditText(QString::fromStdString(meters[0]->port()));
    window.start_listening();
    QTest::qWait(4000);
    const bool ok = save(&window, folder, "listen.png");
    window.stop_listening();
    meters[0]->stop();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(folder);
    std::string error;
    if (!start_monitor(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("listen"))
        return listen_shot(folder) ? 0 : 1;
    sim::Options base;
    base.live = true;
    base.tcp_port = fleet_tcp_port;
    const uint8_t addresses[] = {1, 7, 12};
    std::vector<std::unique_ptr<sim::Meter>> meters;
    for (int i = 0; i < 3; ++i)
        meters.push_back(std::make_unique<sim::Meter>(sim::meter_on_line(base, i, addresses[i])));
    sim::Meter& first = *meters[0];
    for (int i = 1; i < 3; ++i) first.share_line(*meters[size_t(i)]);
    if (!first.start()) {
        std::fprintf(stderr, "cannot start the simulated meters (is port %d taken?)\n",
                     int(fleet_tcp_port));
        return 1;
    }
    QString port = QString::fromStdString(first.port());
    first.set_throttle_baud(19200);

    MainWindow window;
    window.show();

    // the search over the first addresses finds the three meters
    window.open_scan();
    ScanWindow* scan = window.scan_window;
    scan->port->setEditText(port);
    for (QCheckBox* box : scan->rate_boxes) box->setChecked(box->text() == "19200");
    scan->last_address->setText("15");
    scan->wait->setText("0.05");
    scan->start_scan();
    wait_until([&] { return !scan->scanner->running(); }, 30000);
    bool ok = save(scan, folder, "scan.png");

    // connect and poll the measurement tab with the monitor and the chart open
    window.open_traffic();
    window.open_chart();
    window.connect_to(1, port, 19200);
    window.tabs->setCurrentIndex(1);
    window.tab1->startread();
    window.chart_window->span->setCurrentIndex(0);  // "1 мин"
    QTest::qWait(30000);
    ok = save(&window, folder, "main.png") && ok;
    ok = save(window.traffic_window, folder, "traffic.png") && ok;
    ok = save(window.chart_window, folder, "chart.png") && ok;
    window.tab1->stopread();
    wait_until([&] { return !window.tab1->polling(); }, 10000);

    // the same meters through the gateway, all three in the strip's "Прибор" list
    window.close_connection();
    Tab8* tab = window.tab8;
    tab->link_line->setCurrentIndex(1);  // "Сетевой шлюз (Modbus TCP)"
    tab->gateway_host->setText(QStringLiteral("127.0.0.1"));
    tab->gateway_port->setText(QString::number(first.tcp_port()));
    window.tabs->setCurrentIndex(0);
    window.submit_change();
    for (int address : {7, 12}) {
        window.meter_selector->ask_address = [address]() -> std::optional<int> { return address; };
        window.meter_selector->add_button->click();
    }
    // and the link moved over to it
    const int twelve = window.meter_selector->list->count() - 1;
    window.meter_selector->list->setCurrentIndex(twelve);
    emit window.meter_selector->list->activated(twelve);
    QTest::qWait(200);
    ok = save(&window, folder, "gateway.png") && ok;
    window.close();
    first.stop();
    ok = listen_shot(folder) && ok;
    return ok ? 0 : 1;
}
