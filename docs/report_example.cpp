// An example report of a simulated meter for the README: connects, writes one setting
// (so the session's changes show), and saves the report as a PDF. Run by
// scripts/report-screenshot from the build folder:
//   QT_QPA_PLATFORM=offscreen ./docs/report_example <file.pdf>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTest>

#include "app/main_window.h"
#include "app/startup.h"
#include "link/registers.h"
#include "meter.h"
#include "tabs/widgets.h"
#include "tools/report_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);  // the engineer's name stays out of the user's
    const QString pdf = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("report.pdf");
    std::string error;
    if (!start_monitor(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    sim::Options options;
    options.live = true;
    sim::Meter meter(options);
    if (!meter.start()) return 1;
    meter.set_u32(432777, 215043);

    MainWindow window;
    window.show();
    window.connect_to(1, QString::fromStdString(meter.port()), 19200);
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
