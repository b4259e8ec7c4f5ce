#include "ini.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <cmath>
#include <cstdint>
#include <limits>

#include "link/registers.h"
#include "link/values.h"

namespace {

// Registers of this tab. Kept here rather than in the header: the calibration tab
// names some of the same registers, and both headers meet in the main window.
constexpr int diameter_ini_reg = 416407;
constexpr int serial_reg = 432777;
constexpr int number_object_reg = 432779;
constexpr int ini_reg = 332795;
constexpr int ksi_reg = 400009;
constexpr int koe_kp_reg_uv1_reg = 449389;
constexpr int koe_kp_reg_uv2_reg = 449395;
constexpr int KOplussmall_reg = 449363;
constexpr int POplussmall_reg = 449365;
constexpr int KOminussmall_reg = 449367;
constexpr int POminussmall_reg = 449369;
constexpr int K1plussmall_reg = 449371;
constexpr int P1plussmall_reg = 449373;
constexpr int K1minussmall_reg = 449375;
constexpr int P1minussmall_reg = 449377;
constexpr int K2plussmall_reg = 449379;
constexpr int P2plussmall_reg = 449381;
constexpr int K2minussmall_reg = 449383;
constexpr int P2minussmall_reg = 449385;
constexpr int pi_ini_reg = 400163;
constexpr int reference_stage_reg = 449401;
constexpr int current_r_reg = 349207;

constexpr int initialized_bit = 128;  // bit 7 of the status value
// The model variant: 0 the Ex variant without the ordinary current output, 2 the ordinary one.
constexpr int ksi_ex = 0;
constexpr int ksi_ordinary = 2;

const QString not_initialized = QStringLiteral("!!!НЕТ!!!");
const QString initialized = QStringLiteral("Проведена");

constexpr int rows_per_column = 17;
constexpr int large_type = 16;

void use_large_type(QWidget* widget) {
    QFont font = widget->font();
    font.setPointSize(large_type);
    widget->setFont(font);
}

// Both bounds are excluded: a value right on a bound is judged out of tolerance.
LampColor judged(double value, double low, double high) {
    return value > low && value < high ? LampColor::green : LampColor::red;
}

}  // namespace

const std::array<float, 34> Tab7::kp_uv1_list = {
    2000, 1600, 700,  400,  200,  160,  100,  65,   40,   25,    15,   7,
    4,    2.5f, 2,    1.5f, 1,    0.8f, 0.6f, 0.5f, 0.4f, 0.35f, 0.3f, 0.25f,
    0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 15};
const std::array<float, 34> Tab7::kp_uv2_list = kp_uv1_list;
const std::array<float, 34> Tab7::K_list = {
    0.06f, 0.075f, 0.165f, 0.15f, 0.26f, 0.38f, 0.92f, 0.86f, 1.9f, 3.5f, 3.85f, 9.65f,
    24.2f, 68.2f,  66.5f,  70,    70,    70,    70,    70,    70,   70,   70,    70,
    70,    70,     70,     70,    70,    70,    70,    70,    70,   3.85f};

Tab7::Tab7(QWidget* parent)
    : QFrame(parent), diameter({"8",   "10",   "15",   "20",   "25",   "32",   "40",  "50",  "65",
                                "80",  "100",  "150",  "200",  "250",  "300",  "350", "400", "450",
                                "500", "550",  "600",  "650",  "700",  "750",  "800", "850", "900",
                                "950", "1000", "1050", "1100", "1150", "1200", "125"}) {
    create_cont();
}

void Tab7::create_cont() {
    auto* page = new QHBoxLayout(this);
    page->addWidget(create_diameter(), 0, Qt::AlignTop);
    page->addSpacing(20);

    auto* side = new QGridLayout;
    int row = 0;
    auto large_label = [&](QWidget* field, const QString& text) {
        auto* label = label_for(field, text, this);
        use_large_type(label);
        use_large_type(field);
        side->addWidget(label, row++, 0);
        side->addWidget(field, row++, 0);
    };

    side->addWidget(
        make_button(QStringLiteral("Чтение текущих значений"), QStringLiteral("readcurrentvalues"),
                    this, [this] { readcurrentvalues(); }),
        row++, 0, Qt::AlignLeft);
    serial = make_entry(QStringLiteral("serial"), QStringLiteral("0"), this);
    large_label(serial, QStringLiteral("Серийный номер"));
    ini = make_display(QStringLiteral("ini"), not_initialized, this);
    large_label(ini, QStringLiteral("Инициализация"));

    ksi = new QCheckBox(QStringLiteral("КСИ Ех (без обычного токового выхода)"), this);
    ksi->setObjectName(QStringLiteral("ksi"));
    side->addWidget(ksi, row++, 0);
    auto* initialize =
        make_button(QStringLiteral("Провести инициализацию"), QStringLiteral("entryinitialize"),
                    this, [this] { entryinitialize(); });
    use_large_type(initialize);
    side->addWidget(initialize, row++, 0, Qt::AlignLeft);

    reference_stage = make_display(QStringLiteral("reference_stage"), QStringLiteral("0"), this);
    large_label(reference_stage, QStringLiteral("Эталонная опора"));
    current_r = make_display(QStringLiteral("current_r"), QStringLiteral("0.0"), this);
    large_label(current_r, QStringLiteral("Текущее сопротивление, кОм"));

    indicators = {new Lamp(QStringLiteral("reference_stage_lamp"),
                           QStringLiteral("Эталонная опора в допуске"), this, 24),
                  new Lamp(QStringLiteral("current_r_lamp"),
                           QStringLiteral("Текущее сопротивление в допуске"), this, 24)};
    for (Lamp* lamp : indicators) lamp->setColor(LampColor::red);
    // each lamp beside the display it judges
    side->addWidget(indicators[0], row - 3, 1);
    side->addWidget(indicators[1], row - 1, 1);

    side->setRowStretch(row, 1);
    page->addLayout(side);
    page->addStretch(1);
}

