// The calibration tab.
#pragma once

#include <QFrame>

class Tab6 : public QFrame {
    Q_OBJECT
public:
    explicit Tab6(QWidget* parent);
};
