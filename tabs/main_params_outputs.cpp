// The sub-tabs of the outputs: "УВ1" and "УВ2", "Тест УВ" and "Токовый выход".
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "link/registers.h"
#include "link/ui_text.h"
#include "link/values.h"
#include "state/config.h"
#include "tabs/main_params.h"
#include "tabs/main_params_rows.h"

using namespace main_params;

namespace {

// The keys are the values stored in the output's type bits: read_uv keeps them with type_mask, and
// create_uv_type_group builds a settings group for 1, 2 and 3, while any other value, 0 included,
// gets the "Отключен" frame.
const QList<std::pair<int, QString>> output_types = {
    {0, "Отключен"}, {1, "Логический"}, {2, "Импульсный"}, {3, "Частотный"}};

// The key of the chosen event is written to the output's connection register; read_uv accepts 0 to
// 9 from that register only while the type is 1 (logical).
const QList<std::pair<int, QString>> events = {{0, "Обратное направление потока"},
                                               {1, "Q > Qнаиб"},
                                               {2, "Любая ошибка"},
                                               {3, "Реле дозатора"},
                                               {4, "Флаг наличия питания (высокий)"},
                                               {5, "Проводимость вне диапазона"},
                                               {6, "Пустая труба"},
                                               {7, "Расход вне польз. диапазона"},
                                               {8, "Q < Qмин. польз."},
                                               {9, "Q > Qмакс. польз."}};

// These keys go to the same connection register as the events and frequency links, so that
// register's meaning depends on the output type; read_uv takes 0 to 3 for it when the type is 2.
const QList<std::pair<int, QString>> impulse_links = {{0, "Объем (масса) по модулю"},
                                                      {1, "Положительный объем (масса)"},
                                                      {2, "Отрицательный объем (масса)"},
                                                      {3, "Имп. окончания дозирования"}};

// Read back from the connection register with the range 0 to 2 when the output type is 3.
const QList<std::pair<int, QString>> freq_links = {
    {0, "Расход по модулю"}, {1, "Положительный расход"}, {2, "Отрицательный расход"}};

// The key decides the right column of the current-output sub-tab: 1 gives the flow limits, 2 the
// test limits, and 0 or anything else the no-settings frame.
const QList<std::pair<int, QString>> current_links = {{0, "Нет"}, {1, "Расход"}, {2, "Тест"}};

// Indexed by the status input read in read_current_exit; only 0 to 2 pick a text, and any other
// value leaves the field's previous text.
const QStringList current_states = {"Без ошибок", "Знач.>ВГ", "Знач.<НГ"};

// Label texts: KP in Latin letters; КР in Cyrillic with a Latin m.
QString kp_text() { return ui_text("Коэфф. KP, имп/л"); }
// Shared by the impulse and frequency groups, so both groups label their coefficient rows the same
// way.
QString kpm_text() { return ui_text("Коэфф. КРm, имп/кг"); }
QString max_flow_text() { return ui_text("Макс. расход л/мин"); }

// Bit 7 of the type-and-level register carries the active level. Example: type 2 with a high level
// is written as 2 + 128 = 130, and reading 130 back gives 130 & 3 = 2 and level 1.
constexpr int high_level_bit = 128;
// The output type sits in the low two bits, which covers the keys 0 to 3 of output_types.
constexpr int type_mask = 3;

// A frequency in tenths of a hertz: the field brought to the nearest tenth of its
// exact double value, an exact tie to the even digit.
long long tenths(const QString& text) {
    // The decimal point is removed after rounding, so the digits left are the count of tenths.
    // Example: "50.25" is exactly 50.25 as a double, so the tie goes to the even digit: "50.2",
    // then "502", then 502.
    QString rounded = fixed_text(decimal_value(text), 1);
    auto whole = parse_whole(rounded.remove('.'));
    // A value whose rounded text does not parse as a whole number is refused here, before anything
    // is written.
    if (!whole) throw ValueRefused("not a finite frequency: " + text.toStdString());
    return *whole;
}

// Shows a register of tenths with one decimal; false when the read failed.
bool show_tenths(KeptEntry& field, int reference) {
    // The register holds tenths, so 505 is shown as "50.5". On a failed read the field keeps its
    // old text.
    IntRead read = read_16(reference);
    if (!read.ok()) return false;
    field.set(fixed_text(*read.value / 10.0, 1));
    return true;
}

}  // namespace

