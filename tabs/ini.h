// The initialization tab.
#pragma once

#include <QFrame>

class Tab7 : public QFrame {
    Q_OBJECT
public:
    explicit Tab7(QWidget* parent);
};
