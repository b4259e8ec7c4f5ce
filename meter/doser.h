// The doser's registers: the doses, the sixteen presets, the dosing and calibration
// commands, and the reads of the doser's polling cycle.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "link/blocks.h"

inline constexpr int given_dose_reg = 449441;
inline constexpr int given_dose_t_reg = 349235;
inline constexpr int dialed_dose_reg = 332809;
inline constexpr int dialed_dose_t_reg = 349233;
inline constexpr int accumulation_time_reg = 332793;
inline constexpr int accumulation_time_status_reg = 300050;
inline constexpr int choosed_dose_reg = 400186;
inline constexpr int textvariable_choosed_dose0_reg = 449443;
inline constexpr int textvariable_choosed_dose1_reg = 449445;
inline constexpr int textvariable_choosed_dose2_reg = 449447;
inline constexpr int textvariable_choosed_dose3_reg = 449449;
inline constexpr int textvariable_choosed_dose4_reg = 449451;
inline constexpr int textvariable_choosed_dose5_reg = 449453;
inline constexpr int textvariable_choosed_dose6_reg = 449455;
inline constexpr int textvariable_choosed_dose7_reg = 449457;
inline constexpr int textvariable_choosed2_dose0_reg = 449473;
inline constexpr int textvariable_choosed2_dose1_reg = 449475;
inline constexpr int textvariable_choosed2_dose2_reg = 449477;
inline constexpr int textvariable_choosed2_dose3_reg = 449479;
inline constexpr int textvariable_choosed2_dose4_reg = 449481;
inline constexpr int textvariable_choosed2_dose5_reg = 449483;
inline constexpr int textvariable_choosed2_dose6_reg = 449485;
inline constexpr int textvariable_choosed2_dose7_reg = 449487;
inline constexpr int fact_value_reg = 449459;         // actual volume delivered, m3
inline constexpr int doser_calibration_reg = 400187;  // 0 stop, 1 start
inline constexpr int dosing_command_reg = 400188;     // 1 start dosing, 0 stop dosing

// Preset registers by dose index: volume doses 1-8, then mass doses 9-16.
inline constexpr std::array<int, 16> dose_regs = {
    textvariable_choosed_dose0_reg,  textvariable_choosed_dose1_reg,
    textvariable_choosed_dose2_reg,  textvariable_choosed_dose3_reg,
    textvariable_choosed_dose4_reg,  textvariable_choosed_dose5_reg,
    textvariable_choosed_dose6_reg,  textvariable_choosed_dose7_reg,
    textvariable_choosed2_dose0_reg, textvariable_choosed2_dose1_reg,
    textvariable_choosed2_dose2_reg, textvariable_choosed2_dose3_reg,
    textvariable_choosed2_dose4_reg, textvariable_choosed2_dose5_reg,
    textvariable_choosed2_dose6_reg, textvariable_choosed2_dose7_reg};

// The reads of one polling cycle and of "Прочитать всё".
const BlockPlan& doser_cycle_plan();
const BlockPlan& doser_read_all_plan();

// The reads of the polling cycle, in the order of doser_cycle_plan(): given dose m3
// and t, dialed dose m3 and t, dosing time, dosing state. Each gives the text its field
// shows ("error" for a failed read), or none for a state that has no text.
const std::vector<std::function<std::optional<QString>()>>& doser_cycle_reads();
