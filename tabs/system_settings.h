// The meter's own RS-485 link settings.
#pragma once

#include <QFrame>

class Tab9 : public QFrame {
    Q_OBJECT
public:
    explicit Tab9(QWidget* parent);
};