// An n of 1 selects the UV1 registers and any other n selects the UV2 registers. The freq_ entries
// are separate fields from the impulse ones, but they are bound to the same coefficient and
// maximum-flow registers, so one register backs two fields.
UniversalOutput::UniversalOutput(int n, QObject* owner)
    : number(n),
      active_level_reg(n == 1 ? active_level_reg1 : active_level_reg2),
      connection_reg(n == 1 ? connection_uv1_reg : connection_uv2_reg),
      period_impulse_reg(n == 1 ? period_impulse_uv1_reg : period_impulse_uv2_reg),
      koe_kp_reg(n == 1 ? koe_kp_reg_uv1 : koe_kp_reg_uv2),
      koe_kpm_reg(n == 1 ? koe_kpm_reg_uv1 : koe_kpm_reg_uv2),
      max_consumption_lmin_reg(n == 1 ? max_consumption_lmin_reg_uv1
                                      : max_consumption_lmin_reg_uv2),
      max_frequence_reg(n == 1 ? max_frequence_reg_uv1 : max_frequence_reg_uv2),
      emergency_frequence_reg(n == 1 ? emergency_frequence_reg_uv1 : emergency_frequence_reg_uv2),
      type(new RadioChoice(owner)),
      level(new RadioChoice(owner)),
      event(new RadioChoice(owner)),
      impulse_link(new RadioChoice(owner)),
      freq_link(new RadioChoice(owner)),
      period_impulse("period_impulse_" + suffix(), "0"),
      koe_kp("koe_kp_" + suffix(), "1.0000"),
      koe_kpm("koe_kpm_" + suffix(), "1.0000"),
      max_consumption_lmin("max_consumption_lmin_" + suffix(), "0.0000"),
      max_frequence("max_frequence_" + suffix(), "0"),
      emergency_frequence("emergency_frequence_" + suffix(), "0"),
      freq_koe_kp("freq_koe_kp_" + suffix(), "1.0000"),
      freq_koe_kpm("freq_koe_kpm_" + suffix(), "1.0000"),
      freq_max_consumption_lmin("freq_max_consumption_lmin_" + suffix(), "0.0000") {
    // These names match the ones create_uv and create_uv_type_group pass to make_choice_frame,
    // since both are built from the same suffix().
    type->setObjectName("type_" + suffix());
    level->setObjectName("level_" + suffix());
    event->setObjectName("event_" + suffix());
    impulse_link->setObjectName("impulse_link_" + suffix());
    freq_link->setObjectName("freq_link_" + suffix());
}

// The flag is set only after the sub-tab's content has been replaced.
void Tab2::create_uv2() {
    create_uv(uv2);
    config::flag_uv2 = 1;
}

// The button lambdas capture uv by reference, so uv must outlive the content widget. The right
// column is chosen from the type selected when this runs, not from later clicks on the type
// choice.
void Tab2::create_uv(UniversalOutput& uv) {
    const QString n = uv.suffix();
    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);

    auto* left = new QVBoxLayout;
    left->addWidget(
        make_choice_frame(ui_text("Тип выхода"), uv.type, "type_" + n, output_types, content));
    left->addWidget(make_choice_frame(ui_text("Активный уровень"), uv.level, "level_" + n,
                                      {{0, "Низкий"}, {1, "Высокий"}}, content));
    // A single button writes the type and the level together, because both live in one register.
    left->addWidget(write_button("write" + n, content, [this, &uv] { write_type_and_level(uv); }),
                    0, Qt::AlignLeft);
    left->addStretch(1);
    columns->addLayout(left);
    columns->addWidget(create_uv_type_group(uv, content), 1, Qt::AlignTop);

    // The output's number doubles as its sub-tab index: the outputs use 1 and 2, the test page
    // uses 3 and the current output uses 4.
    replace_content(sub_tab(uv.number), content);
}

