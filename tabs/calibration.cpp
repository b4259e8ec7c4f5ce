// The calibration page as a whole, its read-all pass, and the identity and
// calibration-coefficient groups.
#include "calibration.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "link/registers.h"
#include "link/ui_text.h"
#include "link/values.h"

using namespace calibration;

namespace {

// The three tables run in parallel and must keep the order of coefficient_regs. Entry at = 4 *
// range + k, where range 0, 1 and 2 are small, medium and large flow, and k runs over the "+" gain
// and offset, then the "-" pair. For example, at 6 is "K1minusaverage", labelled "K1-". The names
// become the fields' names through make_entry.
const char* const coefficient_names[12] = {"KOplussmall",    "POplussmall",    "KOminussmall",
                                           "POminussmall",   "K1plusaverage",  "P1plusaverage",
                                           "K1minusaverage", "P1minusaverage", "K2plusbig",
                                           "P2plusbig",      "K2minusbig",     "P2minusbig"};
const char* const coefficient_labels[12] = {"K0+", "P0+", "K0-", "P0-", "K1+", "P1+",
                                            "K1-", "P1-", "K2+", "P2+", "K2-", "P2-"};
// Text each coefficient field shows before any read.
const char* const coefficient_defaults[12] = {"1.000000", "0.000000", "1.000000",  "0.00000",
                                              "1.000000", "0.000000", "1.0000000", "0.000000",
                                              "1.000000", "0.000000", "1.000000",  "0.000000"};

// A typed boundary's register value, refused as a text that is no number or as a
// number beyond the register.
long long boundary_or_refused(const QString& percent) {
    // A value that converts goes straight out. Only the refusals below need telling apart.
    if (auto value = boundary_value(percent)) return *value;
    const std::string typed = "range boundary " + percent.toStdString();
    // The text scales by 100 to a whole number but still gave no register value, so it lies
    // outside the register. The refusal therefore carries the 0 to 0xFFFF bounds. Text that is no
    // number at all falls through to the plain refusal.
    if (scaled_whole(percent, 100)) throw ValueRefused(typed, 0, 0xFFFF, true);
    throw ValueRefused(typed);
}

}  // namespace

// Building the whole page happens once here. Reads and writes only start from the buttons.
Tab6::Tab6(QWidget* parent) : QFrame(parent) { create_cont(); }

void Tab6::create_cont() {
    // The page grid has the read-all button in row 0, and below it two columns of groups, left and
    // right.
    auto* page = new QGridLayout(this);
    page->addWidget(make_button(ui_text("Прочитать всё"), QStringLiteral("readallcallibration"),
                                this, [this] { readallcallibration(); }),
                    0, 0, Qt::AlignLeft);
    auto* left = new QVBoxLayout;
    left->addWidget(create_header());
    left->addWidget(create_coefficients());
    left->addWidget(create_reference());
    left->addWidget(create_init_vv());
    left->addWidget(create_reference_params());
    left->addStretch(1);
    page->addLayout(left, 1, 0);
    auto* right = new QVBoxLayout;
    right->addWidget(create_current_output());
    right->addWidget(create_integral());
    right->addStretch(1);
    page->addLayout(right, 1, 1);
    // The empty third column takes all spare width, so both group columns keep their natural size
    // at the left.
    page->setColumnStretch(2, 1);
    const auto& c = coefficient_regs;
    const auto& b = callibration_ranges_regs;
    // Tip keys are the names given to fields and buttons at creation, so renaming a widget means
    // renaming its key here. A button lists every register its handler writes:
    // entrydiametercallibration covers all six boundary registers, and entrytestconsumption covers
    // both the binding and the test flow.
    register_tips(
        this, {{"serial_number_callibration", {serial_number_callibration_reg}},
               {"entryserialnumbercallibration", {serial_number_callibration_reg}},
               {"diameter_callibration_list", {diameter_callibration_reg}},
               {"entrydiameter", {diameter_callibration_reg}},
               {"entrydiametercallibration", {b[0], b[1], b[2], b[3], b[4], b[5]}},
               {"entryk0", {c[0], c[1], c[2], c[3]}},
               {"entryk1", {c[4], c[5], c[6], c[7]}},
               {"entryk2", {c[8], c[9], c[10], c[11]}},
               {"auto_callibration_list", {auto_callibration_reg}},
               {"entryautocallibration", {auto_callibration_reg}},
               {"const_filter_list", {const_filter_reg}},
               {"entryconstfilter", {const_filter_reg}},
               {"reference_stage", {reference_stage_reg}},
               {"entryreferencestage", {reference_stage_reg}},
               {"entrysavereferencestage", {save_reference_stage_reg}},
               {"init_vv_list", {init_vv_reg}},
               {"entryinitvv", {init_vv_reg}},
               {"entryreferenceparamswrite", {R1_reg, R2_reg, L1_reg, L2_reg, kus_reg}},
               {"callibration_current", {callibration_current_reg}},
               {"entrycallibrationcurrent", {callibration_current_reg}},
               {"entrymeasurecurrent", {current0_reg, current4_reg, current5_reg, current20_reg}},
               {"callibration_current_exit_list", {callibration_current_exit_reg}},
               {"entrycallibrationcurrentexit", {callibration_current_exit_reg}},
               {"callibration_connect", {callibration_connect_reg}},
               {"test_consumption", {test_consumption_reg}},
               {"entrytestconsumption", {callibration_connect_reg, test_consumption_reg}},
               {"time_work", {time_work_reg}},
               {"entrytimework", {time_work_reg}},
               {"entryresetvolumes", {reset_volumes_reg}}});
}