QWidget* Tab7::create_diameter() {
    auto* frame = make_frame(QStringLiteral("Диаметр, мм"), this);
    diameter_choice = new RadioChoice(this);
    diameter_choice->setObjectName(QStringLiteral("diameter"));
    for (int p = 0; p < diameter.size(); ++p) {
        auto* button =
            diameter_choice->add(p, diameter[p], QStringLiteral("diameter_%1").arg(p), frame);
        grid(frame)->addWidget(button, p % rows_per_column, p / rows_per_column);
    }
    return frame;
}

void Tab7::show_initialized(const IntRead& status) {
    ini->setText((*status.value & initialized_bit) ? initialized : not_initialized);
}

void Tab7::readcurrentvalues() {
    sequence_total(6);
    IntRead read_diameter = read_16(diameter_ini_reg);
    if (!read_diameter.ok()) return;
    for (int p = 0; p < diameter.size(); ++p) {
        if (diameter[p].toLongLong() == *read_diameter.value) {
            diameter_choice->set(p);
            break;
        }
    }

    show_read(serial, read_discrete32(serial_reg));

    IntRead status = read_discrete32_input(ini_reg);
    if (!status.ok()) return;
    show_initialized(status);

    IntRead variant = read_discrete(ksi_reg);
    if (variant.ok() && *variant.value == ksi_ex) ksi->setChecked(true);
    if (variant.ok() && *variant.value == ksi_ordinary) ksi->setChecked(false);

    auto reference = parse_number(read_entry(reference_stage_reg, format_float3));
    if (!reference) return;
    indicators[0]->setColor(judged(*reference, 4000000, 6000000));
    // nearest whole number, a half to the even one; + 0.0 drops the sign of a negative zero
    reference_stage->setText(fixed_text(std::nearbyint(*reference) + 0.0, 0));

    auto resistance = parse_number(read_entry_input(current_r_reg, format_float3));
    if (!resistance) return;
    indicators[1]->setColor(judged(*resistance, 1000000, 3000000));
    current_r->setText(fixed_text(*resistance / 1000, 1));
}

void Tab7::entryinitialize() {
    // checked before anything is sent: a mistyped number cannot leave the meter half
    // re-initialized
    long long serial_value = 0;
    marking_refusal(serial, [&] { serial_value = signed_32_value(serial->text()); });
    const int p = diameter_choice->value();
    sequence_total(26);

    write_discrete_16(diameter[p].toLongLong(), diameter_ini_reg);
    write_entry(kp_uv1_list[p], koe_kp_reg_uv1_reg);
    write_entry(kp_uv2_list[p], koe_kp_reg_uv2_reg);
    // per range: K of "+", K of "-", then P of "+", P of "-"
    const float k = K_list[p];
    write_entry(k, KOplussmall_reg);
    write_entry(k, KOminussmall_reg);
    write_entry(0.0, POplussmall_reg);
    write_entry(0.0, POminussmall_reg);
    write_entry(k, K1plussmall_reg);
    write_entry(k, K1minussmall_reg);
    write_entry(0.0, P1plussmall_reg);
    write_entry(0.0, P1minussmall_reg);
    write_entry(k, K2plussmall_reg);
    write_entry(k, K2minussmall_reg);
    write_entry(0.0, P2plussmall_reg);
    write_entry(0.0, P2minussmall_reg);

    write_signed_32(serial_value, serial_reg);
    write_discrete_32(0LL, number_object_reg);

    IntRead status = read_discrete32_input(ini_reg);
    if (!status.ok()) return;
    show_initialized(status);

    write_discrete(1, pi_ini_reg);
    write_discrete(ksi->isChecked() ? ksi_ex : ksi_ordinary, ksi_reg);
    readcurrentvalues();
}