QWidget* Tab2::create_uv_type_group(UniversalOutput& uv, QWidget* parent) {
    const QString n = uv.suffix();
    const int type = uv.type->value();
    if (type == 1) {
        auto* frame =
            make_choice_frame(ui_text("Логический"), uv.event, "event_" + n, events, parent);
        // The button goes in the grid row just after the ten event rows, whose keys run from 0 to
        // 9.
        grid(frame)->addWidget(
            write_button("entryevent" + n, frame,
                         [this, &uv] { write_choice(uv.event, uv.connection_reg); }),
            events.size(), 0, Qt::AlignLeft);
        return frame;
    }
    if (type == 2) {
        auto* frame = make_frame(ui_text("Импульсный"), parent);
        QGridLayout* form = grid(frame);
        add_row(form, 0, uv.period_impulse.make(frame), ui_text("Период импульсов, мс"),
                write_button("entryperiodimpulse" + n, frame,
                             [this, &uv] { write_16(uv.period_impulse, uv.period_impulse_reg); }));
        add_row(form, 1, uv.koe_kp.make(frame), kp_text(),
                write_button("entrykoekp" + n, frame,
                             [this, &uv] { write_float(uv.koe_kp, uv.koe_kp_reg); }));
        add_row(form, 2, uv.koe_kpm.make(frame), kpm_text(),
                write_button("entrykoekpm" + n, frame,
                             [this, &uv] { write_float(uv.koe_kpm, uv.koe_kpm_reg); }));
        add_row(form, 3, uv.max_consumption_lmin.make(frame), max_flow_text(),
                write_button("entrymaxconsumptionlmin" + n, frame, [this, &uv] {
                    write_float(uv.max_consumption_lmin, uv.max_consumption_lmin_reg);
                }));
        // The link choice spans the three columns of the rows above it, and its button goes on the
        // next row.
        form->addWidget(make_choice_frame(ui_text("Связь"), uv.impulse_link, "impulse_link_" + n,
                                          impulse_links, frame),
                        4, 0, 1, 3);
        form->addWidget(
            write_button("entryimpuls" + n, frame,
                         [this, &uv] { write_choice(uv.impulse_link, uv.connection_reg); }),
            5, 0, Qt::AlignLeft);
        return frame;
    }
    if (type == 3) {
        auto* frame = make_frame(ui_text("Частотный"), parent);
        QGridLayout* form = grid(frame);
        add_row(form, 0, uv.max_frequence.make(frame), ui_text("Максимальная частота"),
                write_button("entrymaxfrequence" + n, frame,
                             [this, &uv] { write_16(uv.max_frequence, uv.max_frequence_reg); }));
        add_row(form, 1, uv.emergency_frequence.make(frame), ui_text("Аварийная частота"),
                write_button("entryemergencyfrequence" + n, frame, [this, &uv] {
                    write_16(uv.emergency_frequence, uv.emergency_frequence_reg);
                }));
        // These buttons write the same koe_kp, koe_kpm and maximum-flow registers as the impulse
        // group's buttons, but they take their values from the freq_ fields.
        add_row(form, 2, uv.freq_koe_kp.make(frame), kp_text(),
                write_button("freqentrykoekp" + n, frame,
                             [this, &uv] { write_float(uv.freq_koe_kp, uv.koe_kp_reg); }));
        add_row(form, 3, uv.freq_koe_kpm.make(frame), kpm_text(),
                write_button("freqentrykoekpm" + n, frame,
                             [this, &uv] { write_float(uv.freq_koe_kpm, uv.koe_kpm_reg); }));
        add_row(form, 4, uv.freq_max_consumption_lmin.make(frame), max_flow_text(),
                write_button("freqentrymaxconsumptionlmin" + n, frame, [this, &uv] {
                    write_float(uv.freq_max_consumption_lmin, uv.max_consumption_lmin_reg);
                }));
        form->addWidget(
            make_choice_frame(ui_text("Связь"), uv.freq_link, "freq_link_" + n, freq_links, frame),
            5, 0, 1, 3);
        form->addWidget(
            write_button("entryfreq" + n, frame,
                         [this, &uv] { write_choice(uv.freq_link, uv.connection_reg); }),
            6, 0, Qt::AlignLeft);
        return frame;
    }
    auto* frame = make_frame(ui_text("Отключен"), parent);
    grid(frame)->addWidget(settings_absent(frame), 0, 0);
    return frame;
}

