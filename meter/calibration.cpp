/*
 * Supplies the calibration page's fixed choice lists, the register plans its reads follow, and the
 * conversions between typed texts and register values. Each plan and list is a function-local
 * static, built once on its first call and returned by reference, so callers may keep the
 * reference. read_all_plan splices reference_params_plan into its middle, so the reference
 * parameters are read the same way alone and within a full read. The text conversions rest on
 * link/values: scaled_whole for exact decimal scaling, and parse_number with fixed_text for
 * rounding a reference.
 */
#include "calibration.h"

#include <cmath>

#include "link/registers.h"
#include "link/values.h"

namespace calibration {

const QStringList& diameter_callibration_list() {
    static const QStringList list = {
        "8",   "10",  "15",  "20",  "25",  "32",   "40",   "50",   "65",   "80",  "100", "125",
        "150", "200", "250", "300", "350", "400",  "450",  "500",  "550",  "600", "650", "700",
        "750", "800", "850", "900", "950", "1000", "1050", "1100", "1150", "1200"};
    return list;
}

// Only one trailing zero is chopped, so a whole percent keeps its point: 1200 gives 12.00 and then
// 12.0.
QString boundary_text(long long hundredths) {
    QString text =
        QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QChar('0'));
    if (text.endsWith('0')) text.chop(1);  // 12.50 -> 12.5, 0.00 -> 0.0
    return text;
}

std::optional<long long> boundary_value(QStringView percent) {
    auto value = scaled_whole(percent, 100);
    // The register holds one 16-bit word: 655.35 percent gives 65535 and is accepted, 655.36 gives
    // 65536 and is refused, as is any negative result.
    if (!value || *value < 0 || *value > 0xFFFF) return std::nullopt;
    return value;
}

// Unlike boundary_value there is no range check here, so any product scaled_whole accepts passes
// through: 2.5 hours gives 9000 seconds.
std::optional<long long> operating_seconds(QStringView hours) { return scaled_whole(hours, 3600); }

std::optional<QString> whole_reference_text(const QString& two_decimals) {
    auto number = parse_number(two_decimals);
    // Without this check nan or inf would reach fixed_text and come back printed by name instead
    // of as nullopt.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    // nearbyint rounds an exact half to even; + 0.0 turns -0 into 0
    return fixed_text(std::nearbyint(*number) + 0.0, 0);
}

const BlockPlan& reference_params_plan() {
    // The same five entries sit inside read_all_plan, so a change here changes both reads.
    static const BlockPlan plan = {
        {R1_reg, 2}, {R2_reg, 2}, {L1_reg, 2}, {L2_reg, 2}, {kus_reg, 2}};
    return plan;
}

const BlockPlan& read_all_plan() {
    // Built by an immediately invoked lambda because the six one-register range boundaries and the
    // twelve two-register coefficients are appended from their arrays.
    static const BlockPlan plan = [] {
        BlockPlan p = {{serial_number_callibration_reg, 2}, {diameter_callibration_reg, 1}};
        for (int reference : callibration_ranges_regs) p.push_back({reference, 1});
        for (int reference : coefficient_regs) p.push_back({reference, 2});
        p.insert(p.end(), {{auto_callibration_reg, 1},
                           {const_filter_reg, 1},
                           {current_stage_reg, 2},
                           {reference_stage_reg, 2},
                           {init_vv_reg, 1}});
        // Both calls return the same static vector, so begin and end belong to one range.
        p.insert(p.end(), reference_params_plan().begin(), reference_params_plan().end());
        p.insert(p.end(), {{callibration_current_reg, 1},
                           {current0_reg, 2},
                           {current4_reg, 2},
                           {current5_reg, 2},
                           {current20_reg, 2},
                           {callibration_current_exit_reg, 1},
                           {callibration_connect_reg, 1},
                           {test_consumption_reg, 2},
                           {time_work_reg, 2},
                           {right_int_reg, 2},
                           {right_float_reg, 2},
                           {return_int_reg, 2},
                           {return_float_reg, 2}});
        return p;
    }();
    return plan;
}

// The position of an entry is the value the page writes to the register: 0 off, 1 on.
const QStringList& auto_callibration_list() {
    static const QStringList list = {QStringLiteral("Выкл."), QStringLiteral("Вкл.")};
    return list;
}

const QStringList& const_filter_list() {
    // Eleven entries, each the text of its own index, 0 through 10.
    static const QStringList list = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    return list;
}

const QStringList& init_vv_list() {
    static const QStringList list = {QStringLiteral("..."), QStringLiteral("старт")};
    return list;
}

const QStringList& callibration_current_exit_list() {
    static const QStringList list = {QStringLiteral("Выкл."), QStringLiteral("Вкл.")};
    return list;
}

}  // namespace calibration
