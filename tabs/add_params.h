// The additional settings tab.
#pragma once

#include <QFrame>

class Tab3 : public QFrame {
    Q_OBJECT
public:
    explicit Tab3(QWidget* parent);
};
