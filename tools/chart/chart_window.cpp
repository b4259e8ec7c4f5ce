/*
 * Runs the flow chart window. The measurement page's flow_read signal reaches take(), which stamps
 * each parsed pair with the current time and adds it to the FlowChart, while cycle_read reaches
 * take_cycle(), which appends a row to the MeasureLog held in log_ while a recording runs.
 * record() starts or stops that log, and follow() ends it when the window is pointed at another
 * page, because a log's files belong to one meter. Opening log files puts the chart into history
 * mode and pauses it; the next pause press drops the history and returns to live points. A 500 ms
 * timer keeps the no-polling notice current.
 */
#include "chart_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include "link/meter_identity.h"
#include "link/ui_text.h"
#include "link/values.h"
#include "state/config.h"
#include "tabs/measure.h"
#include "tabs/widgets.h"
#include "tools/monitor_settings.h"
#include "tools/save_folder.h"

namespace {
// Minutes for each span list index, in the order of the list's labels: index 1 gives 10 minutes,
// the chart's own default, and index 5 gives 7 × 24 × 60 = 10080. In live mode the chart drops
// points older than an hour, so the spans above 60 minutes show more than an hour of points only
// for a log's history.
const int span_minutes[] = {1, 10, 60, 6 * 60, 24 * 60, 7 * 24 * 60};
QString record_text() { return ui_text("Запись в файл"); }
QString stop_record_text() { return ui_text("Остановить запись"); }
// Settings key under which start_recording() remembers the chosen folder; record() and openlog()
// start their dialogs there.
const QString folder_key = QStringLiteral("measure_log/folder");
// another meter chosen in the list, or the link opened to another meter: new pages
const QString stopped_for_another_meter =
    ui_text("Запись остановлена: связь перешла на другой прибор; записано циклов: %1");
}  // namespace

// Builds the controls row above the status lines, chart and readout. The chart gets stretch 1, so
// it takes any extra height.
ChartWindow::ChartWindow(Tab1* measurement, QWidget* parent)
    : QWidget(parent, Qt::Window), measurement_(measurement) {
    setWindowTitle(ui_text("График расхода"));
    close_on_escape(this);
    resize(900, 520);
    chart = new FlowChart(this);

    span = make_list(QStringLiteral("span"),
                     {ui_text("1 мин"), ui_text("10 мин"), ui_text("60 мин"), ui_text("6 ч"),
                      ui_text("24 ч"), ui_text("7 сут")},
                     1, this);
    auto* span_label = label_for(span, ui_text("Интервал"), this);
    pause_button_ =
        make_button(ui_text("Пауза"), QStringLiteral("pause"), this, [this] { pause(); });
    auto* save_button =
        make_button(ui_text("Сохранить…"), QStringLiteral("save"), this, [this] { save(); });
    record_button_ =
        make_button(record_text(), QStringLiteral("record"), this, [this] { record(); });
    auto* open_button = make_button(ui_text("Открыть запись…"), QStringLiteral("openlog"), this,
                                    [this] { openlog(); });
    record_status = new QLabel(this);
    record_status->setObjectName(QStringLiteral("record_status"));
    record_status->setWordWrap(true);
    readout = new QLabel(this);
    readout->setObjectName(QStringLiteral("readout"));
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));

    auto* controls = new QHBoxLayout;
    controls->addWidget(span_label);
    controls->addWidget(span);
    controls->addWidget(pause_button_);
    controls->addWidget(save_button);
    controls->addWidget(record_button_);
    controls->addWidget(open_button);
    controls->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(status);
    layout->addWidget(record_status);
    layout->addWidget(chart, 1);
    layout->addWidget(readout);

    // Clamping keeps the index inside span_minutes[]; QComboBox reports -1 when it has no current
    // item.
    connect(span, &QComboBox::currentIndexChanged, this,
            [this](int i) { chart->set_span_minutes(span_minutes[std::clamp(i, 0, 5)]); });
    connect(chart, &FlowChart::readout_changed, this, [this](const QString& text) {
        readout->setText(text);
        readout->setAccessibleName(text);
    });
    // Connected only when a page is given; follow() can attach one later.
    if (measurement_) {
        connect(measurement_, &Tab1::flow_read, this, &ChartWindow::take);
        connect(measurement_, &Tab1::cycle_read, this, &ChartWindow::take_cycle);
    }
    // The polling state is re-read every 500 ms rather than signalled. The call below sets the
    // notice at once instead of after the first tick.
    status_timer_ = new QTimer(this);
    connect(status_timer_, &QTimer::timeout, this, &ChartWindow::show_status);
    status_timer_->start(500);
    show_status();
}

