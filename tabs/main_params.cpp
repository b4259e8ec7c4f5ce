/*
 * Builds and drives the page of a meter's main parameters: an identity row, a frame of
 * flow-measurement settings, and a notebook of seven peripheral sub-tabs whose contents the
 * create_* functions rebuild when a sub-tab is picked, an output type is clicked, or readall
 * finishes. readall reads through the fixed block plan, fills the fields, and stops at the first
 * read that a conversion depends on. The entry* handlers write fields back one register at a time,
 * converting cut-offs to tenths of a per cent and m³/h to litres per minute on the way. The
 * helpers in the main_params namespace are shared with the sub-tab builders.
 */
#include "main_params.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "link/blocks.h"
#include "link/frames.h"
#include "link/registers.h"
#include "link/ui_text.h"
#include "link/values.h"
#include "state/config.h"
#include "tabs/main_params_rows.h"

using namespace main_params;

namespace main_params {

// Lays out one row as label in column 0, field in column 1 and the button in column 2; a null
// button leaves column 2 free for a button that spans several rows, as entryfilter's does for rows
// 1 and 2.
void add_row(QGridLayout* form, int row, QWidget* field, const QString& text, QWidget* button) {
    // wide enough for a whole value ("1000", "65.0000"): a clipped value reads as another one
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000.00000")));
    // The label takes the field's parent, so it lives and dies with the same frame as the field.
    form->addWidget(label_for(field, text, field->parentWidget()), row, 0);
    form->addWidget(field, row, 1);
    if (button) form->addWidget(button, row, 2);
}

// Handler name comes first and the text last, unlike make_button; calls that pass three arguments
// get the text from the declaration's default.
QPushButton* write_button(const QString& handler_name, QWidget* parent,
                          std::function<void()> handler, const QString& text) {
    return make_button(text, handler_name, parent, std::move(handler));
}

// Turns a field's text into a number or throws ValueRefused naming the text, so a conversion that
// calls it stops before its write call is reached.
double decimal_value(const QString& text) {
    auto number = parse_number(text);
    if (!number) throw ValueRefused("not a number: " + text.toStdString());
    return *number;
}

// The nine trailing newlines pad the label to roughly the height of a filled sub-tab, so the
// notebook does not shrink when an output type has no settings.
QLabel* settings_absent(QWidget* parent) {
    auto* label = new QLabel(ui_text("Настройки отсутствуют") + QString(9, '\n'), parent);
    QFont font = label->font();
    font.setPointSize(12);
    label->setFont(font);
    return label;
}

// Every reference readall reads, each with its size: 2 for the values later read as 32-bit numbers
// or entries, 1 for single reads; built once on the first call as a function-local static.
const BlockPlan& read_all_plan() {
    static const BlockPlan plan = {// identity and flow measurement
                                   {serial_number_reg, 2},
                                   {number_object_reg, 2},
                                   {diameter_reg, 1},
                                   {const_main_filter_reg, 1},
                                   {number_fast_filter_reg, 1},
                                   {time_qsr_reg, 1},
                                   {descending_reg, 1},
                                   {ascending_reg, 1},
                                   {min_consumption_reg, 2},
                                   {m3ch_reg, 2},
                                   {max_consumption_reg, 2},
                                   {m3ch2_reg, 2},
                                   // the outputs of every type
                                   {active_level_reg1, 1},
                                   {connection_uv1_reg, 1},
                                   {period_impulse_uv1_reg, 1},
                                   {koe_kp_reg_uv1, 2},
                                   {koe_kpm_reg_uv1, 2},
                                   {max_consumption_lmin_reg_uv1, 2},
                                   {max_frequence_reg_uv1, 1},
                                   {emergency_frequence_reg_uv1, 1},
                                   {active_level_reg2, 1},
                                   {connection_uv2_reg, 1},
                                   {period_impulse_uv2_reg, 1},
                                   {koe_kp_reg_uv2, 2},
                                   {koe_kpm_reg_uv2, 2},
                                   {max_consumption_lmin_reg_uv2, 2},
                                   {max_frequence_reg_uv2, 1},
                                   {emergency_frequence_reg_uv2, 1},
                                   // output test, current output
                                   {test_mode_reg, 1},
                                   {f1_reg, 1},
                                   {f2_reg, 1},
                                   {range_work_reg, 1},
                                   {connection_current_reg, 1},
                                   {smoothing_constant_reg, 1},
                                   {high_limit_reg, 2},
                                   {low_limit_reg, 2},
                                   {high_limitkg_reg, 2},
                                   {low_limitkg_reg, 2},
                                   {current_status_reg, 1},
                                   {consumption_test_reg, 2},
                                   // control input, link settings, HART
                                   {active_level_reg, 1},
                                   {address_connection_reg, 1},
                                   {rts_reg, 1},
                                   {rate_reg, 1},
                                   {delay_reg, 1},
                                   {protocol_reg, 1},
                                   {short_adress_reg, 1},
                                   {current_formulation_reg, 1},
                                   {time_current_reg, 2},
                                   {fix_current_reg, 2},
                                   {q_low_reg, 2},
                                   {q_high_reg, 2},
                                   {test_mode_hart_reg, 1},
                                   {test_consumption_reg, 2}};
    // A reference to the static, valid for the rest of the program, so callers may keep it.
    return plan;
}

}  // namespace main_params

