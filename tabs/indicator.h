// The settings of the meter's display and keypad.
#pragma once

#include <QFrame>

class Tab4 : public QFrame {
    Q_OBJECT
public:
    explicit Tab4(QWidget* parent);

    // Attaches the watchers on the tab's own fields, once every tab exists.
    void watch_fields() {}
};
