/*
 * Builds a settings tab for one meter and the handlers behind its buttons. The constructor lays
 * out four framed groups: conductivity check, interference compensation, mass calculation and
 * access. Each field is paired with a button whose handler writes that field's register. readall
 * fills every field from the meter in a fixed order while a BlockReads built from read_all_plan is
 * alive. It stops early on a resistance read that gives no number (unless editing_file) or on a
 * failed password read. register_tips is handed the object names of fields and buttons with the
 * registers each touches.
 */
#include "add_params.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "link/registers.h"
#include "link/ui_text.h"
#include "link/values.h"

namespace {

// Index 0 is off and 1 is on, so the currentIndex written by the compensation and mass handlers is
// 0 for off and 1 for on.
QStringList on_off() { return QStringList{ui_text("Выкл"), ui_text("Вкл")}; }
// The check is switched on by 0, so this list runs the other way round.
QStringList measurement_on_off() { return QStringList{ui_text("Вкл"), ui_text("Выкл")}; }

// A resistance the meter gives in ohms, shown in kilohms. A read that gives no
// number leaves the field as it was and answers false.
bool show_kohm(QLineEdit* field, int reference) {
    // Read with three decimals, then divided by 1000: a meter value of 2500 ohms shows as 2.500.
    auto ohms = parse_number(read_entry_input(reference, format_float3));
    if (!ohms) return false;
    field->setText(fixed_text(*ohms / 1000, 3));
    return true;
}

// A label, a field and, if given, its button on one row of `form`.
void add_row(QGridLayout* form, int row, QWidget* field, const QString& text, QWidget* button) {
    // Column 0 takes the label, 1 the field and 2 the button; the two-row buttons elsewhere are
    // placed in column 2 as well.
    form->addWidget(label_for(field, text, field->parentWidget()), row, 0);
    form->addWidget(field, row, 1);
    if (button) form->addWidget(button, row, 2);
}

}  // namespace

// Every widget is created here, before any read; readall only fills them.
Tab3::Tab3(QWidget* parent) : QFrame(parent) { create_cont(); }