namespace {

// A cut-off in per cent as the meter holds it: tenths, the whole part of field × 10.
long long cut_off_tenths(const QString& text) {
    // Scales before truncating toward zero: "12.37" gives 123.7 and is stored as 123; "-0.55"
    // gives -5.5 and becomes -5.
    double tenths = decimal_value(text) * 10;
    // Refused before the cast, because converting an infinity or NaN to long long is undefined
    // behaviour.
    if (!std::isfinite(tenths)) throw ValueRefused("not a finite cut-off: " + text.toStdString());
    return static_cast<long long>(std::trunc(tenths));
}

// Reads a cut-off into its field; false when the read failed.
bool show_cut_off(QLineEdit* field, int reference) {
    // On a failed read the field keeps its old text and the caller is told to stop.
    IntRead read = read_discrete(reference);
    if (!read.ok()) return false;
    // Undoes the tenths: a stored 123 shows as "12.3".
    field->setText(fixed_text(*read.value / 10.0, 1));
    return true;
}

// Reads a flow in litres per minute into a field in m³/h; false when it gives no number.
bool show_m3h(QLineEdit* field, int reference) {
    // A reply that gives no number leaves the field untouched.
    auto lmin = parse_number(read_entry(reference, format_float3));
    if (!lmin) return false;
    // l/min × 60 / 1000: 250 l/min shows as 15.000 m³/h.
    field->setText(fixed_text(*lmin * 60 / 1000, 3));
    return true;
}

// The inverse of show_m3h: 15 m³/h is written as 15 × 1000 / 60 = 250 l/min.
void write_m3h(QLineEdit* field, int reference) {
    marking_refusal(field,
                    [&] { write_entry(decimal_value(field->text()) * 1000 / 60, reference); },
                    {1000.0 / 60});
}

// The field's text goes through cut_off_tenths, so "12.37" is written as 123.
void write_cut_off(QLineEdit* field, int reference) {
    marking_refusal(field, [&] { write_discrete(cut_off_tenths(field->text()), reference); },
                    {10, 1});
}

}  // namespace

