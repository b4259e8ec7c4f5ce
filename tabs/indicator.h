// The settings of the meter's display and keypad.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "link/blocks.h"
#include "tabs/widgets.h"

// References of the meter registers behind this tab's settings, one constant per setting; Q100_reg
// lies well apart from the run that holds the others.
inline constexpr int Flow_units_reg = 400139;
inline constexpr int Volume_units_reg = 400140;
inline constexpr int Resist_units_reg = 400141;
inline constexpr int contrast_indicator_reg = 400191;
inline constexpr int contrast_range_reg = 400193;
inline constexpr int first_string_reg = 400142;
inline constexpr int second_string_reg = 400143;
inline constexpr int Q100_reg = 449399;
inline constexpr int block_keyboard_reg = 400189;

// A frame holding the display and keypad settings; its widget pointers are public, so code outside
// the class can reach each field directly.
class Tab4 : public QFrame {
    Q_OBJECT
public:
    explicit Tab4(QWidget* parent);

    // Attaches the watchers on the tab's own fields, once every tab exists.
    void watch_fields();

    void readall();
    // Every read of readall.
    static const BlockPlan& read_all_plan();
    void writeall();
    void entryFlowunits();
    void entryVolumeunits();
    void entryResisteunits();
    void entrycontrastindicator();
    void entrycontrastrange();
    void entryfirststring();
    void entrysecondstring();
    void entryq100();
    void entryblockkeyboard();
    // The blocking hint follows the blocking list.
    void change_block_keyboard();

    // Choices among fixed options are RadioChoice groups or combo lists, while the free numeric
    // values, contrast and Q100, are line edits.
    RadioChoice* enabled_Flow_units;
    RadioChoice* enabled_Volume_units;
    RadioChoice* enabled_Resist_units;
    QLineEdit* contrast_indicator;
    QComboBox* contrast_range_list;
    RadioChoice* enabled_first_string;
    RadioChoice* enabled_second_string;
    QLineEdit* Q100;
    QComboBox* block_keyboard_list;
    // Holds the explanatory text shown with block_keyboard_list.
    QLabel* block_keyboard_hint;

private:
    void create_cont();
    QWidget* create_display();
    QWidget* create_q100();
    QWidget* create_block();
};
