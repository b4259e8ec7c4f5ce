// The initialization page's registers and its per-diameter table: what puts a meter
// into a defined state for a nominal diameter and model variant.
#pragma once

#include <QStringList>
#include <array>

namespace initialization {

// Registers of the page, in a namespace of their own: the calibration page names some
// of the same registers.
inline constexpr int diameter_ini_reg = 416407;
inline constexpr int serial_reg = 432777;
inline constexpr int number_object_reg = 432779;
inline constexpr int ini_reg = 332795;
inline constexpr int ksi_reg = 400009;
inline constexpr int koe_kp_reg_uv1_reg = 449389;
inline constexpr int koe_kp_reg_uv2_reg = 449395;
inline constexpr int KOplussmall_reg = 449363;
inline constexpr int POplussmall_reg = 449365;
inline constexpr int KOminussmall_reg = 449367;
inline constexpr int POminussmall_reg = 449369;
inline constexpr int K1plussmall_reg = 449371;
inline constexpr int P1plussmall_reg = 449373;
inline constexpr int K1minussmall_reg = 449375;
inline constexpr int P1minussmall_reg = 449377;
inline constexpr int K2plussmall_reg = 449379;
inline constexpr int P2plussmall_reg = 449381;
inline constexpr int K2minussmall_reg = 449383;
inline constexpr int P2minussmall_reg = 449385;
inline constexpr int pi_ini_reg = 400163;
inline constexpr int reference_stage_reg = 449401;
inline constexpr int current_r_reg = 349207;

inline constexpr int initialized_bit = 128;  // bit 7 of the status value
// The model variant: 0 the Ex variant without the ordinary current output, 2 the ordinary one.
inline constexpr int ksi_ex = 0;
inline constexpr int ksi_ordinary = 2;

// The diameters offered, in millimetres; position p stands for entry p of the tables
// below. 125 comes last, after 1200.
const QStringList& diameters();

// The per-diameter table, by the same position: KP of universal outputs 1 and 2,
// pulses per litre, and the initial K of all six K coefficients.
inline constexpr std::array<float, 34> kp_uv1_list = {
    2000, 1600, 700,  400,  200,  160,  100,  65,   40,   25,    15,   7,
    4,    2.5f, 2,    1.5f, 1,    0.8f, 0.6f, 0.5f, 0.4f, 0.35f, 0.3f, 0.25f,
    0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 15};
inline constexpr std::array<float, 34> kp_uv2_list = kp_uv1_list;
inline constexpr std::array<float, 34> k_list = {
    0.06f, 0.075f, 0.165f, 0.15f, 0.26f, 0.38f, 0.92f, 0.86f, 1.9f, 3.5f, 3.85f, 9.65f,
    24.2f, 68.2f,  66.5f,  70,    70,    70,    70,    70,    70,   70,   70,    70,
    70,    70,     70,     70,    70,    70,    70,    70,    70,   3.85f};

}  // namespace initialization