// Each wrapper member gets its object name and starting text; rate_list starts on entry 4 of
// bit_rates(), and the three RadioChoice members are created here with this frame as parent.
Tab2::Tab2(QWidget* parent)
    : QFrame(parent),
      uv1(1, this),
      uv2(2, this),
      test_mode(QStringLiteral("test_mode_list"), {"выкл.", "вкл."}, 0),
      f1(QStringLiteral("f1"), QStringLiteral("0")),
      f2(QStringLiteral("f2"), QStringLiteral("0")),
      range_work(new RadioChoice(this)),
      connection_current(new RadioChoice(this)),
      smoothing_constant(QStringLiteral("smoothing_constant"), QStringLiteral("0.0")),
      high_limit(QStringLiteral("high_limit"), QStringLiteral("0.0")),
      low_limit(QStringLiteral("low_limit"), QStringLiteral("0.0")),
      high_limitkg(QStringLiteral("high_limitkg"), QStringLiteral("0.0")),
      low_limitkg(QStringLiteral("low_limitkg"), QStringLiteral("0.0")),
      high_limit_test(QStringLiteral("high_limit_test"), QStringLiteral("0.0")),
      low_limit_test(QStringLiteral("low_limit_test"), QStringLiteral("0.0")),
      consumption_test(QStringLiteral("consumption_test"), QStringLiteral("0.0")),
      current_status(QStringLiteral("current_status"), ui_text("Без ошибок")),
      active_level(new RadioChoice(this)),
      address_connection(QStringLiteral("address_connection"), QStringLiteral("1")),
      rts(QStringLiteral("rts"), QStringLiteral("50")),
      delay(QStringLiteral("delay"), QStringLiteral("0")),
      rate_list(QStringLiteral("rate_list"), bit_rates(), 4),
      protocol_list(QStringLiteral("protocol_list"), {"RTU", "ASCII"}, 0),
      short_adress(QStringLiteral("short_adress"), QStringLiteral("0")),
      current_formulation_list(QStringLiteral("current_formulation_list"), {"выкл.", "вкл."}, 0),
      time_current(QStringLiteral("time_current"), QStringLiteral("0.00")),
      fix_current(QStringLiteral("fix_current"), QStringLiteral("0.000")),
      q_low(QStringLiteral("q_low"), QStringLiteral("0.000")),
      q_high(QStringLiteral("q_high"), QStringLiteral("0.000")),
      test_mode_hart_list(QStringLiteral("test_mode_hart_list"), {"выкл.", "вкл."}, 0),
      test_consumption(QStringLiteral("test_consumption"), QStringLiteral("0.000")) {
    // Named here because the initializer list creates them unnamed, and the names must be set
    // before create_base_cont1 registers tips keyed by these names.
    range_work->setObjectName(QStringLiteral("range_work"));
    connection_current->setObjectName(QStringLiteral("connection_current"));
    active_level->setObjectName(QStringLiteral("active_level"));
    // The connects below rely on uv1.type and connection_current already existing; both do, as
    // members built in the initializer list.
    create_base_cont1();
    // Picking an output type or the current output's link shows its settings at
    // once; nothing is written.
    connect(uv1.type->group(), &QButtonGroup::idClicked, this, [this] { create_uv1(); });
    connect(uv2.type->group(), &QButtonGroup::idClicked, this, [this] { create_uv2(); });
    connect(connection_current->group(), &QButtonGroup::idClicked, this,
            [this] { create_current_exit(); });
}

