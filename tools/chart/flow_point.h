// One point of the flow chart, without the chart: the measurement log reads them back
// from its files in programs that have no window.
#pragma once

#include <QtGlobal>

struct FlowPoint {
    qint64 time_ms;
    double flow;      // Q, l/min
    double flow_avg;  // Q ср. польз., l/min
};