void Tab3::create_cont() {
    // The read-all button sits above the conductivity group on the left. The other three groups
    // stack in the right column, pushed up by the stretch. Row 2 and column 2 are stretched so
    // everything stays at the top left as the tab grows.
    auto* page = new QGridLayout(this);
    page->addWidget(make_button(ui_text("Прочитать всё"), QStringLiteral("readall"), this,
                                [this] { readall(); }),
                    0, 0, Qt::AlignLeft);
    page->addWidget(create_conductivity(), 1, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addWidget(create_compensation());
    right->addWidget(create_weight());
    right->addWidget(create_access());
    right->addStretch(1);
    page->addLayout(right, 1, 1);
    page->setRowStretch(2, 1);
    page->setColumnStretch(2, 1);
    // Buttons that write two registers, entryascending and entryconductivity, list both, so each
    // name covers every register its handler touches.
    register_tips(this, {{"const_filter_list", {const_filter_reg}},
                         {"entrynumberobject", {const_filter_reg}},
                         {"entryresist", {start_calibration_reg}},
                         {"empty_pipe", {empty_pipe_reg}},
                         {"ascending", {ascending_reg}},
                         {"entryascending", {empty_pipe_reg, ascending_reg}},
                         {"ns_empty_pipe", {ns_empty_pipe_reg}},
                         {"conductivity", {conductivity_reg}},
                         {"entryconductivity", {ns_empty_pipe_reg, conductivity_reg}},
                         {"enabled_empty_pipe", {enabled_empty_pipe_reg}},
                         {"entryemptypipe", {enabled_empty_pipe_reg}},
                         {"enabling_measurement_list", {enabling_measurement_reg}},
                         {"entryenablingmeasurement", {enabling_measurement_reg}},
                         {"algoritm_compensation_list", {algoritm_compensation_reg}},
                         {"entryalgoritmcompensation", {algoritm_compensation_reg}},
                         {"calculation_weight_list", {calculation_weight_reg}},
                         {"entrycalculationweight", {calculation_weight_reg}},
                         {"density", {density_reg}},
                         {"entrydensity", {density_reg}},
                         {"password_permissin", {password_permissin_reg}},
                         {"entrypasswordpermissin", {password_permissin_reg}},
                         {"enabled_password", {enabled_password_reg}},
                         {"entrypassword", {enabled_password_reg}}});
}

// Rows 0 to 9 of one grid; each button spanning two rows writes both fields beside it.
QWidget* Tab3::create_conductivity() {
    auto* frame = make_frame(ui_text("Настройки промера проводимости"), this);
    QGridLayout* form = grid(frame);
    // The index of the selected item equals its value, which is what entrynumberobject writes.
    const QStringList constants = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    const_filter_list = make_list(QStringLiteral("const_filter_list"), constants, 0, frame);
    add_row(form, 0, const_filter_list, ui_text("Константа фильтра"),
            make_button(ui_text("Запись"), QStringLiteral("entrynumberobject"), frame,
                        [this] { entrynumberobject(); }));

    // The two resistances are display-only; their shared button spans rows 1 and 2 and only starts
    // calibration.
    current_resist = make_display(QStringLiteral("current_resist"), QStringLiteral("0.000"), frame);
    reference_resist =
        make_display(QStringLiteral("reference_resist"), QStringLiteral("0.000"), frame);
    add_row(form, 1, current_resist, ui_text("Текущ. сопротивление, кОм"), nullptr);
    add_row(form, 2, reference_resist, ui_text("Этал. сопротивление, кОм"), nullptr);
    form->addWidget(make_button(ui_text("Старт калибровки"), QStringLiteral("entryresist"), frame,
                                [this] { entryresist(); }),
                    1, 2, 2, 1);

    form->addWidget(bold_label(ui_text("Пороги установления НС:"), frame), 3, 0, 1, 3);
    empty_pipe = make_entry(QStringLiteral("empty_pipe"), QStringLiteral("0"), frame);
    ascending = make_entry(QStringLiteral("ascending"), QStringLiteral("0"), frame);
    add_row(form, 4, empty_pipe, ui_text("Пустая труба, % Rэт."), nullptr);
    add_row(form, 5, ascending, ui_text("Проводимость вне диап., % Rэт."), nullptr);
    // The line breaks in the text make the button tall enough for the two rows it spans; the other
    // two-row buttons do the same.
    form->addWidget(make_button(ui_text("\nЗапись\n"), QStringLiteral("entryascending"), frame,
                                [this] { entryascending(); }),
                    4, 2, 2, 1);

    form->addWidget(bold_label(ui_text("Время реакции, с"), frame), 6, 0, 1, 3);
    ns_empty_pipe = make_entry(QStringLiteral("ns_empty_pipe"), QStringLiteral("0"), frame);
    conductivity = make_entry(QStringLiteral("conductivity"), QStringLiteral("0"), frame);
    add_row(form, 7, ns_empty_pipe, ui_text("НС \"Пустая труба\""), nullptr);
    add_row(form, 8, conductivity, ui_text("НС \"Проводимость вне диапазона\""), nullptr);
    form->addWidget(make_button(ui_text("\nЗапись\n"), QStringLiteral("entryconductivity"), frame,
                                [this] { entryconductivity(); }),
                    7, 2, 2, 1);

    // Options 0 and 1 of the reaction choice are written as the register value.
    enabled_empty_pipe = new RadioChoice(this);
    auto* reaction = make_choice_frame(
        ui_text("Реакция на НС Пустая труба"), enabled_empty_pipe,
        QStringLiteral("enabled_empty_pipe"),
        {{0, ui_text("Не обнулять расход")}, {1, ui_text("Обнулять расход")}}, frame);
    grid(reaction)->addWidget(make_button(ui_text("\nЗапись\n"), QStringLiteral("entryemptypipe"),
                                          reaction, [this] { entryemptypipe(); }),
                              0, 1, 2, 1);

    auto* enabling = make_frame(ui_text("Включение промера"), frame);
    // Uses the reversed list, so index 0 is on; the handler writes the index itself.
    enabling_measurement_list =
        make_list(QStringLiteral("enabling_measurement_list"), measurement_on_off(), 0, enabling);
    enabling_measurement_list->setAccessibleName(ui_text("Включение промера"));
    grid(enabling)->addWidget(enabling_measurement_list, 0, 0);
    grid(enabling)->addWidget(
        make_button(ui_text("Запись"), QStringLiteral("entryenablingmeasurement"), enabling,
                    [this] { entryenablingmeasurement(); }),
        0, 1);

    // Reaction and enabling sit side by side in row 9, across all three columns.
    auto* lower = new QHBoxLayout;
    lower->addWidget(reaction);
    lower->addWidget(enabling, 0, Qt::AlignTop);
    form->addLayout(lower, 9, 0, 1, 3);
    return frame;
}

QWidget* Tab3::create_compensation() {
    auto* frame = make_frame(ui_text("Компенсация поляризационной помехи"), this);
    algoritm_compensation_list =
        make_list(QStringLiteral("algoritm_compensation_list"), on_off(), 0, frame);
    add_row(grid(frame), 0, algoritm_compensation_list, ui_text("Алгоритм компенсации"),
            make_button(ui_text("Запись"), QStringLiteral("entryalgoritmcompensation"), frame,
                        [this] { entryalgoritmcompensation(); }));
    return frame;
}

QWidget* Tab3::create_weight() {
    auto* frame = make_frame(ui_text("Вычисление массы и массового расхода"), this);
    calculation_weight_list =
        make_list(QStringLiteral("calculation_weight_list"), on_off(), 0, frame);
    add_row(grid(frame), 0, calculation_weight_list, ui_text("Расчет массы"),
            make_button(ui_text("Запись"), QStringLiteral("entrycalculationweight"), frame,
                        [this] { entrycalculationweight(); }));
    // Shows 1000.0 until the field is read or edited.
    density = make_entry(QStringLiteral("density"), QStringLiteral("1000.0"), frame);
    add_row(grid(frame), 1, density, ui_text("Плотность вещества, кг/м3"),
            make_button(ui_text("Запись"), QStringLiteral("entrydensity"), frame,
                        [this] { entrydensity(); }));
    return frame;
}

QWidget* Tab3::create_access() {
    auto* frame = make_frame(ui_text("Доступ к настройкам"), this);
    QGridLayout* form = grid(frame);
    // Masked so the password is not read off the screen over the engineer's shoulder.
    password_permissin =
        make_entry(QStringLiteral("password_permissin"), QStringLiteral("0"), frame);
    // The show_password check below switches between masked and plain echo; it touches no
    // register.
    password_permissin->setEchoMode(QLineEdit::Password);
    add_row(form, 0, password_permissin, ui_text("Пароль доступа (0..999)"),
            make_button(ui_text("Запись"), QStringLiteral("entrypasswordpermissin"), frame,
                        [this] { entrypasswordpermissin(); }));
    show_password = new QCheckBox(ui_text("Показать"), frame);
    show_password->setObjectName(QStringLiteral("show_password"));
    show_password->setAccessibleName(ui_text("Показать пароль"));
    connect(show_password, &QCheckBox::toggled, this, [this](bool shown) {
        password_permissin->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    form->addWidget(show_password, 0, 3);

    // Option 0 does not ask for the password and option 1 asks; the chosen one is written as the
    // register value.
    enabled_password = new RadioChoice(this);
    auto* asking =
        make_choice_frame(ui_text("Пароль"), enabled_password, QStringLiteral("enabled_password"),
                          {{0, ui_text("Не спрашивать")}, {1, ui_text("Спрашивать")}}, frame);
    grid(asking)->addWidget(make_button(ui_text("\nЗапись\n"), QStringLiteral("entrypassword"),
                                        asking, [this] { entrypassword(); }),
                            0, 1, 2, 1);
    // Spans four columns so it reaches under the show_password check in column 3.
    form->addWidget(asking, 1, 0, 1, 4);
    return frame;
}

const BlockPlan& Tab3::read_all_plan() {
    // Built once. Each entry pairs a register with how many registers it occupies: two for the
    // resistances and the density, one for the rest. Its 14 entries follow the 14 reads of readall
    // in the same order.
    static const BlockPlan plan = {{const_filter_reg, 1},
                                   {current_resist_reg, 2},
                                   {reference_resist_reg, 2},
                                   {empty_pipe_reg, 1},
                                   {ascending_reg, 1},
                                   {ns_empty_pipe_reg, 1},
                                   {conductivity_reg, 1},
                                   {enabled_empty_pipe_reg, 1},
                                   {enabling_measurement_reg, 1},
                                   {algoritm_compensation_reg, 1},
                                   {calculation_weight_reg, 1},
                                   {density_reg, 2},
                                   {password_permissin_reg, 1},
                                   {enabled_password_reg, 1}};
    return plan;
}

void Tab3::readall() {
    // 14 is the number of reads below.
    sequence_total(14);
    // Kept alive for the whole method, so every read below runs while it exists.
    const BlockReads blocks(read_all_plan());
    select_entry(const_filter_list, read_discrete(const_filter_reg));
    // a resistance or password that gives no number ends the reading there; a file holds
    // no measured resistance
    if (!show_kohm(current_resist, current_resist_reg) && !editing_file()) return;
    if (!show_kohm(reference_resist, reference_resist_reg) && !editing_file()) return;
    show_read(empty_pipe, read_16(empty_pipe_reg));
    show_read(ascending, read_16(ascending_reg));
    show_read(ns_empty_pipe, read_discrete(ns_empty_pipe_reg));
    show_read(conductivity, read_discrete(conductivity_reg));
    enabled_empty_pipe->take(read_discrete(enabled_empty_pipe_reg), 0, 1);
    select_entry(enabling_measurement_list, read_discrete(enabling_measurement_reg));
    select_entry(algoritm_compensation_list, read_discrete(algoritm_compensation_reg));
    select_entry(calculation_weight_list, read_discrete(calculation_weight_reg));
    // The density is shown with one decimal.
    show_read(density, read_entry(density_reg, format_float1));
    // A failed password read returns before the password-asking choice is read, so that choice is
    // left as it was.
    IntRead password = read_16(password_permissin_reg);
    if (!password.ok()) return;
    // The field allows 0..999, so a larger value keeps its last three digits: 1234 shows as 234.
    password_permissin->setText(QString::number(*password.value % 1000));
    enabled_password->take(read_discrete(enabled_password_reg), 0, 1);
}

void Tab3::entrynumberobject() {
    write_discrete(const_filter_list->currentIndex(), const_filter_reg);
}

// Starts calibration by writing 1; nothing is read back here.
void Tab3::entryresist() { write_discrete(1, start_calibration_reg); }

void Tab3::entryascending() {
    // Two separate writes, empty pipe first; each field holds a percentage of the reference
    // resistance.
    write_discrete_16(empty_pipe, empty_pipe_reg);
    write_discrete_16(ascending, ascending_reg);
}

void Tab3::entryconductivity() {
    // Two separate writes of the reaction times in seconds, empty pipe first.
    write_discrete_16(ns_empty_pipe, ns_empty_pipe_reg);
    write_discrete_16(conductivity, conductivity_reg);
}

void Tab3::entryemptypipe() {
    // Writes the chosen option, 0 or 1.
    write_discrete_16(enabled_empty_pipe->value(), enabled_empty_pipe_reg);
}

void Tab3::entryenablingmeasurement() {
    write_discrete(enabling_measurement_list->currentIndex(), enabling_measurement_reg);
}

void Tab3::entryalgoritmcompensation() {
    write_discrete(algoritm_compensation_list->currentIndex(), algoritm_compensation_reg);
}

void Tab3::entrycalculationweight() {
    write_discrete(calculation_weight_list->currentIndex(), calculation_weight_reg);
}

// The text of the density field goes through write_entry; the plan reads this register as two
// registers.
void Tab3::entrydensity() { write_entry(density, density_reg); }

void Tab3::entrypasswordpermissin() {
    // Writes the field as entered, while readall shows the value modulo 1000.
    write_discrete_16(password_permissin, password_permissin_reg);
}

void Tab3::entrypassword() { write_discrete(enabled_password->value(), enabled_password_reg); }