void Tab2::create_base_cont1() {
    // Top to bottom: the read-all button, the identity grid, then the flow frame and peripheral
    // notebook side by side, with a final stretch taking the spare height.
    auto* page = new QVBoxLayout(this);
    page->addWidget(make_button(ui_text("Прочитать всё"), QStringLiteral("readall"), this,
                                [this] { readall(); }),
                    0, Qt::AlignLeft);

    auto* identity = new QGridLayout;
    // Serial number and diameter are displays, filled only by readall; the object number alone is
    // an entry with its own write button.
    serial_number = make_display(QStringLiteral("serial_number"), QStringLiteral("1"), this);
    identity->addWidget(label_for(serial_number, ui_text("Серийный номер"), this, true), 0, 0);
    identity->addWidget(serial_number, 0, 1);
    number_object = make_entry(QStringLiteral("number_object"), QStringLiteral("1"), this);
    identity->addWidget(label_for(number_object, ui_text("Номер объекта"), this, true), 1, 0);
    identity->addWidget(number_object, 1, 1);
    identity->addWidget(
        write_button(QStringLiteral("entrynumberobject"), this, [this] { entrynumberobject(); }), 1,
        2);
    diameter = make_display(QStringLiteral("diameter"), QStringLiteral("8"), this);
    identity->addWidget(label_for(diameter, ui_text("Диаметр"), this, true), 2, 0);
    identity->addWidget(diameter, 2, 1);
    // The empty fourth column takes all spare width, keeping the three used columns packed to the
    // left.
    identity->setColumnStretch(3, 1);
    page->addLayout(identity);

    auto* groups = new QHBoxLayout;
    groups->addWidget(create_flow_settings(), 0, Qt::AlignTop);
    auto* perifery = make_frame(ui_text("Настройки периферии"), this);
    // Must be created before create_base_notebook_perifery_tab, which fills it with tabs.
    notebook_perifery = new QTabWidget(perifery);
    notebook_perifery->setObjectName(QStringLiteral("notebook_perifery"));
    grid(perifery)->addWidget(notebook_perifery, 0, 0);
    create_base_notebook_perifery_tab();
    groups->addWidget(perifery, 1, Qt::AlignTop);
    page->addLayout(groups);
    page->addStretch(1);
    // every sub-tab, the ones built later included (replace_content applies them)
    register_tips(this,
                  {{"number_object", {number_object_reg}},
                   {"entrynumberobject", {number_object_reg}},
                   {"const_main_filter_list", {const_main_filter_reg}},
                   {"number_fast_filter_list", {number_fast_filter_reg}},
                   {"entryfilter", {const_main_filter_reg, number_fast_filter_reg}},
                   {"time_qsr_list", {time_qsr_reg}},
                   {"entryqsr", {time_qsr_reg}},
                   {"descending", {descending_reg}},
                   {"ascending", {ascending_reg}},
                   {"entryascending", {descending_reg, ascending_reg}},
                   {"min_consumption", {min_consumption_reg}},
                   {"max_consumption", {max_consumption_reg}},
                   {"entryqmax", {min_consumption_reg, max_consumption_reg}},
                   {"m3ch", {m3ch_reg}},
                   {"m3ch2", {m3ch2_reg}},
                   {"entrym3ch", {m3ch_reg, m3ch2_reg}},
                   {"type_uv1", {uv1.active_level_reg}},
                   {"level_uv1", {uv1.active_level_reg}},
                   {"writeuv1", {uv1.active_level_reg}},
                   {"event_uv1", {uv1.connection_reg}},
                   {"entryeventuv1", {uv1.connection_reg}},
                   {"impulse_link_uv1", {uv1.connection_reg}},
                   {"entryimpulsuv1", {uv1.connection_reg}},
                   {"freq_link_uv1", {uv1.connection_reg}},
                   {"entryfrequv1", {uv1.connection_reg}},
                   {"period_impulse_uv1", {uv1.period_impulse_reg}},
                   {"entryperiodimpulseuv1", {uv1.period_impulse_reg}},
                   {"koe_kp_uv1", {uv1.koe_kp_reg}},
                   {"entrykoekpuv1", {uv1.koe_kp_reg}},
                   {"freq_koe_kp_uv1", {uv1.koe_kp_reg}},
                   {"freqentrykoekpuv1", {uv1.koe_kp_reg}},
                   {"koe_kpm_uv1", {uv1.koe_kpm_reg}},
                   {"entrykoekpmuv1", {uv1.koe_kpm_reg}},
                   {"freq_koe_kpm_uv1", {uv1.koe_kpm_reg}},
                   {"freqentrykoekpmuv1", {uv1.koe_kpm_reg}},
                   {"max_consumption_lmin_uv1", {uv1.max_consumption_lmin_reg}},
                   {"entrymaxconsumptionlminuv1", {uv1.max_consumption_lmin_reg}},
                   {"freq_max_consumption_lmin_uv1", {uv1.max_consumption_lmin_reg}},
                   {"freqentrymaxconsumptionlminuv1", {uv1.max_consumption_lmin_reg}},
                   {"max_frequence_uv1", {uv1.max_frequence_reg}},
                   {"entrymaxfrequenceuv1", {uv1.max_frequence_reg}},
                   {"emergency_frequence_uv1", {uv1.emergency_frequence_reg}},
                   {"entryemergencyfrequenceuv1", {uv1.emergency_frequence_reg}},
                   {"type_uv2", {uv2.active_level_reg}},
                   {"level_uv2", {uv2.active_level_reg}},
                   {"writeuv2", {uv2.active_level_reg}},
                   {"event_uv2", {uv2.connection_reg}},
                   {"entryeventuv2", {uv2.connection_reg}},
                   {"impulse_link_uv2", {uv2.connection_reg}},
                   {"entryimpulsuv2", {uv2.connection_reg}},
                   {"freq_link_uv2", {uv2.connection_reg}},
                   {"entryfrequv2", {uv2.connection_reg}},
                   {"period_impulse_uv2", {uv2.period_impulse_reg}},
                   {"entryperiodimpulseuv2", {uv2.period_impulse_reg}},
                   {"koe_kp_uv2", {uv2.koe_kp_reg}},
                   {"entrykoekpuv2", {uv2.koe_kp_reg}},
                   {"freq_koe_kp_uv2", {uv2.koe_kp_reg}},
                   {"freqentrykoekpuv2", {uv2.koe_kp_reg}},
                   {"koe_kpm_uv2", {uv2.koe_kpm_reg}},
                   {"entrykoekpmuv2", {uv2.koe_kpm_reg}},
                   {"freq_koe_kpm_uv2", {uv2.koe_kpm_reg}},
                   {"freqentrykoekpmuv2", {uv2.koe_kpm_reg}},
                   {"max_consumption_lmin_uv2", {uv2.max_consumption_lmin_reg}},
                   {"entrymaxconsumptionlminuv2", {uv2.max_consumption_lmin_reg}},
                   {"freq_max_consumption_lmin_uv2", {uv2.max_consumption_lmin_reg}},
                   {"freqentrymaxconsumptionlminuv2", {uv2.max_consumption_lmin_reg}},
                   {"max_frequence_uv2", {uv2.max_frequence_reg}},
                   {"entrymaxfrequenceuv2", {uv2.max_frequence_reg}},
                   {"emergency_frequence_uv2", {uv2.emergency_frequence_reg}},
                   {"entryemergencyfrequenceuv2", {uv2.emergency_frequence_reg}},
                   {"test_mode_list", {test_mode_reg}},
                   {"entrytestmode", {test_mode_reg}},
                   {"f1", {f1_reg}},
                   {"f2", {f2_reg}},
                   {"entryf12", {f1_reg, f2_reg}},
                   {"range_work", {range_work_reg}},
                   {"connection_current", {connection_current_reg}},
                   {"entrycurrentexit", {range_work_reg, connection_current_reg}},
                   {"smoothing_constant", {smoothing_constant_reg}},
                   {"entrysmoothing_constant", {smoothing_constant_reg}},
                   {"high_limit", {high_limit_reg}},
                   {"entryentryhighlimit", {high_limit_reg}},
                   {"low_limit", {low_limit_reg}},
                   {"entrylow_limit", {low_limit_reg}},
                   {"high_limitkg", {high_limitkg_reg}},
                   {"entryhighlimitkg", {high_limitkg_reg}},
                   {"low_limitkg", {low_limitkg_reg}},
                   {"entrylowlimitkg", {low_limitkg_reg}},
                   {"high_limit_test", {high_limit_reg}},
                   {"entryhighlimittest", {high_limit_reg}},
                   {"low_limit_test", {low_limit_reg}},
                   {"entrylowlimittest", {low_limit_reg}},
                   {"consumption_test", {consumption_test_reg}},
                   {"entryconsumptiontest", {consumption_test_reg}},
                   {"active_level", {active_level_reg}},
                   {"entryactivelevel", {active_level_reg}},
                   {"address_connection", {address_connection_reg}},
                   {"entryaddressconnection", {address_connection_reg}},
                   {"rts", {rts_reg}},
                   {"entryrts", {rts_reg}},
                   {"rate_list", {rate_reg}},
                   {"entryrate", {rate_reg}},
                   {"delay", {delay_reg}},
                   {"entrydelay", {delay_reg}},
                   {"protocol_list", {protocol_reg}},
                   {"entryprotocol", {protocol_reg}},
                   {"short_adress", {short_adress_reg}},
                   {"writeshortadress", {short_adress_reg}},
                   {"current_formulation_list", {current_formulation_reg}},
                   {"writecurrentformulation", {current_formulation_reg}},
                   {"time_current", {time_current_reg}},
                   {"fix_current", {fix_current_reg}},
                   {"q_low", {q_low_reg}},
                   {"q_high", {q_high_reg}},
                   {"writeparams", {time_current_reg, fix_current_reg, q_low_reg, q_high_reg}},
                   {"test_mode_hart_list", {test_mode_hart_reg}},
                   {"writetestmode", {test_mode_hart_reg}},
                   {"test_consumption", {test_consumption_reg}},
                   {"clickwritetestconsumption", {test_consumption_reg}}});
}