// Returns false only when the combined type-and-level read fails. After that, only the registers
// of the type just read are fetched, and their results go through show_read or take. The type is
// set before the switch, so the switch sees the new value. Example: a read of 129 gives type 1 and
// a high level, then only the event is read.
bool Tab2::read_uv(UniversalOutput& uv) {
    IntRead type_and_level = read_discrete(uv.active_level_reg);
    if (!type_and_level.ok()) return false;
    const int value = static_cast<int>(*type_and_level.value);
    uv.type->set(value & type_mask);
    uv.level->set(value & high_level_bit ? 1 : 0);
    // Type 0 reads nothing more, so its fields keep their previous text.
    switch (uv.type->value()) {
        case 1:
            uv.event->take(read_discrete(uv.connection_reg), 0, 9);
            break;
        case 2:
            show_read(uv.period_impulse, read_16(uv.period_impulse_reg));
            show_read(uv.koe_kp, read_entry(uv.koe_kp_reg, format_float4));
            show_read(uv.koe_kpm, read_entry(uv.koe_kpm_reg, format_float4));
            show_read(uv.max_consumption_lmin,
                      read_entry(uv.max_consumption_lmin_reg, format_float4));
            uv.impulse_link->take(read_discrete(uv.connection_reg), 0, 3);
            break;
        case 3:
            show_read(uv.max_frequence, read_16(uv.max_frequence_reg));
            show_read(uv.emergency_frequence, read_16(uv.emergency_frequence_reg));
            // The frequency case also reads the impulse period into its impulse-group entry, even
            // though the frequency group shows no row for it.
            show_read(uv.period_impulse, read_16(uv.period_impulse_reg));
            show_read(uv.freq_koe_kp, read_entry(uv.koe_kp_reg, format_float4));
            show_read(uv.freq_koe_kpm, read_entry(uv.koe_kpm_reg, format_float4));
            show_read(uv.freq_max_consumption_lmin,
                      read_entry(uv.max_consumption_lmin_reg, format_float4));
            uv.freq_link->take(read_discrete(uv.connection_reg), 0, 2);
            break;
    }
    return true;
}

void Tab2::write_type_and_level(const UniversalOutput& uv) {
    // The type plus 128 for a high level. Example: type 3 with a low level writes 3, and with a
    // high level writes 131.
    write_discrete(uv.type->value() + high_level_bit * uv.level->value(), uv.active_level_reg);
}

// The choice's key is written as is, so the option keys must be the register's values.
void Tab2::write_choice(const RadioChoice* choice, int reference) {
    write_discrete(choice->value(), reference);
}

void Tab2::write_16(const KeptEntry& field, int reference) { write_discrete_16(field, reference); }

void Tab2::write_float(const KeptEntry& field, int reference) { write_entry(field, reference); }

