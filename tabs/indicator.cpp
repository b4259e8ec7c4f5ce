/*
 * Builds the indication settings tab: unit and display-line radio frames, contrast, the 100 % flow
 * and the automatic keyboard lock, each with its own write button. Each write handler sends one
 * register from its widget, and writeall chains all nine in order. readall reads the same nine
 * registers under one block plan and fills the widgets; the radio choices and display lines are
 * given the code ranges they may take. The keyboard-lock hint follows the list through
 * change_block_keyboard, which watch_fields wires to index changes.
 */
#include "indicator.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "link/registers.h"
#include "link/ui_text.h"

namespace {

// Shown under the lock list whenever automatic lock is not allowed.
QString manual_block_only() { return ui_text("(доступна только ручная блокировка)"); }

// The display lines' quantity codes; the first line has no button for 4 to 9, 14, 15.
const QList<std::pair<int, QString>> first_string_buttons = {
    {0, "Q"}, {1, "Vsum"}, {2, "V-"}, {3, "V+"}, {10, "Qm"}, {11, "Msum"}, {12, "M+"}, {13, "M-"}};
// The second line has a button for every code from 0 to 15.
QList<std::pair<int, QString>> second_string_buttons() {
    return QList<std::pair<int, QString>>{{0, "Q"},
                                          {1, "Vsum"},
                                          {2, "V-"},
                                          {3, "V+"},
                                          {4, ui_text("Нет")},
                                          {5, ui_text("время наработки")},
                                          {6, ui_text("% расход")},
                                          {7, ui_text("ошибка")},
                                          {8, ui_text("R измеренное")},
                                          {9, ui_text("V набр. дозы")},
                                          {10, "Qm"},
                                          {11, "Msum"},
                                          {12, "M+"},
                                          {13, "M-"},
                                          {14, ui_text("M набр. дозы")},
                                          {15, ui_text("Qср. польз.")}};
}
// Codes the meter takes for each line, buttons or not.
constexpr int first_string_top = 14;
// Both bounds limit the codes readall passes to the radio frames and the codes entryfirststring
// and entrysecondstring send. second_string_top, at 19, lies above the highest button code, 15.
constexpr int second_string_top = 19;

}  // namespace

Tab4::Tab4(QWidget* parent) : QFrame(parent) { create_cont(); }

