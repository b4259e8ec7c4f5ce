// "График расхода": the flow chart fed by the measurement tab's polling, with the
// span, a pause, and saving as CSV or PNG.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "tabs/measure.h"
#include "tools/chart/flow_chart.h"
#include "tools/log/measure_log.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

class ChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChartWindow(Tab1* measurement, QWidget* parent = nullptr);

    void take(const QString& flow_lmin, const QString& flow_avg_lmin);  // one polling cycle
    void pause();
    void save();
    bool save_csv(const QString& path) const;
    bool save_png(const QString& path);
    // Takes its points from this measurement page from now on (the pages were built
    // anew for another meter): the points of the meter before are dropped.
    void follow(Tab1* measurement);

    // "Запись в файл": every measurement cycle as a row of a log in a folder the user
    // picks (remembered), until pressed again.
    void record();
    bool start_recording(const QString& folder);
    void stop_recording();
    // Ends the recording for `reason`, shown in red with the count of rows written.
    void stop_recording(const QString& reason);
    MeasureLog* measure_log() const { return log_.get(); }
    // "Открыть запись…": the flow history of measurement log files.
    void openlog();
    bool open_log(const QStringList& paths);

    FlowChart* chart;
    QComboBox* span;
    QLabel* readout;
    QLabel* status;
    QLabel* record_status;

private:
    void show_status();
    void take_cycle(const measure::Cycle& cycle);
    void say(const QString& text, bool error = false);

    QPointer<Tab1> measurement_;
    QPushButton* pause_button_;
    QPushButton* record_button_;
    std::unique_ptr<MeasureLog> log_;
    QTimer* status_timer_;
    bool paused_ = false;
};
