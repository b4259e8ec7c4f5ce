// The calibration page's right-hand column: current-output calibration, its binding
// and the test flow; the operating time and the accumulated volumes.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "calibration.h"
#include "link/registers.h"
#include "link/ui_text.h"
#include "link/values.h"
#include "meter/measure_cycle.h"

using namespace calibration;

namespace {

// One measured-current row: field name, label text and register. The table order is the order of
// measured_currents: 0, 4, 5 and 20 mA.
struct MeasuredCurrent {
    const char* name;
    const char* label;
    int reg;
};

const MeasuredCurrent measured_current_rows[4] = {
    {"current0", "Ток 0 мА", current0_reg},
    {"current4", "Ток 4 мА", current4_reg},
    {"current5", "Ток 5 мАм", current5_reg},
    {"current20", "Ток 20 мА", current20_reg},
};

}  // namespace

QWidget* Tab6::create_current_output() {
    auto* frame = make_frame(ui_text("Калибровка токового выхода"), this);
    // The frame grid holds the calibration point and the measured currents in row 0, the
    // output-exit row across both columns in row 1, and the binding and test flow in row 2.
    QGridLayout* form = grid(frame);

    // Choice values 0 to 3 are the same range that read_current_and_integral allows through take.
    callibration_current = new RadioChoice(this);
    auto* point = make_choice_frame(
        ui_text("Калибр. ток."), callibration_current, QStringLiteral("callibration_current"),
        {{0, ui_text("0 мА")}, {1, ui_text("4 мА")}, {2, ui_text("5 мА")}, {3, ui_text("20 мА")}},
        frame);
    grid(point)->addWidget(
        make_button(ui_text("Запись"), QStringLiteral("entrycallibrationcurrent"), point,
                    [this] { entrycallibrationcurrent(); }),
        4, 0);
    form->addWidget(point, 0, 0, Qt::AlignTop);

    auto* measured = make_frame(ui_text("Измеренные токи"), frame);
    // Each measured current gets its own register tip. Label and field share grid row i, and the
    // write button goes in row 4, under all four.
    for (size_t i = 0; i < measured_currents.size(); ++i) {
        const MeasuredCurrent& c = measured_current_rows[i];
        auto* field = make_entry(c.name, QStringLiteral("0"), measured);
        field->setMaximumWidth(100);
        measured_currents[i] = field;
        register_tip(field, {c.reg});
        grid(measured)->addWidget(label_for(field, c.label, measured), int(i), 0);
        grid(measured)->addWidget(field, int(i), 1);
    }
    grid(measured)->addWidget(make_button(ui_text("Запись"), QStringLiteral("entrymeasurecurrent"),
                                          measured, [this] { entrymeasurecurrent(); }),
                              4, 0, 1, 2, Qt::AlignHCenter);
    form->addWidget(measured, 0, 1, Qt::AlignTop);

    auto* exit_row = new QHBoxLayout;
    callibration_current_exit = make_list(QStringLiteral("callibration_current_exit_list"),
                                          callibration_current_exit_list(), 0, frame);
    exit_row->addWidget(
        label_for(callibration_current_exit, ui_text("Калибровка ток. вых."), frame));
    exit_row->addWidget(callibration_current_exit);
    exit_row->addWidget(make_button(ui_text("Запись"),
                                    QStringLiteral("entrycallibrationcurrentexit"), frame,
                                    [this] { entrycallibrationcurrentexit(); }));
    exit_row->addStretch(1);
    form->addLayout(exit_row, 1, 0, 1, 2);

    // Choice values 0 to 2 are the same range allowed when the binding is read back.
    callibration_connect = new RadioChoice(this);
    auto* binding = make_choice_frame(
        ui_text("Связь"), callibration_connect, QStringLiteral("callibration_connect"),
        {{0, ui_text("Нет")}, {1, ui_text("Расход")}, {2, ui_text("Тест")}}, frame);
    form->addWidget(binding, 2, 0, Qt::AlignTop);

    auto* test = new QGridLayout;
    test_consumption = make_entry(QStringLiteral("test_consumption"), QStringLiteral("0.0"), frame);
    test_consumption->setMaximumWidth(100);
    test->addWidget(label_for(test_consumption, ui_text("Тестовый расход:"), frame), 0, 0, 1, 2);
    test->addWidget(test_consumption, 1, 0);
    test->addWidget(new QLabel(ui_text("(л/мин)"), frame), 1, 1);
    test->addWidget(make_button(ui_text("Запись"), QStringLiteral("entrytestconsumption"), frame,
                                [this] { entrytestconsumption(); }),
                    2, 0);
    // The stretch in row 3 keeps the label, field and button packed at the top beside the binding
    // choices.
    test->setRowStretch(3, 1);
    form->addLayout(test, 2, 1);
    return frame;
}

