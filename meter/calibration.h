// The calibration page's registers and what they mean: identity, the calibration
// coefficients, calibration against the reference, the current output and the
// integral data; the lists the page offers and the texts of its values.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>

#include "link/blocks.h"

namespace calibration {

// Identity and calibration coefficients
inline constexpr int serial_number_callibration_reg = 432777;
inline constexpr int diameter_callibration_reg = 416407;
inline constexpr int callibration_ranges1_reg = 416408;
inline constexpr int callibration_ranges2_reg = 416409;
inline constexpr int callibration_ranges3_reg = 416410;
inline constexpr int callibration_ranges4_reg = 416411;
inline constexpr int callibration_ranges5_reg = 416412;
inline constexpr int callibration_ranges6_reg = 416413;
inline constexpr int KOplussmall_reg = 449363;
inline constexpr int POplussmall_reg = 449365;
inline constexpr int KOminussmall_reg = 449367;
inline constexpr int POminussmall_reg = 449369;
inline constexpr int K1plusaverage_reg = 449371;
inline constexpr int P1plusaverage_reg = 449373;
inline constexpr int K1minusaverage_reg = 449375;
inline constexpr int P1minusaverage_reg = 449377;
inline constexpr int K2plusbig_reg = 449379;
inline constexpr int P2plusbig_reg = 449381;
inline constexpr int K2minusbig_reg = 449383;
inline constexpr int P2minusbig_reg = 449385;

// Calibration against the reference
inline constexpr int auto_callibration_reg = 400174;
inline constexpr int const_filter_reg = 400167;
inline constexpr int current_stage_reg = 349215;
inline constexpr int reference_stage_reg = 449401;
inline constexpr int save_reference_stage_reg = 400160;  // command: 1 saves the reference
inline constexpr int init_vv_reg = 400090;
inline constexpr int R1_reg = 449511;
inline constexpr int R2_reg = 449513;
inline constexpr int L1_reg = 449515;
inline constexpr int L2_reg = 449517;
inline constexpr int kus_reg = 449519;

// Current output, test flow and integral data
inline constexpr int callibration_current_reg = 400064;
inline constexpr int current0_reg = 449199;
inline constexpr int current4_reg = 449203;
inline constexpr int current5_reg = 449207;
inline constexpr int current20_reg = 449211;
inline constexpr int callibration_current_exit_reg = 400062;
inline constexpr int callibration_connect_reg = 400056;
inline constexpr int test_consumption_reg = 449431;
inline constexpr int time_work_reg = 432775;
inline constexpr int right_int_reg = 332801;
inline constexpr int right_float_reg = 332803;
inline constexpr int return_int_reg = 332805;
inline constexpr int return_float_reg = 332807;
inline constexpr int reset_volumes_reg = 400159;  // command: 1 zeroes the volumes

inline constexpr std::array<int, 6> callibration_ranges_regs = {
    callibration_ranges1_reg, callibration_ranges2_reg, callibration_ranges3_reg,
    callibration_ranges4_reg, callibration_ranges5_reg, callibration_ranges6_reg};

// K0+ P0+ K0- P0-, K1+ ... P1-, K2+ ... P2-: one block, two registers each.
inline constexpr std::array<int, 12> coefficient_regs = {
    KOplussmall_reg,   POplussmall_reg,   KOminussmall_reg,   POminussmall_reg,
    K1plusaverage_reg, P1plusaverage_reg, K1minusaverage_reg, P1minusaverage_reg,
    K2plusbig_reg,     P2plusbig_reg,     K2minusbig_reg,     P2minusbig_reg};

// Every read of "Прочитать всё", and of "Прочитать" of the reference parameters.
const BlockPlan& read_all_plan();
const BlockPlan& reference_params_plan();

// The 34 nominal diameters offered, in millimetres, ascending.
const QStringList& diameter_callibration_list();
const QStringList& auto_callibration_list();
const QStringList& const_filter_list();
const QStringList& init_vv_list();
const QStringList& callibration_current_exit_list();

// A range boundary held in hundredths of a percent, shown in percent with at most
// two decimals and at least one: 1250 -> 12.5, 0 -> 0.0, 7 -> 0.07.
QString boundary_text(long long hundredths);
// A typed boundary in percent -> its register value (x 100, truncated); nullopt
// for a text that is no number or a value that does not fit the register.
std::optional<long long> boundary_value(QStringView percent);
// A typed operating time in hours -> whole seconds (x 3600, truncated).
std::optional<long long> operating_seconds(QStringView hours);
// A reference's two-decimal text shown as the nearest whole number, an exact half
// going to the even one (12.50 -> 12, 13.50 -> 14); nullopt for no finite number.
std::optional<QString> whole_reference_text(const QString& two_decimals);

}  // namespace calibration
