// The calibration page's groups for calibration against the reference: automatic
// calibration, filter constant, current and standard reference, initialization of
// the secondary computer, and the reference parameters.
#include <QGridLayout>
#include <QHBoxLayout>

#include "calibration.h"
#include "link/registers.h"
#include "link/ui_text.h"

using namespace calibration;

namespace {

// One reference parameter: field name, label, initial text, register and the format used when
// reading it.
struct ReferenceParam {
    const char* name;
    const char* label;
    const char* initial;
    int reg;
    ValueFormat format;
    int row, column;  // place in the frame's grid: label, then field
};

// R1 and R2 share columns 0 and 1, L1 and L2 share columns 2 and 3, and Кус takes columns 4 and 5
// in row 0. The initial texts have as many decimals as each read format.
const ReferenceParam reference_param_rows[5] = {
    {"R1", "R1, Ом", "0.0", R1_reg, format_float1, 0, 0},
    {"R2", "R2, Ом", "0.0", R2_reg, format_float1, 1, 0},
    {"L1", "L1, мГн", "0.0", L1_reg, format_float1, 0, 2},
    {"L2", "L2, мГн", "0.0", L2_reg, format_float1, 1, 2},
    {"kus", "Кус", "0.000", kus_reg, format_float3, 0, 4},
};

}  // namespace

QWidget* Tab6::create_reference() {
    auto* frame = make_frame(ui_text("Калибровка по опоре"), this);
    // The left and right halves sit side by side inside the frame's single grid cell. The trailing
    // stretch keeps them at the left.
    auto* halves = new QHBoxLayout;
    grid(frame)->addLayout(halves, 0, 0);

    auto* left = new QGridLayout;
    auto_callibration =
        make_list(QStringLiteral("auto_callibration_list"), auto_callibration_list(), 0, frame);
    left->addWidget(label_for(auto_callibration, ui_text("Автомат калибровки"), frame), 0, 0);
    left->addWidget(auto_callibration, 0, 1);
    left->addWidget(make_button(ui_text("Запись"), QStringLiteral("entryautocallibration"), frame,
                                [this] { entryautocallibration(); }),
                    0, 2);
    const_filter = make_list(QStringLiteral("const_filter_list"), const_filter_list(), 0, frame);
    left->addWidget(label_for(const_filter, ui_text("Константа фильтра"), frame), 1, 0);
    left->addWidget(const_filter, 1, 1);
    left->addWidget(make_button(ui_text("Запись"), QStringLiteral("entryconstfilter"), frame,
                                [this] { entryconstfilter(); }),
                    1, 2);
    halves->addLayout(left);
    halves->addSpacing(20);

    auto* right = new QGridLayout;
    // The current reference is a display only. It is read from an input register and has no write.
    current_stage = make_display(QStringLiteral("current_stage"), QStringLiteral("0"), frame);
    right->addWidget(label_for(current_stage, ui_text("Текущая опора"), frame), 0, 0);
    right->addWidget(current_stage, 0, 1);
    reference_stage = make_entry(QStringLiteral("reference_stage"), QStringLiteral("0"), frame);
    right->addWidget(label_for(reference_stage, ui_text("Эталонная опора"), frame), 1, 0);
    right->addWidget(reference_stage, 1, 1);
    right->addWidget(make_button(ui_text("Запись"), QStringLiteral("entryreferencestage"), frame,
                                 [this] { entryreferencestage(); }),
                     1, 2);
    right->addWidget(
        make_button(ui_text("Сохранить эталонную опору"), QStringLiteral("entrysavereferencestage"),
                    frame, [this] { entrysavereferencestage(); }),
        2, 0, 1, 3);
    halves->addLayout(right);
    halves->addStretch(1);
    return frame;
}