// A value that parse_number cannot read drops the whole pair, so the two lines stay in step. Times
// come from the system clock at arrival, not from the meter.
void ChartWindow::take(const QString& flow_lmin, const QString& flow_avg_lmin) {
    if (chart->showing_history()) return;  // a log's history is not mixed with live points
    auto flow = parse_number(flow_lmin);
    auto avg = parse_number(flow_avg_lmin);
    if (!flow || !avg) return;
    chart->add({QDateTime::currentMSecsSinceEpoch(), *flow, *avg});
}

void ChartWindow::follow(Tab1* measurement) {
    // Removes every connection from the old page to this window before connecting the new one, so
    // a page that lives on does not feed the chart twice.
    if (measurement_) disconnect(measurement_, nullptr, this, nullptr);
    measurement_ = measurement;
    // the log's file belongs to the meter it was started on
    if (log_) {
        // Rows are read before stop_recording() destroys the log. The message said next replaces
        // the one stop_recording() shows.
        const int rows = log_->rows_written();
        stop_recording();
        say(stopped_for_another_meter.arg(rows));
    }
    // clear() also leaves history mode. The readout text and its accessible name are blanked
    // together.
    chart->clear();
    readout->clear();
    readout->setAccessibleName(QString());
    if (measurement_) {
        connect(measurement_, &Tab1::flow_read, this, &ChartWindow::take);
        connect(measurement_, &Tab1::cycle_read, this, &ChartWindow::take_cycle);
    }
    show_status();
}

// Toggles the pause. set_frozen() records the newest point's time, so the view stays put while
// add() keeps storing points.
void ChartWindow::pause() {
    paused_ = !paused_;
    // "Продолжить" after a log's history: back to the live points, the history dropped
    if (!paused_ && chart->showing_history()) chart->clear();
    chart->set_frozen(paused_);
    pause_button_->setText(paused_ ? ui_text("Продолжить") : ui_text("Пауза"));
}

// The text is empty while the page polls. measurement_ is a QPointer, so a deleted page reads as
// null and the notice shows.
void ChartWindow::show_status() {
    QString text = measurement_ && measurement_->polling()
                       ? QString()
                       : ui_text(
                             "Нет опроса: график заполняется, пока на вкладке "
                             "«Измерения» идёт чтение («Старт чтения»)");
    status->setText(text);
    status->setAccessibleName(text);
}

// The format follows the extension first, then the chosen filter: a name ending in .png under the
// CSV filter still becomes a PNG, and anything else goes to CSV.
void ChartWindow::save() {
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, ui_text("Сохранить график"), offered_path(QStringLiteral("rashod.csv")),
        QStringLiteral("CSV (*.csv);;PNG (*.png)"), &filter);
    if (path.isEmpty()) return;
    remember_folder_of(path);
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) || filter.startsWith("PNG"))
        save_png(path);
    else
        save_csv(path);
}

// Writes every point the chart holds, not only the span in view: up to the last hour live, or the
// whole history. Each line has the ISO time with milliseconds and both flows to three decimals,
// separated by ';'. Returns false when the file cannot be opened or the stream reports an error.
bool ChartWindow::save_csv(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    QTextStream out(&file);
    out << "time;flow_lmin;flow_avg_lmin\n";
    for (const FlowPoint& point : chart->points())
        out << QDateTime::fromMSecsSinceEpoch(point.time_ms).toString(Qt::ISODateWithMs) << ';'
            << QString::number(point.flow, 'f', 3) << ';' << QString::number(point.flow_avg, 'f', 3)
            << '\n';
    return out.status() == QTextStream::Ok;
}

// Captures the widget as it is drawn, with the current span, pause state and size.
bool ChartWindow::save_png(const QString& path) { return chart->grab().save(path, "PNG"); }