// F1 and F2 rows have no buttons of their own. A single button spanning both rows, in the button
// column, writes the two frequencies together.
void Tab2::create_testuv() {
    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    page->addWidget(bold_label(ui_text("Тест универсальных выходов в частотном режиме:"), content));
    auto* form = new QGridLayout;
    add_row(form, 0, test_mode.make(content), ui_text("Тестовый режим"),
            write_button(QStringLiteral("entrytestmode"), content, [this] { entrytestmode(); }));
    add_row(form, 1, f1.make(content), ui_text("F1, Гц"), nullptr);
    add_row(form, 2, f2.make(content), ui_text("F2, Гц"), nullptr);
    form->addWidget(write_button(QStringLiteral("entryf12"), content, [this] { entryf12(); }), 1, 2,
                    2, 1);
    page->addLayout(form);
    page->addStretch(1);
    replace_content(sub_tab(3), content);
}

// The test mode read does not affect the result. Because of &&, F2 is not read when F1's read
// fails.
bool Tab2::read_testuv() {
    select_entry(test_mode, read_discrete(test_mode_reg));
    return show_tenths(f1, f1_reg) && show_tenths(f2, f2_reg);
}

// The entry's index is written as the test mode value.
void Tab2::entrytestmode() { write_discrete(test_mode.index(), test_mode_reg); }

// F1 is converted and written before F2. Each field's text goes through tenths, so "50.25" becomes
// 502 in the register.
void Tab2::entryf12() {
    auto write_tenths = [](const KeptEntry& field, int reference) {
        marking_refusal(field, [&] { write_discrete_16(tenths(field.text()), reference); },
                        {10, 1});
    };
    write_tenths(f1, f1_reg);
    write_tenths(f2, f2_reg);
}

// Same two-column pattern as create_uv. The right group is picked from the link selected when this
// runs, and the flag is set after the content is in place.
void Tab2::create_current_exit() {
    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    auto* left = new QVBoxLayout;
    left->addWidget(make_choice_frame(ui_text("Диапазон работы"), range_work,
                                      QStringLiteral("range_work"),
                                      {{0, "0-5 mA"}, {1, "0-20 mA"}, {2, "4-20 mA"}}, content));
    left->addWidget(make_choice_frame(ui_text("Связь"), connection_current,
                                      QStringLiteral("connection_current"), current_links,
                                      content));
    left->addWidget(
        write_button(QStringLiteral("entrycurrentexit"), content, [this] { entrycurrentexit(); }),
        0, Qt::AlignLeft);
    left->addStretch(1);
    columns->addLayout(left);
    columns->addWidget(create_current_link_group(content), 1, Qt::AlignTop);

    replace_content(sub_tab(4), content);
    config::flag_current_exit = 1;
}