QWidget* Tab6::create_integral() {
    auto* frame = make_frame(ui_text("Установка интегральных данных"), this);
    QGridLayout* form = grid(frame);
    time_work = make_entry(QStringLiteral("time_work"), QStringLiteral("0.00"), frame);
    form->addWidget(label_for(time_work, ui_text("Время наработки, ч"), frame), 0, 0);
    form->addWidget(time_work, 0, 1);
    form->addWidget(make_button(ui_text("Запись"), QStringLiteral("entrytimework"), frame,
                                [this] { entrytimework(); }),
                    0, 2);
    form->addWidget(bold_label(ui_text("Накопленные объемы:"), frame), 1, 0, 1, 3);
    // The volumes are displays, not entries. Only the read pass fills them, and only the reset
    // button acts on them.
    total_volume = make_display(QStringLiteral("total_volume"), QStringLiteral("0.00000"), frame);
    right_volume = make_display(QStringLiteral("right_volume"), QStringLiteral("0.00000"), frame);
    return_volume = make_display(QStringLiteral("return_volume"), QStringLiteral("0.00000"), frame);
    form->addWidget(label_for(total_volume, ui_text("Суммарный объем, м3"), frame), 2, 0);
    form->addWidget(total_volume, 2, 1);
    form->addWidget(label_for(right_volume, ui_text("Прямой объем, м3"), frame), 3, 0);
    form->addWidget(right_volume, 3, 1);
    form->addWidget(label_for(return_volume, ui_text("Обратный объем, м3"), frame), 4, 0);
    form->addWidget(return_volume, 4, 1);
    form->addWidget(make_button(ui_text("Обнулить объемы"), QStringLiteral("entryresetvolumes"),
                                frame, [this] { entryresetvolumes(); }),
                    5, 0);
    return frame;
}

// Section C of the read-all pass: the operating time and the volumes are computed
// with, so a failed read of any of them stops the pass.
void Tab6::read_current_and_integral() {
    // A value outside 0 to 3 is handed to take along with its range.
    callibration_current->take(read_16(callibration_current_reg), 0, 3);
    for (size_t i = 0; i < measured_currents.size(); ++i)
        show_read(measured_currents[i], read_entry(measured_current_rows[i].reg, format_float4));
    select_entry(callibration_current_exit, read_discrete(callibration_current_exit_reg));
    callibration_connect->take(read_16(callibration_connect_reg), 0, 2);
    show_read(test_consumption, read_entry(test_consumption_reg, format_float1));
    // The operating time is read as a 32-bit count and shown as hours text. A failed read stops
    // the pass.
    time_work->setText(measure::hours_text(value_or_stop(read_discrete32(time_work_reg))));

    // A volume is built from two registers: the whole part as text from a 32-bit input register,
    // and the fractional part as five-decimal text. split_total joins them, and a result that is
    // no number stops the pass.
    auto volume = [](int integer_reg, int fraction_reg) {
        const QString integer = read_discrete32_input(integer_reg).text();
        const QString fraction = read_entry_input(fraction_reg, format_float5);
        return value_or_stop(measure::split_total(integer, fraction));
    };
    const double forward = volume(right_int_reg, right_float_reg);
    const double reverse = volume(return_int_reg, return_float_reg);
    // The total is forward minus reverse. With forward 12.5 and reverse 2.25, the displays show
    // 10.2500, 12.5000 and 2.2500.
    total_volume->setText(fixed_text(forward - reverse, 4));
    right_volume->setText(fixed_text(forward, 4));
    return_volume->setText(fixed_text(reverse, 4));
}

void Tab6::entrycallibrationcurrent() {
    write_discrete_16(callibration_current->value(), callibration_current_reg);
}

void Tab6::entrymeasurecurrent() {
    for (size_t i = 0; i < measured_currents.size(); ++i)
        write_entry(measured_currents[i], measured_current_rows[i].reg);
}

void Tab6::entrycallibrationcurrentexit() {
    write_discrete(callibration_current_exit->currentIndex(), callibration_current_exit_reg);
}

void Tab6::entrytestconsumption() {
    // The binding is written before the flow value. If the flow text is refused, the binding has
    // already been written.
    write_discrete_16(callibration_connect->value(), callibration_connect_reg);
    write_entry(test_consumption, test_consumption_reg);
}

void Tab6::entrytimework() {
    marking_refusal(time_work,
                    [this] {
                        const QString hours = time_work->text();
                        // operating_seconds turns the typed hours into register seconds.
                        // parse_number only serves to tell a huge finite number from text that is
                        // no number.
                        auto seconds = operating_seconds(hours);
                        auto number = parse_number(hours);
                        // a number too large to scale is far out of the register's range
                        if (!seconds && number && std::isfinite(*number))
                            seconds = *number < 0 ? std::numeric_limits<long long>::min()
                                                  : std::numeric_limits<long long>::max();
                        // Text that is no number, or is infinite or NaN, is refused here with the
                        // typed text.
                        if (!seconds) throw ValueRefused("operating time " + hours.toStdString());
                        write_signed_32(*seconds, time_work_reg);
                    },
                    {3600, 2});
}

void Tab6::entryresetvolumes() {
    // The reset is only a write of 1 to the reset register, and only after the user confirms.
    if (confirmed(this, ui_text("Обнулить объемы ?"))) write_discrete(1, reset_volumes_reg);
}
