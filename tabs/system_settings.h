// The meter's own RS-485 link settings (not those of the link this program opens).
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <functional>

#include "link/blocks.h"

inline constexpr int adress_settings_reg = 400001;
inline constexpr int rate_settings_reg = 400003;
inline constexpr int pause_reg = 416385;
inline constexpr int delay_reg = 400002;

class Tab9 : public QFrame {
    Q_OBJECT
public:
    explicit Tab9(QWidget* parent);

    void readparameters();
    // Every read of readparameters.
    static const BlockPlan& read_all_plan();
    void writeadress();
    void writerate();
    void writepause();
    void writedelay();

    QLineEdit* adress_settings;
    QComboBox* rate_settings_list;
    QLineEdit* pause;
    QLineEdit* delay;

private:
    void create_cont();
    // Runs a write; a value that is refused ends it with an error message.
    void guarded(const std::function<void()>& write);
};