QWidget* Tab2::create_flow_settings() {
    // Rows 0 to 10 of one grid: speed settings, a separator, cut-offs, a separator, then the user
    // flow range in a nested grid.
    auto* frame = make_frame(ui_text("Настройки измерения расхода"), this);
    QGridLayout* form = grid(frame);
    form->addWidget(bold_label(ui_text("Настройки быстродействия:"), frame), 0, 0, 1, 3);
    const_main_filter_list =
        make_list(QStringLiteral("const_main_filter_list"),
                  {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 0, frame);
    add_row(form, 1, const_main_filter_list, ui_text("Константа основного фильтра расхода"),
            nullptr);
    number_fast_filter_list =
        make_list(QStringLiteral("number_fast_filter_list"),
                  {"3", "5", "6", "3 + доп.", "5 + доп.", "6 + доп."}, 0, frame);
    add_row(form, 2, number_fast_filter_list, ui_text("Количество быстрых фильтров"), nullptr);
    // One button for both filter lists, spanning rows 1 and 2; the blank lines in its text make it
    // tall enough to fill both rows.
    form->addWidget(write_button(
                        QStringLiteral("entryfilter"), frame, [this] { entryfilter(); },
                        ui_text("\n\nЗапись\n\n")),
                    1, 2, 2, 1);
    // Item m − 1 reads "m мин", and entryqsr writes the index, so "1 мин" goes to the meter as 0.
    QStringList minutes;
    for (int m = 1; m <= 10; ++m) minutes << ui_text("%1 мин").arg(m);
    time_qsr_list = make_list(QStringLiteral("time_qsr_list"), minutes, 0, frame);
    add_row(form, 3, time_qsr_list, ui_text("Время усреднения для расчета Qср. польз."),
            write_button(QStringLiteral("entryqsr"), frame, [this] { entryqsr(); }));
    form->addWidget(make_separator(frame), 4, 0, 1, 3);

    form->addWidget(bold_label(ui_text("Отсечки по расходу\n(в %Qнаиб.):"), frame), 5, 0, 1, 3);
    descending = make_entry(QStringLiteral("descending"), QStringLiteral("0.0"), frame);
    add_row(form, 6, descending, ui_text("По убыванию"), nullptr);
    ascending = make_entry(QStringLiteral("ascending"), QStringLiteral("0.0"), frame);
    add_row(form, 7, ascending, ui_text("По нарастанию"), nullptr);
    // As with the filters, one button spanning rows 6 and 7 writes both cut-offs.
    form->addWidget(write_button(
                        QStringLiteral("entryascending"), frame, [this] { entryascending(); },
                        ui_text("\nЗапись\n")),
                    6, 2, 2, 1);
    form->addWidget(make_separator(frame), 8, 0, 1, 3);

    form->addWidget(bold_label(ui_text("Пользовательский \nдиапазон расхода:"), frame), 9, 0, 1, 3);
    // Columns 0–2 hold the per-cent fields, 3 their shared write button, 4–5 the m³/h fields, 6
    // theirs; each button spans both rows.
    auto* range = new QGridLayout;
    min_consumption = make_entry(QStringLiteral("min_consumption"), QStringLiteral("0.0"), frame);
    max_consumption = make_entry(QStringLiteral("max_consumption"), QStringLiteral("0.0"), frame);
    m3ch = make_entry(QStringLiteral("m3ch"), QStringLiteral("0.0"), frame);
    m3ch2 = make_entry(QStringLiteral("m3ch2"), QStringLiteral("0.0"), frame);
    // narrow enough to leave the peripheral settings beside them room for whole values
    for (QLineEdit* field : {min_consumption, max_consumption, m3ch, m3ch2})
        field->setMaximumWidth(
            field->fontMetrics().horizontalAdvance(QStringLiteral("00000.0000")));
    range->addWidget(label_for(min_consumption, ui_text("Мин. польз. расход"), frame), 0, 0);
    range->addWidget(min_consumption, 0, 1);
    range->addWidget(new QLabel(ui_text("%Qнаиб"), frame), 0, 2);
    range->addWidget(write_button(QStringLiteral("entryqmax"), frame, [this] { entryqmax(); }), 0,
                     3, 2, 1);
    range->addWidget(m3ch, 0, 4);
    range->addWidget(new QLabel(ui_text("м3/ч"), frame), 0, 5);
    range->addWidget(write_button(QStringLiteral("entrym3ch"), frame, [this] { entrym3ch(); }), 0,
                     6, 2, 1);
    range->addWidget(label_for(max_consumption, ui_text("Макс. польз. расход"), frame), 1, 0);
    range->addWidget(max_consumption, 1, 1);
    range->addWidget(new QLabel(ui_text("%Qнаиб"), frame), 1, 2);
    range->addWidget(m3ch2, 1, 4);
    range->addWidget(new QLabel(ui_text("м3/ч"), frame), 1, 5);
    // the m³/h fields carry the row's name and their unit for a screen reader
    m3ch->setAccessibleName(ui_text("Мин. польз. расход, м3/ч"));
    m3ch2->setAccessibleName(ui_text("Макс. польз. расход, м3/ч"));
    form->addLayout(range, 10, 0, 1, 3);
    return frame;
}

void Tab2::create_base_notebook_perifery_tab() {
    // Every tab starts as an empty holder with a vertical layout for the create_* functions to
    // fill.
    for (const char* title :
         {"УВ1", "УВ2", "Тест УВ", "Токовый выход", "Вход управл.", "Связь", "HART"}) {
        auto* holder = new QWidget(notebook_perifery);
        new QVBoxLayout(holder);
        // fromUtf8 because the titles are UTF-8 literals containing Cyrillic.
        notebook_perifery->addTab(holder, QString::fromUtf8(title));
    }
    // Filled directly, because the first addTab already made tab 0 current before the
    // currentChanged handler is connected, so that handler never ran for it.
    create_uv1();
    connect(notebook_perifery, &QTabWidget::currentChanged, this,
            [this](int index) { select_tab_notebook_perifery(index); });
}

void Tab2::select_tab_notebook_perifery(int index) {
    // Qt's index is 0-based, the cases 1-based; an index of -1, meaning no current tab, becomes 0
    // and matches no case, so nothing is built.
    switch (index + 1) {
        case 1:
            create_uv1();
            break;
        case 2:
            create_uv2();
            break;
        case 3:
            create_testuv();
            break;
        case 4:
            create_current_exit();
            break;
        case 5:
            create_enter_rule();
            break;
        case 6:
            create_connection();
            break;
        case 7:
            create_hart();
            break;
    }
}

void Tab2::readall() {
    sequence_total(56);  // both outputs of frequency type; other types read fewer
    // Lives until readall returns, spanning every read below.
    const BlockReads blocks(read_all_plan());
    // These reads do not end the sequence: a failed one leaves its own field as it was and the
    // next read still runs.
    show_read(serial_number, read_discrete32(serial_number_reg));
    show_read(number_object, read_discrete32(number_object_reg));
    show_read(diameter, read_16(diameter_reg));
    select_entry(const_main_filter_list, read_discrete(const_main_filter_reg));
    select_entry(number_fast_filter_list, read_discrete(number_fast_filter_reg));
    select_entry(time_qsr_list, read_discrete(time_qsr_reg));
    // The steps that compute with a read end the sequence where one fails: the
    // fields after it keep their texts and no sub-tab is rebuilt.
    if (!read_flow_settings()) return;
    // Short-circuit: when uv1's read fails, uv2 is not read at all.
    if (!read_uv(uv1) || !read_uv(uv2)) return;
    if (!read_testuv()) return;
    read_current_exit();
    read_enter_rule();
    read_connection();
    read_hart();
    // Rebuilt only after every read succeeded, so the output and current-output sub-tabs show
    // settings matching the newly read values.
    create_uv1();
    create_uv2();
    create_current_exit();
}

bool Tab2::read_flow_settings() {
    // The cut-offs and m³/h values return false on failure and end readall; the two per-cent
    // fields go through show_read and never do.
    if (!show_cut_off(descending, descending_reg)) return false;
    if (!show_cut_off(ascending, ascending_reg)) return false;
    show_read(min_consumption, read_entry(min_consumption_reg, format_float1));
    if (!show_m3h(m3ch, m3ch_reg)) return false;
    show_read(max_consumption, read_entry(max_consumption_reg, format_float1));
    return show_m3h(m3ch2, m3ch2_reg);
}

// The field overload of write_discrete_32, given the QLineEdit itself rather than a number.
void Tab2::entrynumberobject() { write_discrete_32(number_object, number_object_reg); }

void Tab2::entryfilter() {
    // List position is the value written: "3 + доп." is item 3, so 3 goes to
    // number_fast_filter_reg.
    write_discrete(const_main_filter_list->currentIndex(), const_main_filter_reg);
    write_discrete(number_fast_filter_list->currentIndex(), number_fast_filter_reg);
}

void Tab2::entryqsr() { write_discrete(time_qsr_list->currentIndex(), time_qsr_reg); }

void Tab2::entryascending() {
    // Descending is written first, then ascending, each through its own refusal marking.
    write_cut_off(descending, descending_reg);
    write_cut_off(ascending, ascending_reg);
}

void Tab2::entryqmax() {
    // Per-cent values are written as entries without conversion, unlike the m³/h pair in
    // entrym3ch.
    write_entry(min_consumption, min_consumption_reg);
    write_entry(max_consumption, max_consumption_reg);
}

void Tab2::entrym3ch() {
    // Both fields are converted to l/min before writing, minimum first.
    write_m3h(m3ch, m3ch_reg);
    write_m3h(m3ch2, m3ch2_reg);
}
