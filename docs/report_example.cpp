// An example report for the README, of the first meter `scripts/run --fleet` starts,
// through its gateway: connects, writes one setting (so the session's changes show),
// and saves the report as a PDF. Run by scripts/screenshots from the build folder:
//   QT_QPA_PLATFORM=offscreen ./docs/report_example <file.pdf>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTest>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "link/registers.h"
#include "meter.h"
#include "tabs/widgets.h"
#include "tools/report/report_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);  // the engineer's name stays out of the user's
    const QString pdf = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("report.pdf");
    std::string error;
    if (!start_monitor(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // the meters `scripts/run --fleet` starts; the first one, through its gateway
    sim::Options base;
    base.live = true;
    base.tcp_port = 1502;
    const uint8_t addresses[] = {1, 7, 12};
    std::vector<std::unique_ptr<sim::Meter>> meters;
    for (int i = 0; i < 3; ++i)
        meters.push_back(std::make_unique<sim::Meter>(sim::meter_on_line(base, i, addresses[i])));
    sim::Meter& meter = *meters[0];
    for (int i = 1; i < 3; ++i) meter.share_line(*meters[size_t(i)]);
    if (!meter.start()) {
        std::fprintf(stderr, "cannot start the simulated meters (is port 1502 taken?)\n");
        return 1;
    }
    meter.set_throttle_baud(19200);

    MainWindow window;
    window.show();
    window.connect_to_gateway(1, QStringLiteral("127.0.0.1"), 1502);
    QTest::qWait(1500);  // the live meter's flow moves away from zero
    run_guarded([] { write_discrete(5, 400147); });
    window.open_report();
    window.report_window->engineer->setText(QStringLiteral("Иванов И. И."));
    window.report_window->note->setPlainText(QStringLiteral("Плановое обслуживание"));
    const bool ok = window.report_window->report_from_meter(pdf);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(pdf));
    window.close();
    meter.stop();
    return ok ? 0 : 1;
}