QWidget* Tab6::create_header() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    // The serial-number field starts with the text "10" until a read replaces it.
    serial_number_callibration =
        make_entry(QStringLiteral("serial_number_callibration"), QStringLiteral("10"), header);
    row->addWidget(label_for(serial_number_callibration, ui_text("Серийный номер"), header, true));
    row->addWidget(serial_number_callibration);
    row->addWidget(make_button(ui_text("Запись"), QStringLiteral("entryserialnumbercallibration"),
                               header, [this] { entryserialnumbercallibration(); }));
    row->addSpacing(20);
    diameter_callibration = make_list(QStringLiteral("diameter_callibration_list"),
                                      diameter_callibration_list(), 0, header);
    row->addWidget(label_for(diameter_callibration, ui_text("Диаметр, мм"), header, true));
    row->addWidget(diameter_callibration);
    row->addWidget(make_button(ui_text("Запись"), QStringLiteral("entrydiameter"), header,
                               [this] { entrydiameter(); }));
    row->addStretch(1);
    return header;
}

QWidget* Tab6::create_coefficients() {
    // The frame grid has the six range boundaries spanning row 0, the three flow groups in row 1,
    // and one write button per group under it in row 2.
    auto* frame = make_frame(ui_text("Калибровочные коэффициенты"), this);
    auto* ranges = make_frame(ui_text("Границы диапазонов, %Qнаиб."), frame);
    // Six boundary fields sit in one row, with the input button in column 6. Each field gets its
    // own register tip, in addition to the button's tip for all six.
    for (int i = 0; i < 6; ++i) {
        auto* field = make_entry(QStringLiteral("callibration_ranges%1").arg(i + 1),
                                 QStringLiteral("0.00"), ranges);
        field->setAccessibleName(ui_text("Граница диапазона %1, %Qнаиб.").arg(i + 1));
        field->setMaximumWidth(70);
        callibration_ranges[i] = field;
        register_tip(field, {callibration_ranges_regs[i]});
        grid(ranges)->addWidget(field, 0, i);
    }
    grid(ranges)->addWidget(
        make_button(ui_text("Ввод"), QStringLiteral("entrydiametercallibration"), ranges,
                    [this] { entrydiametercallibration(); }),
        0, 6);
    grid(frame)->addWidget(ranges, 0, 0, 1, 3);

    // Member pointers indexed by range let one loop build all three buttons. Each lambda captures
    // its own pointer by value, so button 1 calls entryk1. The name "entryk%1" matches the
    // register_tips keys.
    void (Tab6::*const writes[3])() = {&Tab6::entryk0, &Tab6::entryk1, &Tab6::entryk2};
    const QString titles[3] = {ui_text("Малый расход"), ui_text("Средний расход"),
                               ui_text("Большой расход")};
    for (int range = 0; range < 3; ++range) {
        auto* flow = make_frame(titles[range], frame);
        QGridLayout* form = grid(flow);
        // row advances separately from k because the separator takes a row of its own. The rows
        // are 0 K+, 1 P+, 2 rule, 3 K-, 4 P-.
        int row = 0;
        for (int k = 0; k < 4; ++k) {
            const int at = 4 * range + k;
            auto* field = make_entry(coefficient_names[at], coefficient_defaults[at], flow);
            field->setMaximumWidth(110);
            coefficients[at] = field;
            register_tip(field, {coefficient_regs[at]});
            if (k == 2) {  // the rule between the "+" and the "-" pair
                form->addWidget(make_separator(flow), row++, 0, 1, 2);
            }
            form->addWidget(label_for(field, coefficient_labels[at], flow), row, 0);
            form->addWidget(field, row++, 1);
        }
        grid(frame)->addWidget(flow, 1, range);
        const QString handler = QStringLiteral("entryk%1").arg(range);
        grid(frame)->addWidget(make_button(ui_text("Запись"), handler, frame,
                                           [this, write = writes[range]] { (this->*write)(); }),
                               2, range, Qt::AlignHCenter);
    }
    return frame;
}