void Tab4::create_cont() {
    // The button row spans both columns, and the display frame spans rows 1–3 of column 0 beside
    // the 100 % frame and the lock frame. Row 3 and column 2 take the stretch so the content stays
    // at the top left.
    auto* page = new QGridLayout(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(make_button(ui_text("Прочитать всё"), QStringLiteral("readall"), this,
                                   [this] { readall(); }));
    buttons->addWidget(make_button(ui_text("Записать всё"), QStringLiteral("writeall"), this,
                                   [this] { writeall(); }));
    buttons->addStretch(1);
    page->addLayout(buttons, 0, 0, 1, 2);
    page->addWidget(create_display(), 1, 0, 3, 1, Qt::AlignTop);
    page->addWidget(create_q100(), 1, 1, Qt::AlignTop);
    page->addWidget(create_block(), 2, 1, Qt::AlignTop);
    page->setRowStretch(3, 1);
    page->setColumnStretch(2, 1);
    // The writeall tip lists all nine registers, the same nine that writeall writes.
    register_tips(this, {{"enabled_Flow_units", {Flow_units_reg}},
                         {"entryFlowunits", {Flow_units_reg}},
                         {"enabled_Volume_units", {Volume_units_reg}},
                         {"entryVolumeunits", {Volume_units_reg}},
                         {"enabled_Resist_units", {Resist_units_reg}},
                         {"entryResisteunits", {Resist_units_reg}},
                         {"contrast_indicator", {contrast_indicator_reg}},
                         {"entrycontrastindicator", {contrast_indicator_reg}},
                         {"contrast_range_list", {contrast_range_reg}},
                         {"entrycontrastrange", {contrast_range_reg}},
                         {"enabled_first_string", {first_string_reg}},
                         {"entryfirststring", {first_string_reg}},
                         {"enabled_second_string", {second_string_reg}},
                         {"entrysecondstring", {second_string_reg}},
                         {"Q100", {Q100_reg}},
                         {"entryq100", {Q100_reg}},
                         {"block_keyboard_list", {block_keyboard_reg}},
                         {"entryblockkeyboard", {block_keyboard_reg}},
                         {"writeall",
                          {Flow_units_reg, Volume_units_reg, Resist_units_reg,
                           contrast_indicator_reg, contrast_range_reg, first_string_reg,
                           second_string_reg, Q100_reg, block_keyboard_reg}}});
}

QWidget* Tab4::create_display() {
    auto* frame = make_frame(ui_text("Настройка индикации"), this);
    QGridLayout* form = grid(frame);
    // A radio frame with its write button beside the buttons.
    auto choice_frame = [&](RadioChoice*& choice, const QString& title, const QString& name,
                            const QList<std::pair<int, QString>>& values, const QString& text,
                            const QString& handler, void (Tab4::*write)()) {
        // The choice is created with the tab as parent and then placed by make_choice_frame. Its
        // write button spans as many grid rows as there are values, so for the second line it runs
        // down all 16 rows.
        choice = new RadioChoice(this);
        auto* box = make_choice_frame(title, choice, name, values, frame);
        // write is a pointer to member, so the one helper can bind each frame to its own handler.
        grid(box)->addWidget(make_button(text, handler, box, [this, write] { (this->*write)(); }),
                             0, 1, static_cast<int>(values.size()), 1, Qt::AlignTop);
        return box;
    };
    const QString write_text = ui_text("Запись");
    auto* units = new QVBoxLayout;
    units->addWidget(choice_frame(enabled_Flow_units, ui_text("Единицы измерения расхода"),
                                  QStringLiteral("enabled_Flow_units"),
                                  {{0, ui_text("л/мин (кг/мин)")}, {1, ui_text("м3/ч (т/ч)")}},
                                  write_text, QStringLiteral("entryFlowunits"),
                                  &Tab4::entryFlowunits));
    units->addWidget(
        choice_frame(enabled_Volume_units, ui_text("Единицы измерения объема"),
                     QStringLiteral("enabled_Volume_units"),
                     {{0, ui_text("м3 (тонны)")}, {1, ui_text("л (кг)")}, {2, ui_text("дл (дк)")}},
                     write_text, QStringLiteral("entryVolumeunits"), &Tab4::entryVolumeunits));
    units->addWidget(choice_frame(enabled_Resist_units, ui_text("Единицы измерения сопротивления"),
                                  QStringLiteral("enabled_Resist_units"),
                                  {{0, ui_text("КОм")}, {1, ui_text("Ом")}}, write_text,
                                  QStringLiteral("entryResisteunits"), &Tab4::entryResisteunits));

    auto* contrast = new QGridLayout;
    // Starts at 100 until readall replaces it.
    contrast_indicator =
        make_entry(QStringLiteral("contrast_indicator"), QStringLiteral("100"), frame);
    contrast->addWidget(label_for(contrast_indicator, ui_text("Контрастность индикатора"), frame),
                        0, 0);
    contrast->addWidget(contrast_indicator, 0, 1);
    contrast->addWidget(make_button(write_text, QStringLiteral("entrycontrastindicator"), frame,
                                    [this] { entrycontrastindicator(); }),
                        0, 2);
    // The index written is 0 for "Низкий" and 1 for "Высокий".
    contrast_range_list = make_list(QStringLiteral("contrast_range_list"),
                                    {ui_text("Низкий"), ui_text("Высокий")}, 0, frame);
    contrast->addWidget(label_for(contrast_range_list, ui_text("Диапазон контраста"), frame), 1, 0);
    contrast->addWidget(contrast_range_list, 1, 1);
    contrast->addWidget(make_button(write_text, QStringLiteral("entrycontrastrange"), frame,
                                    [this] { entrycontrastrange(); }),
                        1, 2);
    units->addLayout(contrast);
    units->addStretch(1);

    form->addLayout(units, 0, 0);
    // The two display-line write buttons carry line breaks around "Запись", which makes them
    // taller beside their long radio columns.
    form->addWidget(choice_frame(enabled_first_string, ui_text("Первая строка"),
                                 QStringLiteral("enabled_first_string"), first_string_buttons,
                                 ui_text("\nЗапись\n"), QStringLiteral("entryfirststring"),
                                 &Tab4::entryfirststring),
                    0, 1, Qt::AlignTop);
    form->addWidget(choice_frame(enabled_second_string, ui_text("Вторая строка"),
                                 QStringLiteral("enabled_second_string"), second_string_buttons(),
                                 ui_text("\nЗапись\n"), QStringLiteral("entrysecondstring"),
                                 &Tab4::entrysecondstring),
                    0, 2, Qt::AlignTop);
    return frame;
}

QWidget* Tab4::create_q100() {
    auto* frame = make_frame(ui_text("Расход 100 %"), this);
    QGridLayout* form = grid(frame);
    Q100 = make_entry(QStringLiteral("Q100"), QStringLiteral("0.0"), frame);
    form->addWidget(label_for(Q100, ui_text("Q = 100 %, л/мин"), frame), 0, 0);
    form->addWidget(Q100, 0, 1);
    form->addWidget(
        make_button(ui_text("Запись"), QStringLiteral("entryq100"), frame, [this] { entryq100(); }),
        0, 2);
    form->addWidget(new QLabel(ui_text("Для расчета %-го расхода"), frame), 1, 0, 1, 3);
    return frame;
}

QWidget* Tab4::create_block() {
    auto* frame = make_frame(ui_text("Автоматическая блокировка клавиатуры"), this);
    QGridLayout* form = grid(frame);
    // Index 0 is "Запрещена" and index 1 is "Разрешена"; change_block_keyboard clears the hint
    // only for index 1.
    block_keyboard_list = make_list(QStringLiteral("block_keyboard_list"),
                                    {ui_text("Запрещена"), ui_text("Разрешена")}, 0, frame);
    form->addWidget(label_for(block_keyboard_list, ui_text("Блокировка"), frame), 0, 0);
    form->addWidget(block_keyboard_list, 0, 1);
    form->addWidget(make_button(ui_text("Запись"), QStringLiteral("entryblockkeyboard"), frame,
                                [this] { entryblockkeyboard(); }),
                    0, 2);
    // Starts with the hint shown, matching the list's initial index 0.
    block_keyboard_hint = new QLabel(manual_block_only(), frame);
    block_keyboard_hint->setObjectName(QStringLiteral("block_keyboard_hint"));
    form->addWidget(block_keyboard_hint, 1, 0, 1, 3);
    return frame;
}

void Tab4::watch_fields() {
    // Qt::UniqueConnection makes a repeated call add no second connection, which would otherwise
    // run the handler twice per change.
    connect(block_keyboard_list, &QComboBox::currentIndexChanged, this,
            &Tab4::change_block_keyboard, Qt::UniqueConnection);
}

void Tab4::change_block_keyboard() {
    // Index 1 (automatic lock allowed) empties the hint. Any other index, including −1 for an
    // empty list, shows the manual-only text.
    block_keyboard_hint->setText(block_keyboard_list->currentIndex() == 1 ? QString()
                                                                          : manual_block_only());
}

const BlockPlan& Tab4::read_all_plan() {
    // Built once on the first call, so the returned reference stays valid afterwards. Q100 takes
    // two registers and every other entry takes one.
    static const BlockPlan plan = {
        {Flow_units_reg, 1},         {Volume_units_reg, 1},   {Resist_units_reg, 1},
        {contrast_indicator_reg, 1}, {contrast_range_reg, 1}, {first_string_reg, 1},
        {second_string_reg, 1},      {Q100_reg, 2},           {block_keyboard_reg, 1}};
    return plan;
}

void Tab4::readall() {
    // Nine reads follow, one per plan entry.
    sequence_total(9);
    const BlockReads blocks(read_all_plan());
    // Each take is given the codes it may accept: 0–1 for flow and resistance units, 0–2 for
    // volume.
    enabled_Flow_units->take(read_discrete(Flow_units_reg), 0, 1);
    enabled_Volume_units->take(read_discrete(Volume_units_reg), 0, 2);
    enabled_Resist_units->take(read_discrete(Resist_units_reg), 0, 1);
    show_read(contrast_indicator, read_discrete(contrast_indicator_reg));
    select_entry(contrast_range_list, read_discrete(contrast_range_reg));
    // The display lines are given ranges up to first_string_top and second_string_top, not only
    // the codes that have buttons.
    enabled_first_string->take(read_discrete(first_string_reg), 0, first_string_top);
    enabled_second_string->take(read_discrete(second_string_reg), 0, second_string_top);
    show_read(Q100, read_entry(Q100_reg, format_float1));
    IntRead block = read_discrete(block_keyboard_reg);
    // An unread or out-of-range lock value leaves both the list and the hint as they were. This is
    // the last read, so the early return skips nothing else.
    if (!block.in(0, 1)) return;
    select_entry(block_keyboard_list, block);
    change_block_keyboard();
}

void Tab4::writeall() {
    // The nine writes below run in this order regardless of any single outcome, since each handler
    // returns nothing.
    sequence_total(9);
    entryFlowunits();
    entryVolumeunits();
    entryResisteunits();
    entrycontrastindicator();
    entrycontrastrange();
    entryfirststring();
    entrysecondstring();
    entryq100();
    entryblockkeyboard();
}

void Tab4::entryFlowunits() { write_discrete(enabled_Flow_units->value(), Flow_units_reg); }

void Tab4::entryVolumeunits() { write_discrete(enabled_Volume_units->value(), Volume_units_reg); }

void Tab4::entryResisteunits() { write_discrete(enabled_Resist_units->value(), Resist_units_reg); }

// The line edit itself is passed here, whereas the other handlers pass a value.
void Tab4::entrycontrastindicator() { write_discrete(contrast_indicator, contrast_indicator_reg); }

void Tab4::entrycontrastrange() {
    write_discrete(contrast_range_list->currentIndex(), contrast_range_reg);
}

void Tab4::entryfirststring() {
    int code = enabled_first_string->value();
    // A code outside 0 to 14 sends nothing, and writeall moves on to the next write.
    if (code >= 0 && code <= first_string_top) write_discrete(code, first_string_reg);
}

void Tab4::entrysecondstring() {
    int code = enabled_second_string->value();
    // The same guard as for the first line, with the wider bound of 19.
    if (code >= 0 && code <= second_string_top) write_discrete(code, second_string_reg);
}

void Tab4::entryq100() { write_entry(Q100, Q100_reg); }

void Tab4::entryblockkeyboard() {
    write_discrete(block_keyboard_list->currentIndex(), block_keyboard_reg);
}
