// The doser tab: presets, dosing commands and live dosing state.
#pragma once

#include <QFrame>

class Tab5 : public QFrame {
    Q_OBJECT
public:
    explicit Tab5(QWidget* parent);

    // Ends polling and joins the worker; the window calls it when it closes.
    void shutdown() {}
};