// An error is shown in red. take_cycle() reads a non-empty stylesheet as a sign that the last
// message was an error.
void ChartWindow::say(const QString& text, bool error) {
    record_status->setText(text);
    record_status->setAccessibleDescription(text);  // a screen reader reads the message
    record_status->setStyleSheet(error ? QStringLiteral("color: red") : QString());
}

// A second press stops the recording. The folder dialog starts at the remembered folder, or at a
// folder under Documents the first time. Cancelling the dialog starts nothing.
void ChartWindow::record() {
    if (log_) {
        stop_recording();
        return;
    }
    const QString start =
        monitor_settings()
            ->value(folder_key,
                    QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                        .filePath(ui_text("КАЛМИР")))
            .toString();
    const QString folder =
        QFileDialog::getExistingDirectory(this, ui_text("Папка для записи измерений"), start);
    if (!folder.isEmpty()) start_recording(folder);
}

// Refuses without a measurement page, because the log's columns come from its cycle_labels(). The
// folder is remembered at once. The log starts with the current config::device_num, and
// take_cycle() sets the address and serial again at the first row.
bool ChartWindow::start_recording(const QString& folder) {
    if (!measurement_) return false;
    monitor_settings()->setValue(folder_key, folder);
    log_ = std::make_unique<MeasureLog>(folder, measurement_->cycle_labels(), config::device_num);
    record_button_->setText(stop_record_text());
    say(ui_text("Запись измерений в папку %1: каждый цикл опроса — строка файла")
            .arg(QDir::toNativeSeparators(folder)));
    return true;
}

// Does nothing without a log, so a second call does no harm. Rows are read before reset() destroys
// the log.
void ChartWindow::stop_recording() {
    if (!log_) return;
    const int rows = log_->rows_written();
    log_.reset();
    record_button_->setText(record_text());
    say(ui_text("Запись остановлена, записано циклов: %1").arg(rows));
}

// Calls the plain overload first, then replaces its message with the reason, in red.
void ChartWindow::stop_recording(const QString& reason) {
    if (!log_) return;
    const int rows = log_->rows_written();
    stop_recording();
    say(ui_text("%1; записано циклов: %2").arg(reason).arg(rows), true);
}

void ChartWindow::take_cycle(const measure::Cycle& cycle) {
    if (!log_) return;
    // The recording may start before the link opens: its files are named by the meter of
    // its first row. A link to another meter builds the pages anew and ends it (follow).
    if (log_->rows_written() == 0) {
        log_->set_address(config::device_num);
        log_->set_serial(current_identity().serial);
    }
    // A failed write shows the log's error in red, and the log stays open. A file that vanished is
    // announced with its replacement. Otherwise the path is shown on the first row, and again
    // after an earlier red message, so the next good write clears a stale error.
    if (!log_->write(cycle))
        say(log_->error(), true);
    else if (!log_->vanished_path().isEmpty())
        say(ui_text("Файл %1 удалён или перемещён во время записи. Идёт запись в новый "
                    "файл: %2")
                .arg(QDir::toNativeSeparators(log_->vanished_path()),
                     QDir::toNativeSeparators(log_->current_path())));  // stays till a failure
    else if (log_->rows_written() == 1 || !record_status->styleSheet().isEmpty())
        say(ui_text("Идёт запись: %1").arg(QDir::toNativeSeparators(log_->current_path())));
}

// Starts in the remembered recording folder; several files may be chosen at once.
void ChartWindow::openlog() {
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, ui_text("Открыть запись измерений"), monitor_settings()->value(folder_key).toString(),
        ui_text("Запись измерений (*.csv)"));
    if (!paths.isEmpty()) open_log(paths);
}

// On a read failure the chart stays as it was. On success the history replaces the chart's points,
// and paused_ and the button are set here because show_history() freezes the chart directly. The
// next pause press therefore resumes and drops the history.
bool ChartWindow::open_log(const QStringList& paths) {
    std::vector<FlowPoint> points;
    QString error;
    if (!read_flow_history(paths, points, error)) {
        say(error, true);
        return false;
    }
    // Counted before the vector is moved into the chart.
    const auto count = points.size();
    chart->show_history(std::move(points));
    paused_ = true;
    pause_button_->setText(ui_text("Продолжить"));
    say(ui_text("Показана запись: точек %1").arg(count));
    return true;
}
