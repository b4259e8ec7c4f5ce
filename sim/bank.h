// The meter's registers, addressed by reference: 4xxxxx is holding register
// xxxxx-1, 3xxxxx is input register xxxxx-1.  Two-register values keep their
// high 16 bits at the lower address.  No locking here: the Meter holds the lock.
#pragma once

#include <modbus/modbus.h>

#include <cstdint>
#include <cstring>

namespace sim {

struct Bank {
    modbus_mapping_t* map = nullptr;

    // nullptr for a reference outside both tables.
    uint16_t* slot(int reference) const {
        const int table = reference / 100000;
        const int address = reference % 100000 - 1;
        if (address < 0) return nullptr;
        if (table == 4 && address < map->nb_registers) return &map->tab_registers[address];
        if (table == 3 && address < map->nb_input_registers)
            return &map->tab_input_registers[address];
        return nullptr;
    }

    uint16_t word(int reference) const {
        const uint16_t* s = slot(reference);
        return s ? *s : 0;
    }
    void set_word(int reference, uint16_t value) {
        if (uint16_t* s = slot(reference)) *s = value;
    }

    uint32_t u32(int reference) const {
        return (uint32_t(word(reference)) << 16) | word(reference + 1);
    }
    void set_u32(int reference, uint32_t value) {
        set_word(reference, uint16_t(value >> 16));
        set_word(reference + 1, uint16_t(value & 0xFFFF));
    }

    float to_float(int reference) const {
        const uint32_t bits = u32(reference);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void set_float(int reference, float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        set_u32(reference, bits);
    }
};

}  // namespace sim
