/*
 * Draws Q and the user's mean flow against time. Points come in time order through add(), which
 * trims the deque to the last kept_ms (one hour) unless show_history() has set keep_all_; clear()
 * turns trimming back on. paintEvent() and readout_at() use the same view, running back by the
 * span from view_end(). view_end() is the newest point, the clock when there are no points, or the
 * time fixed by set_frozen(). Mouse moves turn the point nearest the pointer into readout text,
 * which is emitted only when it changes.
 */
#include "flow_chart.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <climits>
#include <cmath>

#include "link/ui_text.h"

namespace {

const QColor flow_color(0, 90, 200);
const QColor avg_color(0, 150, 60);

// A "nice" step (1, 2 or 5 × 10^n) giving about `ticks` ticks over `range`.
double nice_step(double range, int ticks) {
    // Rounds range/ticks to 1, 2, 5 or 10 times its power of ten. Range 7 over 6 ticks gives raw
    // 1.17, magnitude 1, step 1; range 0.37 gives raw 0.0617, magnitude 0.01, f 6.17, step 0.05.
    // paintEvent widens a flat range first, so the range passed in is positive.
    double raw = range / std::max(ticks, 1);
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double f = raw / magnitude;
    return (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * magnitude;
}

}  // namespace

// Mouse tracking delivers moves without a pressed button, which the readout needs. The opaque flag
// relies on paintEvent filling the whole rect white before drawing.
FlowChart::FlowChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("flow_chart"));
    setAccessibleName(ui_text("График расхода"));
    setMouseTracking(true);
    setMinimumSize(600, 320);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Points must arrive in ascending time: trimming looks only at the front, and paintEvent's binary
// searches need sorted times. The cut is measured from the new point's time, not from the clock.
// While frozen the point is stored, but no repaint is asked for.
void FlowChart::add(const FlowPoint& point) {
    points_.push_back(point);
    while (!keep_all_ && !points_.empty() && points_.front().time_ms < point.time_ms - kept_ms)
        points_.pop_front();
    if (!frozen_) update();
}

void FlowChart::clear() {
    points_.clear();
    keep_all_ = false;  // live again: points older than the longest span go
    update();
}

// Copies the points into the deque. set_frozen(true) then fixes the view end at the last history
// point, so the view opens on the end of the record.
void FlowChart::show_history(std::vector<FlowPoint> points) {
    points_.assign(points.begin(), points.end());
    keep_all_ = true;
    set_frozen(true);
}

void FlowChart::set_span_minutes(int minutes) {
    span_minutes_ = minutes;
    update();
}

// The end time is taken on every call, also when unfreezing, where view_end() ignores it.
void FlowChart::set_frozen(bool frozen) {
    frozen_ = frozen;
    frozen_end_ = points_.empty() ? 0 : points_.back().time_ms;
    update();
}

qint64 FlowChart::view_end() const {
    if (frozen_) return frozen_end_;
    return points_.empty() ? QDateTime::currentMSecsSinceEpoch() : points_.back().time_ms;
}

// Margins: 70 px on the left for value labels, 30 on top for the unit and legend, 20 on the right,
// 40 at the bottom for time labels.
QRect FlowChart::plot_area() const { return rect().adjusted(70, 30, -20, -40); }

void FlowChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect area = plot_area();
    const qint64 end = view_end();
    // A 10-minute span gives begin = end − 600000 ms.
    const qint64 begin = end - qint64(span_minutes_) * 60000;

    // the points in view: times ascend, so a binary search finds the first
    auto first = std::lower_bound(points_.begin(), points_.end(), begin,
                                  [](const FlowPoint& f, qint64 t) { return f.time_ms < t; });
    // The search starts at first and uses upper_bound, so a point exactly at end is drawn and the
    // range is [begin, end].
    auto last = std::upper_bound(first, points_.end(), end,
                                 [](qint64 t, const FlowPoint& f) { return t < f.time_ms; });
    double low = 0, high = 0;
    bool any = first != last;
    if (any) {
        // Starting from the first flow, the loop widens the range over both lines. With no point
        // in view, low and high stay 0 and the flat case below turns them into −1..1.
        low = high = first->flow;
        for (auto it = first; it != last; ++it) {
            low = std::min({low, it->flow, it->flow_avg});
            high = std::max({high, it->flow, it->flow_avg});
        }
    }
    if (high - low < 1e-6) {  // a flat line sits in the middle
        low -= 1;
        high += 1;
    }
    // Snaps the bounds outward to multiples of the step: values 3.2..9.7 give range 6.5, step 1,
    // and an axis from 3 to 10.
    double step = nice_step(high - low, 6);
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;

    // Maps begin..end onto the plot's left edge and its full width.
    auto x_of = [&](qint64 t) {
        return area.left() + double(t - begin) * area.width() / double(end - begin);
    };
    // Inverted: low sits at the bottom edge, high at the top.
    auto y_of = [&](double v) { return area.bottom() - (v - low) * area.height() / (high - low); };

    // grid and axis texts
    p.setPen(QColor(225, 225, 225));
    QFontMetrics fm(font());
    // The step/2 slack keeps the top grid line when floating-point drift leaves v a little above
    // high.
    for (double v = low; v <= high + step / 2; v += step) {
        int y = int(std::lround(y_of(v)));
        p.setPen(QColor(225, 225, 225));
        p.drawLine(area.left(), y, area.right(), y);
        p.setPen(Qt::black);
        QString text = QString::number(v, 'g', 6);
        p.drawText(area.left() - 6 - fm.horizontalAdvance(text), y + fm.ascent() / 2, text);
    }
    const qint64 span_ms = end - begin;
    // Tick spacing by span: 10 s up to 1 min, 1 min up to 10, 10 min up to an hour, 1 h up to 6 h,
    // 4 h up to a day, then a day.
    const qint64 tick_ms = span_minutes_ <= 1      ? 10000
                           : span_minutes_ <= 10   ? 60000
                           : span_minutes_ <= 60   ? 600000
                           : span_minutes_ <= 360  ? 3600000
                           : span_minutes_ <= 1440 ? 4 * 3600000
                                                   : 24 * 3600000;
    // The first tick is the first multiple of tick_ms after begin, counted from the epoch in UTC;
    // the labels are formatted in local time.
    for (qint64 t = (begin / tick_ms + 1) * tick_ms; t <= end; t += tick_ms) {
        int x = int(std::lround(x_of(t)));
        p.setPen(QColor(225, 225, 225));
        p.drawLine(x, area.top(), x, area.bottom());
        p.setPen(Qt::black);
        // Seconds are shown only for spans up to a minute, the date only for spans over a day.
        QString text = QDateTime::fromMSecsSinceEpoch(t).toString(
            span_ms <= 60000            ? QStringLiteral("HH:mm:ss")
            : span_ms <= 24 * 3600000LL ? QStringLiteral("HH:mm")
                                        : QStringLiteral("dd.MM"));
        p.drawText(x - fm.horizontalAdvance(text) / 2, area.bottom() + fm.height() + 2, text);
    }
    p.setPen(Qt::black);
    p.drawRect(area);
    p.drawText(area.left(), area.top() - 8, ui_text("л/мин"));

    // legend
    int lx = area.right() - 260;
    p.setPen(QPen(flow_color, 2));
    p.drawLine(lx, area.top() - 12, lx + 20, area.top() - 12);
    p.setPen(Qt::black);
    p.drawText(lx + 24, area.top() - 8, ui_text("Q, л/мин"));
    p.setPen(QPen(avg_color, 2));
    p.drawLine(lx + 110, area.top() - 12, lx + 130, area.top() - 12);
    p.setPen(Qt::black);
    p.drawText(lx + 134, area.top() - 8, ui_text("Q ср. польз."));

    // With no point in view, only the grid, frame and legend are drawn.
    if (!any) return;
    // the two lines, at most a low and a high point per pixel column: a long span costs
    // no more to draw than the plot is wide
    QPolygonF flow, avg;
    // Walks the points in view once, keeping the lowest and highest value in each integer x column
    // (x is truncated, not rounded). flush() emits the low and, when it differs, the high at that
    // column. Three points in column 100 with values 2, 5 and 3 give (100, y(2)) and (100, y(5)).
    // INT_MIN means no column has been started yet.
    auto column_envelope = [&](QPolygonF& line, double(FlowPoint::*value)) {
        line.reserve(2 * area.width() + 4);
        int column = INT_MIN;
        double lo = 0, hi = 0;
        auto flush = [&] {
            if (column == INT_MIN) return;
            line << QPointF(column, y_of(lo));
            if (hi != lo) line << QPointF(column, y_of(hi));
        };
        for (auto it = first; it != last; ++it) {
            int x = int(x_of(it->time_ms));
            double v = (*it).*value;
            if (x != column) {
                flush();
                column = x;
                lo = hi = v;
            } else {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        flush();
    };
    column_envelope(flow, &FlowPoint::flow);
    column_envelope(avg, &FlowPoint::flow_avg);
    p.setClipRect(area);
    p.setPen(QPen(avg_color, 0));  // cosmetic one-pixel pens draw fastest
    p.drawPolyline(avg);
    p.setPen(QPen(flow_color, 0));
    p.drawPolyline(flow);
}

// Maps x back to a time by inverting paintEvent's x_of. It finds the first point at or after that
// time, steps back when the earlier neighbour is strictly closer (ties keep the later point), and
// gives nothing when that point lies outside the view. With a 10-minute span, an area 800 px wide
// and x 400 px into it, t = begin + 300000 ms.
QString FlowChart::readout_at(int x) const {
    const QRect area = plot_area();
    if (points_.empty() || x < area.left() || x > area.right()) return {};
    const qint64 end = view_end();
    const qint64 begin = end - qint64(span_minutes_) * 60000;
    qint64 t = begin + qint64(double(x - area.left()) * double(end - begin) / area.width());
    auto it = std::lower_bound(points_.begin(), points_.end(), t,
                               [](const FlowPoint& f, qint64 v) { return f.time_ms < v; });
    // Past the last point, the last point is the candidate.
    if (it == points_.end()) --it;
    if (it != points_.begin() && std::abs(std::prev(it)->time_ms - t) < std::abs(it->time_ms - t))
        --it;
    // The nearest point can lie outside the view when the view holds no points near x.
    if (it->time_ms < begin || it->time_ms > end) return {};
    return ui_text("%1   Q = %2 л/мин   Q ср. польз. = %3 л/мин")
        .arg(QDateTime::fromMSecsSinceEpoch(it->time_ms)
                 .toString(span_minutes_ > 1440 ? QStringLiteral("dd.MM HH:mm:ss")
                                                : QStringLiteral("HH:mm:ss")))
        .arg(it->flow, 0, 'f', 3)
        .arg(it->flow_avg, 0, 'f', 3);
}

void FlowChart::mouseMoveEvent(QMouseEvent* event) {
    QString text = readout_at(int(event->position().x()));
    // Emitted only on change, so moves that stay on the same point send nothing.
    if (text != readout_) {
        readout_ = text;
        emit readout_changed(readout_);
    }
}

// Always emits, so the readout label empties when the pointer leaves.
void FlowChart::leaveEvent(QEvent*) {
    readout_.clear();
    emit readout_changed(readout_);
}
