// What makes the simulated meter look alive: flow that wanders and reverses,
// totals that integrate it, a doser that runs, and commands that act.
#pragma once

#include <cstdint>
#include <random>

#include "bank.h"

namespace sim {

class Live {
public:
    // The monitor wrote this holding register (function 6 or 16).  Commands act
    // whether or not the meter is live, so a static meter still obeys them.
    void on_write(Bank& bank, int reference);
    // Link-settings reset (function 8): address, delay, bit rate and pause back to defaults.
    void on_link_reset(Bank& bank, uint8_t slave);
    // `seconds` of meter time have passed (live meters only).
    void tick(Bank& bank, double seconds);

private:
    void update_set_dose(Bank& bank);
    void start_dosing(Bank& bank);

    double time_ = 0;     // seconds of live time
    double average_ = 0;  // user-averaged flow, l/min
    bool have_average_ = false;
    double second_carry_ = 0;  // operating time not yet a whole second
    double dose_carry_ = 0;    // dosing time not yet a whole second
    double noise_ = 0;
    double reference_ = 0;  // the current reference the live one wanders around
    bool have_reference_ = false;
    std::minstd_rand rng_{12345};
};

}  // namespace sim
