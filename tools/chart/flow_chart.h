// The flow chart: Q and the user's mean flow (l/min) against time, drawn with
// QPainter on the user-interface thread. Keeps the last hour of points, or, showing a
// measurement log's history, every point.
#pragma once

#include <QWidget>
#include <deque>
#include <vector>

#include "tools/chart/flow_point.h"

class FlowChart : public QWidget {
    Q_OBJECT
public:
    explicit FlowChart(QWidget* parent = nullptr);

    void add(const FlowPoint& point);
    void clear();
    void set_span_minutes(int minutes);  // the time shown, up to the newest point
    int span_minutes() const { return span_minutes_; }
    void set_frozen(bool frozen);  // keeps taking points, shows the view as it was
    // Shows `points` (in time order) in place of the ones held, keeps every point from
    // now on, and stands the view at the last one.
    void show_history(std::vector<FlowPoint> points);
    // True while a log's history is shown (until clear()).
    bool showing_history() const { return keep_all_; }
    const std::deque<FlowPoint>& points() const { return points_; }

    // The read-out of the point nearest to x (widget coordinates); empty when none.
    QString readout_at(int x) const;
    QString readout() const { return readout_; }

    static constexpr qint64 kept_ms = 60 * 60 * 1000;

signals:
    void readout_changed(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect plot_area() const;
    qint64 view_end() const;  // time at the right edge

    std::deque<FlowPoint> points_;
    int span_minutes_ = 10;
    bool keep_all_ = false;
    bool frozen_ = false;
    qint64 frozen_end_ = 0;
    QString readout_;
};
