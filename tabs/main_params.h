// The main parameters page.
#pragma once

#include <QFrame>

class Tab2 : public QFrame {
    Q_OBJECT
public:
    explicit Tab2(QWidget* parent);
};
