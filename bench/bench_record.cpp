// The record of a service visit: the report of every setting at 19200 bit/s against
// the backup's save of the same meter; the measurement cycle with the measurement log
// on and off (and the log's own cost per row); the flow chart opening a 7-day log.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_record
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>

#include "app/main_window.h"
#include "meter.h"
#include "state/config.h"
#include "support.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tools/backup/backup_window.h"
#include "tools/chart/chart_window.h"
#include "tools/log/measure_log.h"
#include "tools/report/report_window.h"

namespace {

// Sets the meter's port and a 0.5 s response timeout on the settings tab, and submit_change
// applies them. Whether the link actually opened is not checked here.
void connect_window(MainWindow& window, sim::Meter& meter) {
    window.tab8->com_port->setEditText(QString::fromStdString(meter.port()));
    window.tab8->response_timeout->setText("0.5");
    window.submit_change();
}

void report_against_backup(MainWindow& window, sim::Meter& meter) {
    // Throttling to 19200 makes both the report and the backup pay wire time for every exchange.
    // The throttle is reset to 0 at the end, so later parts start unthrottled.
    meter.set_throttle_baud(19200);
    QTemporaryDir dir;
    BackupWindow backup([&window] { return window.device_name->text(); });
    window.open_report();
    std::vector<double> saves, reports;
    // Saves and reports alternate within each round, so any drift in the meter or the machine
    // affects both alike. Every round overwrites the same two files in the temporary folder.
    for (int i = 0; i < bench::rounds(3); ++i) {
        saves.push_back(bench::seconds_of([&] { backup.save_to(dir.filePath("s.json")); }));
        reports.push_back(bench::seconds_of(
            [&] { window.report_window->report_from_meter(dir.filePath("r.pdf")); }));
    }
    const auto save = bench::spread(saves), report = bench::spread(reports);
    // A ratio above 1 means the report took longer than the backup save for the same settings,
    // using medians of the rounds.
    std::printf(
        "report of %zu settings at 19200 bit/s: %.2f s (median of 3), backup save %.2f s, "
        "ratio %.3f\n",
        settings_table().size(), report.median, save.median, report.median / save.median);
    meter.set_throttle_baud(0);
}

void logger_cost(MainWindow& window, sim::Meter& meter) {
    meter.set_throttle_baud(19200);
    window.open_chart();
    QTemporaryDir dir;
    const int rounds = bench::rounds(3);
    // Each round measures the cycle first without recording, then calls the first callable to
    // start recording into the temporary folder, measures again, and stops. The two figures are
    // averages over the rounds.
    const auto [off, on] = bench::cycles_without_and_with(
        window, meter, rounds, [&] { window.chart_window->start_recording(dir.path()); },
        [&] { window.chart_window->stop_recording(); });
    std::printf(
        "measurement cycle at 19200 bit/s: log off %.2f ms, on %.2f ms, ratio on/off %.3f "
        "(%d rounds of 4 s each)\n",
        off, on, on / off, rounds);
    // The throttle is removed so the meter does not pace anything while the log alone is timed.
    meter.set_throttle_baud(0);

    // the log alone: one row of a full cycle, written and flushed
    MeasureLog log(dir.filePath("alone"), window.tab1->cycle_labels());
    // Every label gets the same ten-character value, so each row has the width of a full cycle.
    measure::Cycle cycle{QDateTime::currentMSecsSinceEpoch(), true,
                         QStringList(window.tab1->cycle_labels().size(), "1234.56789"), 0x80, 1};
    const int n = 20000;
    // Per-row cost is the total divided by 20000. For example, 0.4 s in all gives 0.4 / 20000 ×
    // 1e6 = 20 us per row.
    const double seconds = bench::seconds_of([&] {
        for (int i = 0; i < n; ++i) log.write(cycle);
    });
    std::printf("measurement log: %.1f us per row (written and flushed, on the window's thread)\n",
                seconds / n * 1e6);
}

void open_week(const QStringList& labels) {
    QTemporaryDir dir;
    // 3 cycles a second for 7 days (an hour in the short mode)
    const int rows = (bench::quick() ? 3600 : 7 * 24 * 3600) * 3;
    const qint64 t0 = QDateTime(QDate(2031, 3, 10), QTime(0, 0)).toMSecsSinceEpoch();
    {
        // The log lives in its own scope, so it is destroyed before its files are listed and
        // measured.
        MeasureLog log(dir.path(), labels);
        measure::Cycle c{0, true, QStringList(labels.size(), "12.345"), 0x80, 0};
        for (int i = 0; i < rows; ++i) {
            // Integer milliseconds from i × 1000 / 3 give t0+333, t0+666 and t0+1000 for rows 1 to
            // 3. That keeps exactly three rows a second with no drift.
            c.time_ms = t0 + qint64(i) * 1000 / 3;
            // One row in 5000 is marked failed: i = 17, 5017, 10017 and so on.
            c.ok = i % 5000 != 17;
            // Columns 0 and 2 follow slow sines so the chart has changing data. The labels must
            // hold at least three entries.
            c.values[0] = QString::number(10 + 5 * std::sin(i / 5000.0), 'f', 3);
            c.values[2] = QString::number(10 + std::sin(i / 50000.0), 'f', 3);
            log.write(c);
        }
    }
    QStringList paths;
    qint64 bytes = 0;
    // The log may produce several .csv files. All of them are passed to the reader and the chart,
    // and their sizes are summed for the MB figure.
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList({"*.csv"}, QDir::Files)) {
        paths << f.filePath();
        bytes += f.size();
    }
    {
        std::vector<FlowPoint> points;
        QString error;
        // The file reading is timed on its own so it can be told apart from the chart's full open.
        // The points and error are discarded.
        const double read = bench::seconds_of([&] { read_flow_history(paths, points, error); });
        std::printf("  of which reading the files: %.2f s\n", read);
    }
    ChartWindow window(nullptr);
    window.resize(900, 520);
    window.show();
    std::vector<double> opens;
    // Each of the three opens reloads the same files. repaint draws synchronously, so the drawing
    // falls inside the timed span.
    for (int i = 0; i < 3; ++i)
        opens.push_back(bench::seconds_of([&] {
            window.open_log(paths);
            window.span->setCurrentIndex(5);  // "7 сут"
            window.chart->repaint();
        }));
    const auto spread = bench::spread(opens);
    std::printf(
        "chart opening a 7-day log (%d rows, %lld files, %.0f MB, %zu points): %.2f s median, "
        "%.2f s worst\n",
        rows, static_cast<long long>(paths.size()), bytes / 1e6, window.chart->points().size(),
        spread.median, spread.worst);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Test mode is switched on before start_config, so standard locations resolve to Qt's test
    // folders.
    QStandardPaths::setTestModeEnabled(true);
    if (!bench::start_config()) return 1;
    sim::Options options;
    options.live = true;
    sim::Meter meter(options);
    if (!meter.start()) return 1;
    {
        MainWindow window;
        window.show();
        connect_window(window, meter);
        // Setting BENCH_ONLY_WEEK skips the report and logger parts and runs only the week chart.
        if (!qEnvironmentVariableIsSet("BENCH_ONLY_WEEK")) {
            report_against_backup(window, meter);
            logger_cost(window, meter);
        }
        open_week(window.tab1->cycle_labels());
        window.close();
    }
    meter.stop();
    return 0;
}
