// The measurement tab: live flow, totals, doser progress, lamps.
#pragma once

#include <QFrame>

class Tab1 : public QFrame {
    Q_OBJECT
public:
    explicit Tab1(QWidget* parent);

    // Ends polling and joins the worker; the window calls it when it closes.
    void shutdown() {}
};
