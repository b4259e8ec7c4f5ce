/*
 * Holds the doser's read plans and the decoders that turn its polling cycle into field texts. The
 * cycle plan is a namespace-scope constant, and the read-all plan is built once from the command
 * registers and the sixteen preset registers. doser_cycle_reads holds one function per cycle plan
 * entry, in the same order, each reading its register and producing the field's text.
 */
#include "doser.h"

#include "link/registers.h"
#include "meter/state_texts.h"

namespace {

// The reads of one polling cycle and of "Прочитать всё", for "Групповое чтение".
const BlockPlan cycle_reads = {{given_dose_reg, 2},        {given_dose_t_reg, 2},
                               {dialed_dose_reg, 2},       {dialed_dose_t_reg, 2},
                               {accumulation_time_reg, 2}, {accumulation_time_status_reg, 1}};

// Chosen dose, calibration command and actual volume, then the sixteen presets at two registers
// each: 19 entries in all.
BlockPlan read_all_reads() {
    BlockPlan plan = {{choosed_dose_reg, 1}, {doser_calibration_reg, 1}, {fact_value_reg, 2}};
    for (int reference : dose_regs) plan.push_back({reference, 2});
    return plan;
}

}  // namespace

const BlockPlan& doser_cycle_plan() { return cycle_reads; }

const BlockPlan& doser_read_all_plan() {
    static const BlockPlan plan = read_all_reads();
    return plan;
}

const std::vector<std::function<std::optional<QString>()>>& doser_cycle_reads() {
    static const std::vector<std::function<std::optional<QString>()>> reads = {
        [] { return read_entry(given_dose_reg, format_float5); },
        [] { return read_entry_input(given_dose_t_reg, format_float5); },
        [] { return read_entry_input(dialed_dose_reg, format_float5); },
        [] { return read_entry_input(dialed_dose_t_reg, format_float5); },
        [] { return read_discrete32_input(accumulation_time_reg).text(); },
        []() -> std::optional<QString> {
            const IntRead state = read_discrete_input(accumulation_time_status_reg);
            // A state the range check rejects, including a failed read, yields nullopt; otherwise
            // the value indexes dosing_state_texts.
            if (!state.in(0, 2)) return std::nullopt;
            return dosing_state_texts()[*state.value];
        },
    };
    return reads;
}