QWidget* Tab6::create_init_vv() {
    auto* frame = make_frame(ui_text("Инициализация вторичного вычислителя"), this);
    init_vv = make_list(QStringLiteral("init_vv_list"), init_vv_list(), 0, frame);
    grid(frame)->addWidget(label_for(init_vv, ui_text("Инициализация ВВ"), frame), 0, 0);
    grid(frame)->addWidget(init_vv, 0, 1);
    grid(frame)->addWidget(make_button(ui_text("Запись"), QStringLiteral("entryinitvv"), frame,
                                       [this] { entryinitvv(); }),
                           0, 2);
    grid(frame)->setColumnStretch(3, 1);
    return frame;
}

QWidget* Tab6::create_reference_params() {
    auto* frame = make_frame(ui_text("Эталонные параметры"), this);
    QGridLayout* form = grid(frame);
    for (size_t i = 0; i < reference_params.size(); ++i) {
        const ReferenceParam& p = reference_param_rows[i];
        auto* field = make_entry(p.name, p.initial, frame);
        field->setMaximumWidth(90);
        reference_params[i] = field;
        register_tip(field, {p.reg});
        form->addWidget(label_for(field, p.label, frame), p.row, p.column);
        form->addWidget(field, p.row, p.column + 1);
    }
    // Column 6 holds the read and write buttons for all five parameters, and column 7 absorbs
    // spare width.
    form->addWidget(make_button(ui_text("Прочитать"), QStringLiteral("entryreferenceparamsread"),
                                frame, [this] { entryreferenceparamsread(); }),
                    0, 6);
    form->addWidget(make_button(ui_text("Записать"), QStringLiteral("entryreferenceparamswrite"),
                                frame, [this] { entryreferenceparamswrite(); }),
                    1, 6);
    form->setColumnStretch(7, 1);
    return frame;
}

// Section B of the read-all pass: the two references are shown as whole numbers, so
// a reference that gives no number stops the pass.
void Tab6::read_reference() {
    // The automatic-calibration list is read and written as a discrete value. The filter list uses
    // the 16-bit read and write.
    select_entry(auto_callibration, read_discrete(auto_callibration_reg));
    select_entry(const_filter, read_16(const_filter_reg));
    // Both references are read with two decimals, then shown as whole numbers. A value that gives
    // no whole-number text stops the pass.
    current_stage->setText(
        value_or_stop(whole_reference_text(read_entry_input(current_stage_reg, format_float2))));
    reference_stage->setText(
        value_or_stop(whole_reference_text(read_entry(reference_stage_reg, format_float2))));
    select_entry(init_vv, read_discrete(init_vv_reg));
    // The reference parameters close section B, using the same reader as the separate read button.
    read_reference_params();
}

void Tab6::read_reference_params() {
    for (size_t i = 0; i < reference_params.size(); ++i)
        show_read(reference_params[i],
                  read_entry(reference_param_rows[i].reg, reference_param_rows[i].format));
}

void Tab6::entryautocallibration() {
    write_discrete(auto_callibration->currentIndex(), auto_callibration_reg);
}

// The list index is the value written, so the list order must follow the register's values.
void Tab6::entryconstfilter() { write_discrete_16(const_filter->currentIndex(), const_filter_reg); }

void Tab6::entryreferencestage() { write_entry(reference_stage, reference_stage_reg); }

// Saving the reference is a write of 1. The reference value itself goes through
// entryreferencestage.
void Tab6::entrysavereferencestage() { write_discrete(1, save_reference_stage_reg); }

void Tab6::entryinitvv() { write_discrete(init_vv->currentIndex(), init_vv_reg); }

void Tab6::entryreferenceparamsread() {
    // A read outside the read-all pass sets up its own block plan first. blocks lives until the
    // five reads are done.
    const BlockReads blocks(reference_params_plan());
    read_reference_params();
}

void Tab6::entryreferenceparamswrite() {
    // Writes go in table order, R1, R2, L1, L2, Кус, the same registers listed under the write
    // button's tip.
    for (size_t i = 0; i < reference_params.size(); ++i)
        write_entry(reference_params[i], reference_param_rows[i].reg);
}