// The link keys match current_links: 1 gives the flow limits, 2 gives the test limits, and
// anything else gives the no-settings frame.
QWidget* Tab2::create_current_link_group(QWidget* parent) {
    const int link = connection_current->value();
    if (link == 1) {
        auto* frame = make_frame(ui_text("Расход"), parent);
        QGridLayout* form = grid(frame);
        add_row(form, 0, smoothing_constant.make(frame), ui_text("Константа сглаживания"),
                write_button(QStringLiteral("entrysmoothing_constant"), frame,
                             [this] { entrysmoothing_constant(); }));
        add_row(form, 1, high_limit.make(frame), ui_text("Верхний предел, л/мин"),
                write_button(QStringLiteral("entryentryhighlimit"), frame,
                             [this] { entryentryhighlimit(); }));
        add_row(
            form, 2, low_limit.make(frame), ui_text("Нижний предел, л/мин"),
            write_button(QStringLiteral("entrylow_limit"), frame, [this] { entrylow_limit(); }));
        add_row(form, 3, high_limitkg.make(frame), ui_text("Верхний предел, кг/мин"),
                write_button(QStringLiteral("entryhighlimitkg"), frame,
                             [this] { entryhighlimitkg(); }));
        add_row(
            form, 4, low_limitkg.make(frame), ui_text("Нижний предел, кг/мин"),
            write_button(QStringLiteral("entrylowlimitkg"), frame, [this] { entrylowlimitkg(); }));
        // The current state has no write button: it is filled only by read_current_exit.
        add_row(form, 5, current_status.make(frame, true), ui_text("Текущее состояние"), nullptr);
        return frame;
    }
    if (link == 2) {
        auto* frame = make_frame(ui_text("Тест"), parent);
        QGridLayout* form = grid(frame);
        add_row(form, 0, high_limit_test.make(frame), ui_text("Верхний предел, л/мин"),
                write_button(QStringLiteral("entryhighlimittest"), frame,
                             [this] { entryhighlimittest(); }));
        add_row(form, 1, low_limit_test.make(frame), ui_text("Нижний предел, л/мин"),
                write_button(QStringLiteral("entrylowlimittest"), frame,
                             [this] { entrylowlimittest(); }));
        // the c of "Теcтовый" is a Latin letter
        add_row(form, 2, consumption_test.make(frame), ui_text("Теcтовый расход, л/мин"),
                write_button(QStringLiteral("entryconsumptiontest"), frame,
                             [this] { entryconsumptiontest(); }));
        // Rows 3 to 6 get empty labels, so the grid keeps seven rows under the three test rows.
        for (int row = 3; row < 7; ++row) form->addWidget(new QLabel(frame), row, 0);
        return frame;
    }
    auto* frame = make_frame(ui_text("Нет"), parent);
    grid(frame)->addWidget(settings_absent(frame), 0, 0);
    return frame;
}

// Every field is read whatever link is selected, so the fields of the group not shown are filled
// too. The state text is set only when the input lies from 0 to 2; for example, 1 shows
// "Знач.>ВГ".
void Tab2::read_current_exit() {
    range_work->take(read_discrete(range_work_reg), 0, 2);
    connection_current->take(read_discrete(connection_current_reg), 0, 2);
    show_read(smoothing_constant, read_discrete(smoothing_constant_reg));
    show_read(high_limit, read_entry(high_limit_reg, format_float1));
    show_read(low_limit, read_entry(low_limit_reg, format_float1));
    show_read(high_limitkg, read_entry(high_limitkg_reg, format_float1));
    show_read(low_limitkg, read_entry(low_limitkg_reg, format_float1));
    IntRead state = read_discrete_input(current_status_reg);
    if (state.in(0, current_states.size() - 1))
        current_status.set(current_states[static_cast<int>(*state.value)]);
    // The test limits read the same two registers as the flow limits, so both pairs of fields show
    // one pair of values.
    show_read(high_limit_test, read_entry(high_limit_reg, format_float1));
    show_read(low_limit_test, read_entry(low_limit_reg, format_float1));
    show_read(consumption_test, read_entry(consumption_test_reg, format_float1));
}

// The range and the link are written one after the other, range first.
void Tab2::entrycurrentexit() {
    write_discrete(range_work->value(), range_work_reg);
    write_discrete(connection_current->value(), connection_current_reg);
}

// Written and read as a whole number, unlike the limits, which are read as floats with one
// decimal.
void Tab2::entrysmoothing_constant() { write_discrete(smoothing_constant, smoothing_constant_reg); }

void Tab2::entryentryhighlimit() { write_entry(high_limit, high_limit_reg); }

void Tab2::entrylow_limit() { write_entry(low_limit, low_limit_reg); }

void Tab2::entryhighlimitkg() { write_entry(high_limitkg, high_limitkg_reg); }

void Tab2::entrylowlimitkg() { write_entry(low_limitkg, low_limitkg_reg); }

// The test limit buttons write the same registers as the flow limit buttons, so a write from
// either group changes both.
void Tab2::entryhighlimittest() { write_entry(high_limit_test, high_limit_reg); }

void Tab2::entrylowlimittest() { write_entry(low_limit_test, low_limit_reg); }

void Tab2::entryconsumptiontest() { write_entry(consumption_test, consumption_test_reg); }
