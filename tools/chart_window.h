// "График расхода": the flow chart fed by the measurement tab's polling, with the
// span, a pause, and saving as CSV or PNG.
#pragma once

#include <QPointer>
#include <QWidget>

#include "tools/flow_chart.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class Tab1;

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

    FlowChart* chart;
    QComboBox* span;
    QLabel* readout;
    QLabel* status;

private:
    void show_status();

    QPointer<Tab1> measurement_;
    QPushButton* pause_button_;
    QTimer* status_timer_;
    bool paused_ = false;
};
