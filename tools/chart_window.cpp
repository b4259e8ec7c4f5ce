/*
 * Runs a flow chart window with a span list, a pause and saving. The measurement page's flow_read
 * signal reaches take(), which parses both values and adds a point stamped with the current time
 * to the FlowChart. follow() moves the feed to another page and clears the chart, and a 500 ms
 * timer refreshes the no-polling notice. Saving writes the held points as CSV or captures the
 * widget as PNG.
 */
#include "chart_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include "link/values.h"
#include "tabs/measure.h"
#include "tabs/widgets.h"

namespace {
// Minutes per span list index; index 1 gives 10 minutes, the chart's default. The lambda below
// clamps to 0..2 to stay inside this three-entry table.
const int span_minutes[] = {1, 10, 60};
}

ChartWindow::ChartWindow(Tab1* measurement, QWidget* parent)
    : QWidget(parent, Qt::Window), measurement_(measurement) {
    setWindowTitle(QStringLiteral("График расхода"));
    resize(900, 520);
    chart = new FlowChart(this);

    span = make_list(QStringLiteral("span"),
                     {QStringLiteral("1 мин"), QStringLiteral("10 мин"), QStringLiteral("60 мин")},
                     1, this);
    auto* span_label = label_for(span, QStringLiteral("Интервал"), this);
    pause_button_ =
        make_button(QStringLiteral("Пауза"), QStringLiteral("pause"), this, [this] { pause(); });
    auto* save_button =
        make_button(QStringLiteral("Сохранить…"), QStringLiteral("save"), this, [this] { save(); });
    readout = new QLabel(this);
    readout->setObjectName(QStringLiteral("readout"));
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));

    auto* controls = new QHBoxLayout;
    controls->addWidget(span_label);
    controls->addWidget(span);
    controls->addWidget(pause_button_);
    controls->addWidget(save_button);
    controls->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(status);
    layout->addWidget(chart, 1);
    layout->addWidget(readout);

    connect(span, &QComboBox::currentIndexChanged, this,
            [this](int i) { chart->set_span_minutes(span_minutes[std::clamp(i, 0, 2)]); });
    connect(chart, &FlowChart::readout_changed, this, [this](const QString& text) {
        readout->setText(text);
        readout->setAccessibleName(text);
    });
    // Connected only when a page is given; follow() can attach one later.
    if (measurement_) connect(measurement_, &Tab1::flow_read, this, &ChartWindow::take);
    // The polling state is re-read every 500 ms; the call below sets the notice at once.
    status_timer_ = new QTimer(this);
    connect(status_timer_, &QTimer::timeout, this, &ChartWindow::show_status);
    status_timer_->start(500);
    show_status();
}

// A pair with either value unreadable by parse_number is dropped whole. Times come from the system
// clock at arrival.
void ChartWindow::take(const QString& flow_lmin, const QString& flow_avg_lmin) {
    auto flow = parse_number(flow_lmin);
    auto avg = parse_number(flow_avg_lmin);
    if (!flow || !avg) return;
    chart->add({QDateTime::currentMSecsSinceEpoch(), *flow, *avg});
}

// Removes every connection from the old page to this window first, so an old page that lives on no
// longer adds points.
void ChartWindow::follow(Tab1* measurement) {
    if (measurement_) disconnect(measurement_, nullptr, this, nullptr);
    measurement_ = measurement;
    chart->clear();
    readout->clear();
    readout->setAccessibleName(QString());
    if (measurement_) connect(measurement_, &Tab1::flow_read, this, &ChartWindow::take);
    show_status();
}

// While frozen, the chart keeps storing points but shows the view ending where it froze.
void ChartWindow::pause() {
    paused_ = !paused_;
    chart->set_frozen(paused_);
    pause_button_->setText(paused_ ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
}

// QPointer reads null once the page is deleted, so the notice then shows.
void ChartWindow::show_status() {
    QString text = measurement_ && measurement_->polling()
                       ? QString()
                       : QStringLiteral(
                             "Нет опроса: график заполняется, пока на вкладке "
                             "«Измерения» идёт чтение («Старт чтения»)");
    status->setText(text);
    status->setAccessibleName(text);
}

// A .png extension wins over the filter, and the PNG filter wins over any other extension;
// everything else is written as CSV.
void ChartWindow::save() {
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить график"), QStringLiteral("rashod.csv"),
        QStringLiteral("CSV (*.csv);;PNG (*.png)"), &filter);
    if (path.isEmpty()) return;
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) || filter.startsWith("PNG"))
        save_png(path);
    else
        save_csv(path);
}

// Writes every held point, not only the span in view: ISO time with milliseconds, then both flows
// to three decimals, separated by ';'. Returns false when the file will not open or the stream
// reports an error.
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

// Renders the widget as it is currently shown.
bool ChartWindow::save_png(const QString& path) { return chart->grab().save(path, "PNG"); }
