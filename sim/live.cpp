/*
 * Simulates the meter's changing values in the Bank it is given. tick advances time and rewrites
 * flow, averages, totals, operating time, state bits, output frequencies, current and the dosing
 * run. on_write reacts to a command or dose setting just written, and on_link_reset restores the
 * link settings. The object keeps the running time, noise, seeded averages and fractional-second
 * carries between calls.
 */
#include "live.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "register_map.h"

namespace sim {

namespace {

constexpr uint32_t kInitialised = 0x0080;           // state word 1, bit 7
constexpr uint32_t kWorkingUninitialised = 0x8000;  // state word 1, bit 15
constexpr uint32_t kReverseFlow = 0x0008;           // state word 1, bit 3

// Flow wanders around a slow sine that dips below zero for about a third of
// its two-minute period; it starts at the 12.5 l/min of the register map.
constexpr double kFlowMean = 4.0;
constexpr double kFlowSwing = 9.0;
constexpr double kFlowPeriod = 120.0;
// Makes the sine start at 12.5: (12.5 − 4) / 9 ≈ 0.944, so the first flow is 4 + 9 × 0.944, before
// noise.
const double kFlowPhase = std::asin((12.5 - kFlowMean) / kFlowSwing);
constexpr double kAverageSeconds = 10.0;
constexpr double kVelocityAtQmax = 10.0;  // m/s in the pipe at the greatest flow

// A non-finite or non-positive density gives 0, so masses come out as 0 and mass doses convert to
// no volume.
float density(const Bank& bank) {
    const float rho = bank.to_float(449467);
    return std::isfinite(rho) && rho > 0 ? rho : 0.0f;
}

// A total held as a signed 32-bit integer part and a float fraction in [0, 1).
void add_to_total(Bank& bank, int integer_reference, double amount) {
    // The fraction float sits two registers after the integer. For example, 5 plus 0.9 plus 0.25
    // gives 6 and 0.15. A negative total floors too: −0.3 gives −1 and 0.7.
    const int fraction_reference = integer_reference + 2;
    float fraction = bank.to_float(fraction_reference);
    if (!std::isfinite(fraction)) fraction = 0;
    const double total = double(int32_t(bank.u32(integer_reference))) + fraction + amount;
    double whole = std::floor(total);
    float rest = float(total - whole);
    // Narrowing to float can round a difference just under 1 up to 1.0; that 1 is carried into the
    // whole part.
    if (rest >= 1.0f) {
        whole += 1;
        rest = 0;
    }
    bank.set_u32(integer_reference, uint32_t(int32_t(whole)));
    bank.set_float(fraction_reference, rest);
}

void clear_total(Bank& bank, int integer_reference) {
    bank.set_u32(integer_reference, 0);
    bank.set_float(integer_reference + 2, 0);
}

// Share of `span` that `value` covers, held to 0..1.
double share(double value, double low, double high) {
    if (!(high > low)) return 0;
    return std::clamp((value - low) / (high - low), 0.0, 1.0);
}

}  // namespace

void Live::update_set_dose(Bank& bank) {
    // A choice of 0 to 7 picks a volume preset; 8 to 15 picks a mass preset converted to volume,
    // so 2 t at 1000 kg/m3 is 2 m3. Any higher choice changes nothing.
    const int chosen = bank.word(400186);
    const float rho = density(bank);
    double volume;
    if (chosen <= 7) {
        volume = bank.to_float(449443 + 2 * chosen);
    } else if (chosen <= 15) {
        const double mass = bank.to_float(449473 + 2 * (chosen - 8));
        volume = rho > 0 ? mass * 1000.0 / rho : 0.0;
    } else {
        return;  // no such preset: the meter keeps its dose
    }
    bank.set_float(449441, float(volume));
    bank.set_float(349235, float(volume * rho / 1000.0));
}

void Live::start_dosing(Bank& bank) {
    // The set dose is refreshed first, then the delivered volume, mass and time are cleared, so
    // the run counts from zero.
    update_set_dose(bank);
    bank.set_word(300050, 1);
    bank.set_float(332809, 0);
    bank.set_float(349233, 0);
    bank.set_u32(332793, 0);
    dose_carry_ = 0;
}

void Live::on_write(Bank& bank, int reference) {
    // The word is read after the write has landed. The commands act only on 1, the dosing command
    // also on 0, and other values do nothing.
    const uint16_t value = bank.word(reference);
    switch (reference) {
        case 400188:  // dosing command
            if (value == 1)
                start_dosing(bank);
            else if (value == 0)
                bank.set_word(300050, 0);
            return;
        case 400163:  // initialise
            if (value == 1)
                bank.set_u32(332795, (bank.u32(332795) | kInitialised) & ~kWorkingUninitialised);
            return;
        case 400159:  // zero the accumulated volumes (and the masses kept beside them)
            if (value == 1) {
                for (int total : {332801, 332805, 332857, 332861}) clear_total(bank, total);
            }
            return;
        case 400160:  // save the standard reference
            if (value == 1) bank.set_float(449401, bank.to_float(349215));
            return;
        case 400144:  // calibrate the conductivity check
            if (value == 1) bank.set_float(349217, bank.to_float(349207));
            return;
        default:
            break;
    }
    // Writing any word of a preset, the chosen dose, or either density word changes the set dose,
    // so it is recomputed.
    const bool preset = (reference >= 449443 && reference <= 449458) ||
                        (reference >= 449473 && reference <= 449488);
    if (preset || reference == 400186 || reference == 449467 || reference == 449468)
        update_set_dose(bank);
}

void Live::on_link_reset(Bank& bank, uint8_t slave) {
    for (int reference : {400002, 400003, 416385}) load_default(bank, reference);
    bank.set_word(400001, slave);
}

void Live::tick(Bank& bank, double seconds) {
    if (!(seconds > 0)) return;
    time_ += seconds;

    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    // A low-pass filter on uniform jitter in ±0.15, so the noise stays within ±0.15 and changes by
    // at most 0.06 per tick.
    noise_ = 0.8 * noise_ + 0.2 * jitter(rng_) * 0.3;
    const double flow =
        kFlowMean + kFlowSwing * std::sin(2 * std::numbers::pi * time_ / kFlowPeriod + kFlowPhase) +
        noise_;
    const double magnitude = std::abs(flow);
    const float rho = density(bank);

    bank.set_float(332799, float(flow));
    // The average and the reference below are seeded from what their registers already hold, so a
    // loaded value carries on; a non-finite value falls back.
    if (!have_average_) {
        average_ = bank.to_float(349237);
        if (!std::isfinite(average_)) average_ = flow;
        have_average_ = true;
    }
    // Exponential averaging with a 10 s time constant: a 1 s tick moves the average 1 − e^−0.1 ≈
    // 9.5 % of the way to the flow.
    average_ += (flow - average_) * (1 - std::exp(-seconds / kAverageSeconds));
    bank.set_float(349237, float(average_));
    bank.set_float(349231, float(flow * rho / 1000.0));

    // The current reference drifts a few counts with the electronics' temperature.
    if (!have_reference_) {
        reference_ = bank.to_float(349215);
        if (!std::isfinite(reference_)) reference_ = 5012345;
        have_reference_ = true;
    }
    bank.set_float(349215, float(std::round(reference_ + 40 * std::sin(time_ / 37) + 20 * noise_)));

    const double diameter = bank.word(416407) / 1000.0;  // m
    // A 50 mm pipe gives 10 × π × 0.05² / 4 × 3600 ≈ 70.69.
    const double q_max = kVelocityAtQmax * std::numbers::pi * diameter * diameter / 4 * 3600;
    bank.set_float(349205, float(q_max));

    // 12 l/min over 1 s is 0.0002 m3. The magnitude is counted, and the sign picks the forward or
    // the reverse total.
    const double volume = magnitude * seconds / 60000.0;  // m3
    const double mass = volume * rho / 1000.0;            // t
    add_to_total(bank, flow >= 0 ? 332801 : 332805, volume);
    add_to_total(bank, flow >= 0 ? 332857 : 332861, mass);

    second_carry_ += seconds;
    const double whole_seconds = std::floor(second_carry_);
    second_carry_ -= whole_seconds;
    bank.set_u32(432775, bank.u32(432775) + uint32_t(whole_seconds));

    uint32_t state = bank.u32(332795);
    state = flow < 0 ? state | kReverseFlow : state & ~kReverseFlow;
    bank.set_u32(332795, state);

    // Each frequency is that output's maximum frequency times the share of its maximum flow that
    // the flow's magnitude covers. For example, 6 of 12 at a maximum of 1000 gives 500.
    bank.set_float(349209, float(share(magnitude, 0, bank.to_float(449387)) * bank.word(416416)));
    bank.set_float(349211, float(share(magnitude, 0, bank.to_float(449393)) * bank.word(416418)));
    // The signed flow, taken between the lower and upper limits, maps to 4000 to 20000. Midway
    // gives 12000, and at or below the lower limit gives 4000.
    const double current = 4000 + 16000 * share(flow, bank.to_float(449195), bank.to_float(449191));
    bank.set_word(316398, uint16_t(std::lround(current)));

    switch (bank.word(300050)) {
        // State 1 only becomes 2 here; nothing is delivered until the next tick.
        case 1:
            bank.set_word(300050, 2);
            break;
        case 2: {
            const double delivered = bank.to_float(332809) + volume;
            bank.set_float(332809, float(delivered));
            bank.set_float(349233, float(bank.to_float(349233) + mass));
            dose_carry_ += seconds;
            const double whole = std::floor(dose_carry_);
            dose_carry_ -= whole;
            bank.set_u32(332793, bank.u32(332793) + uint32_t(whole));
            // Reaching the set dose in 449441 stops the run, and the delivered amounts stay as
            // they are.
            if (delivered >= bank.to_float(449441)) bank.set_word(300050, 0);
            break;
        }
        default:
            break;
    }
}

}  // namespace sim