void Tab6::readallcallibration() {
    // 43 is the count of reads in the three sections: 20 in identity and coefficients (1 + 1 + 6 +
    // 12), 10 in reference (5 singles + 5 parameters), and 13 in current and integral (1 + 4 + 1 +
    // 1 + 1 + 1, plus 2 reads for each of 2 volumes).
    sequence_total(43);
    // blocks is built from the plan before any read and lives until the pass returns. All three
    // sections therefore run under it.
    const BlockReads blocks(read_all_plan());
    run_read_all(this, [this] {
        read_identity_and_coefficients();
        read_reference();
        read_current_and_integral();
    });
}

void Tab6::read_identity_and_coefficients() {
    // A failed read goes to show_read, and the pass goes on.
    show_read(serial_number_callibration, read_discrete32(serial_number_callibration_reg));
    IntRead diameter = read_16(diameter_callibration_reg);
    if (diameter.ok()) {
        // The diameter is matched against the list's texts. A read value of 50 selects the item
        // "50". A value not in the list leaves the current choice as it was.
        const int at = diameter_callibration->findText(QString::number(*diameter.value));
        if (at >= 0) diameter_callibration->setCurrentIndex(at);
    }
    // Boundaries go through value_or_stop, so a failed boundary read stops the whole pass, unlike
    // the coefficient fields below.
    for (size_t i = 0; i < callibration_ranges.size(); ++i)
        callibration_ranges[i]->setText(
            boundary_text(value_or_stop(read_16(callibration_ranges_regs[i]))));
    for (size_t i = 0; i < coefficients.size(); ++i)
        show_read(coefficients[i], read_entry(coefficient_regs[i], format_float6));
}

void Tab6::entryserialnumbercallibration() {
    write_signed_32(serial_number_callibration, serial_number_callibration_reg);
}

void Tab6::entrydiameter() {
    write_discrete_16(diameter_callibration->currentText(), diameter_callibration_reg);
}

void Tab6::entrydiametercallibration() {
    // all six convert, or none is written; each one refused is marked
    std::array<long long, 6> values{};
    bool refused = false;
    // Every field is tried, even after one fails, so each bad boundary is marked in one pass.
    // Nothing is written until all six have converted.
    for (size_t i = 0; i < values.size(); ++i) {
        QLineEdit* field = callibration_ranges[i];
        try {
            marking_refusal(field, [&] { values[i] = boundary_or_refused(field->text()); },
                            {100, 2});
        } catch (const ValueRefused&) {
            refused = true;
        }
    }
    // A single refusal stands for the whole group once each bad field has been marked.
    if (refused) throw ValueRefused("range boundaries");
    for (size_t i = 0; i < values.size(); ++i)
        write_discrete_16(values[i], callibration_ranges_regs[i]);
}

// For range 1 this writes indices 4 to 7, which are K1+, P1+, K1- and P1-. Each write stands
// alone, so a refusal partway leaves the earlier ones already written.
void Tab6::write_coefficients(int range) {
    for (int k = 0; k < 4; ++k)
        write_entry(coefficients[4 * range + k], coefficient_regs[4 * range + k]);
}

void Tab6::entryk0() { write_coefficients(0); }
void Tab6::entryk1() { write_coefficients(1); }
void Tab6::entryk2() { write_coefficients(2); }
