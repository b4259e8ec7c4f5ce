// The meter's register map: every holding (4xxxxx) and input (3xxxxx) register
// the monitor's tabs touch, with the value a freshly set-up DN50 meter holds.
// Registers not listed read as 0.
#pragma once

#include <cstdint>
#include <span>

#include "bank.h"

namespace sim {

enum class Kind {
    u16,   // one register
    u32,   // two registers, high word first
    real,  // IEEE single in two registers, high word first
};

struct RegisterDef {
    int reference;
    Kind kind;
    double value;
    const char* meaning;
};

std::span<const RegisterDef> register_map();
const RegisterDef* find_register(int reference);

// Writes every default of the map into the bank; the network address
// register gets the address the meter answers at.
void load_defaults(Bank& bank, uint8_t slave);
// Puts one register of the map back to its default.
void load_default(Bank& bank, int reference);

}  // namespace sim
