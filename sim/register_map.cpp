/*
 * Holds the meter's register table and writes its defaults into a Bank. Each entry gives a
 * reference, the kind that says how its default is encoded (one word, two-word integer or single
 * float) and a description, input registers (3xxxxx) first and then holding registers (4xxxxx).
 * store turns one entry into register words. load_defaults applies the whole table and then the
 * slave address, and load_default applies a single entry. register_map and find_register let other
 * code read the table itself without going through a bank.
 */
#include "register_map.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

using enum Kind;

// DN50 meter with water (1000 kg/m3), 12.5 l/min forward, initialised, dose preset 5 chosen.
constexpr RegisterDef kMap[] = {
    // Input registers: measurements and state
    {300022, u16, 0, "current output state (0 no error, 1 above upper, 2 below lower)"},
    {300039, u16, 0, "operating mode (0 work, 1 service, 2 setup)"},
    {300040, u16, 0, "current flow range (0 small, 1 medium, 2 large)"},
    {300050, u16, 0, "doser state (0 stopped, 1 started, 2 dosing)"},
    {316396, u16, 2048, "amplifier signal OUTP"},
    {316398, u16, 5000, "output current, uA"},
    {316483, u16, 0x1A2B, "software checksum"},
    {332793, u32, 0, "dosing time, s"},
    {332795, u32, 0x0080, "state word 1 (bit 7 initialised, bit 3 reverse flow)"},
    {332797, u32, 0, "state word 2"},
    {332799, real, 12.5, "flow, l/min"},
    {332801, u32, 1234, "forward volume, integer part, m3"},
    {332803, real, 0.5678, "forward volume, fraction, m3"},
    {332805, u32, 12, "reverse volume, integer part, m3"},
    {332807, real, 0.25, "reverse volume, fraction, m3"},
    {332809, real, 0, "dose delivered, m3"},
    {332857, u32, 1234, "forward mass, integer part, t"},
    {332859, real, 0.5678, "forward mass, fraction, t"},
    {332861, u32, 12, "reverse mass, integer part, t"},
    {332863, real, 0.25, "reverse mass, fraction, t"},
    {349205, real, 70.686, "greatest flow of the meter (Qнаиб), m3/h"},
    {349207, real, 1850, "channel resistance measured now, ohm"},
    {349209, real, 62.5, "frequency of universal output 1, Hz"},
    {349211, real, 31.25, "frequency of universal output 2, Hz"},
    {349215, real, 5012345, "current reference"},
    {349217, real, 1800, "reference resistance of the conductivity check, ohm"},
    {349225, real, 24.5, "internal temperature, C"},
    {349231, real, 12.5, "mass flow, kg/min"},
    {349233, real, 0, "dose delivered, t"},
    {349235, real, 0.5, "set dose, t"},
    {349237, real, 12.5, "user-averaged flow, l/min"},

    // Holding registers: settings and commands
    {400001, u16, 1, "network address"},
    {400002, u16, 50, "answer (RTS) delay, ms"},
    {400003, u16, 4, "bit rate index (4 = 19200)"},
    {400009, u16, 2, "model variant (0 Ex without current output, 2 ordinary)"},
    {400056, u16, 1, "current output follows (0 none, 1 flow, 2 test)"},
    {400058, u16, 2, "current output range (0 0-5, 1 0-20, 2 4-20 mA)"},
    {400060, u16, 5, "current output smoothing constant"},
    {400062, u16, 0, "current output calibration switch"},
    {400064, u16, 0, "current output calibration point (0, 4, 5, 20 mA)"},
    {400069, u16, 0, "RS-485 protocol (0 RTU, 1 ASCII)"},
    {400090, u16, 0, "secondary computer initialisation"},
    {400134, u16, 0, "polarisation compensation (0 off, 1 on)"},
    {400135, u16, 10, "flow cut-off on falling flow, 0.1 % of Qнаиб"},
    {400136, u16, 15, "flow cut-off on rising flow, 0.1 % of Qнаиб"},
    {400137, u16, 3, "main flow filter constant (index 0..10)"},
    {400138, u16, 1, "number of fast filters (index 0..5)"},
    {400139, u16, 0, "display flow units (0 l/min, 1 m3/h)"},
    {400140, u16, 0, "display volume units (0 m3, 1 l, 2 dl)"},
    {400141, u16, 0, "display resistance units (0 kOhm, 1 Ohm)"},
    {400142, u16, 0, "display first line quantity"},
    {400143, u16, 3, "display second line quantity"},
    {400144, u16, 0, "command: calibrate the conductivity check"},
    {400145, u16, 5, "empty-pipe fault reaction time, s"},
    {400146, u16, 5, "conductivity fault reaction time, s"},
    {400147, u16, 2, "conductivity check filter constant (0..10)"},
    {400149, u16, 0, "control input active level (0 high, 1 low)"},
    {400154, u16, 3, "universal output 1 type (bits 0-1) and level (bit 7)"},
    {400155, u16, 1, "universal output 1 event or link"},
    {400156, u16, 131, "universal output 2 type (bits 0-1) and level (bit 7)"},
    {400157, u16, 0, "universal output 2 event or link"},
    {400158, u16, 0, "ask for the password (0 no, 1 yes)"},
    {400159, u16, 0, "command: zero the accumulated volumes"},
    {400160, u16, 0, "command: save the standard reference"},
    {400163, u16, 0, "command: initialise the meter"},
    {400167, u16, 3, "reference filter constant (0..10)"},
    {400168, u16, 0, "universal outputs test mode (0 off, 1 on)"},
    {400172, u16, 0, "empty-pipe reaction (0 keep flow, 1 zero flow)"},
    {400174, u16, 0, "automatic calibration (0 off, 1 on)"},
    {400185, u16, 0, "conductivity check (0 on, 1 off)"},
    {400186, u16, 4, "selected dose (0..7 volume, 8..15 mass presets)"},
    {400187, u16, 0, "doser calibration (0 stop, 1 start)"},
    {400188, u16, 0, "dosing command (1 start, 0 stop)"},
    {400189, u16, 0, "automatic keypad blocking (0 off, 1 on)"},
    {400191, u16, 110, "display contrast"},
    {400192, u16, 1, "mass calculation (0 off, 1 on)"},
    {400193, u16, 0, "contrast range (0 low, 1 high)"},
    {400194, u16, 4, "user-average flow time (index 0..9 = 1..10 min)"},
    {400195, u16, 0, "HART short address"},
    {400196, u16, 0, "HART current formation (0 off, 1 on)"},
    {400197, u16, 0, "HART test mode (0 off, 1 on)"},
    {416385, u16, 0, "inter-byte pause, ms"},
    {416407, u16, 50, "nominal diameter, mm"},
    {416408, u16, 200, "range boundary 1, 0.01 % of Qнаиб"},
    {416409, u16, 400, "range boundary 2, 0.01 % of Qнаиб"},
    {416410, u16, 1000, "range boundary 3, 0.01 % of Qнаиб"},
    {416411, u16, 1500, "range boundary 4, 0.01 % of Qнаиб"},
    {416412, u16, 3000, "range boundary 5, 0.01 % of Qнаиб"},
    {416413, u16, 3500, "range boundary 6, 0.01 % of Qнаиб"},
    {416414, u16, 300, "empty-pipe threshold, % of Rэт"},
    {416415, u16, 150, "conductivity-out-of-range threshold, % of Rэт"},
    {416416, u16, 1000, "universal output 1 maximum frequency, Hz"},
    {416417, u16, 50, "universal output 1 impulse period, ms"},
    {416418, u16, 500, "universal output 2 maximum frequency, Hz"},
    {416419, u16, 50, "universal output 2 impulse period, ms"},
    {416420, u16, 1000, "test frequency F1, 0.1 Hz"},
    {416421, u16, 5000, "test frequency F2, 0.1 Hz"},
    {416422, u16, 1100, "universal output 1 emergency frequency, Hz"},
    {416423, u16, 550, "universal output 2 emergency frequency, Hz"},
    {416424, u16, 0, "settings password (0..999)"},
    {432775, u32, 1234567, "operating time, s"},
    {432777, u32, 2305017, "serial number"},
    {432779, u32, 1, "object number"},
    {449191, real, 200, "current output upper limit, l/min"},
    {449195, real, 0, "current output lower limit, l/min"},
    {449199, real, 0.0125, "measured current at the 0 mA point, mA"},
    {449203, real, 4.0031, "measured current at the 4 mA point, mA"},
    {449207, real, 5.0027, "measured current at the 5 mA point, mA"},
    {449211, real, 19.9968, "measured current at the 20 mA point, mA"},
    {449363, real, 0.86, "calibration K0+"},
    {449365, real, 0, "calibration P0+"},
    {449367, real, 0.86, "calibration K0-"},
    {449369, real, 0, "calibration P0-"},
    {449371, real, 0.86, "calibration K1+"},
    {449373, real, 0, "calibration P1+"},
    {449375, real, 0.86, "calibration K1-"},
    {449377, real, 0, "calibration P1-"},
    {449379, real, 0.86, "calibration K2+"},
    {449381, real, 0, "calibration P2+"},
    {449383, real, 0.86, "calibration K2-"},
    {449385, real, 0, "calibration P2-"},
    {449387, real, 200, "universal output 1 maximum flow, l/min"},
    {449389, real, 65, "universal output 1 KP, impulses per litre"},
    {449393, real, 200, "universal output 2 maximum flow, l/min"},
    {449395, real, 65, "universal output 2 KP, impulses per litre"},
    {449399, real, 200, "flow shown as 100 %, l/min"},
    {449401, real, 5000000, "standard reference"},
    {449431, real, 10, "current output test flow, l/min"},
    {449433, real, 0, "user flow range lower limit, l/min"},
    {449435, real, 1178.1, "user flow range upper limit, l/min"},
    {449437, real, 0, "user flow range lower limit, % of Qнаиб"},
    {449439, real, 100, "user flow range upper limit, % of Qнаиб"},
    {449441, real, 0.5, "set dose, m3"},
    {449443, real, 0.1, "volume dose 1, m3"},
    {449445, real, 0.2, "volume dose 2, m3"},
    {449447, real, 0.3, "volume dose 3, m3"},
    {449449, real, 0.4, "volume dose 4, m3"},
    {449451, real, 0.5, "volume dose 5, m3"},
    {449453, real, 0.6, "volume dose 6, m3"},
    {449455, real, 0.7, "volume dose 7, m3"},
    {449457, real, 0.8, "volume dose 8, m3"},
    {449459, real, 0, "actual volume delivered, for doser calibration, m3"},
    {449467, real, 1000, "density of the fluid, kg/m3"},
    {449469, real, 65, "universal output 1 KPm, impulses per kg"},
    {449471, real, 65, "universal output 2 KPm, impulses per kg"},
    {449473, real, 0.15, "mass dose 9, t"},
    {449475, real, 0.25, "mass dose 10, t"},
    {449477, real, 0.35, "mass dose 11, t"},
    {449479, real, 0.45, "mass dose 12, t"},
    {449481, real, 0.55, "mass dose 13, t"},
    {449483, real, 0.65, "mass dose 14, t"},
    {449485, real, 0.75, "mass dose 15, t"},
    {449487, real, 0.85, "mass dose 16, t"},
    {449489, real, 200, "current output upper limit, kg/min"},
    {449491, real, 0, "current output lower limit, kg/min"},
    {449493, real, 1, "HART current settling time, s"},
    {449495, real, 4, "HART fixed current, mA"},
    {449497, real, 12, "HART flow for 20 mA, m3/h"},
    {449499, real, 0, "HART flow for 4 mA, m3/h"},
    {449501, real, 1, "HART test flow, m3/h"},
    {449511, real, 62, "reference parameter R1, ohm"},
    {449513, real, 61.5, "reference parameter R2, ohm"},
    {449515, real, 120, "reference parameter L1, mH"},
    {449517, real, 118.5, "reference parameter L2, mH"},
    {449519, real, 1, "reference parameter Кус"},
};

// Writes one table entry into the bank at its reference, in the encoding its kind names; how the
// two words of a u32 or real are laid out is up to the Bank methods. A kind other than the three
// handled here leaves the bank unchanged.
void store(Bank& bank, const RegisterDef& def) {
    switch (def.kind) {
        case u16:
            // The default is held as a double, and the cast to 16 bits keeps values such as 0x1A2B
            // or 131 exact; every u16 default in the table fits in a word.
            bank.set_word(def.reference, uint16_t(def.value));
            break;
        case u32:
            // Going through int64_t first makes any whole default convert in a defined way: a
            // negative value would wrap modulo 2^32 rather than go straight from double to
            // unsigned. The u32 defaults here, the largest being 2305017, fit either way.
            bank.set_u32(def.reference, uint32_t(int64_t(def.value)));
            break;
        case real:
            // Narrowed to single precision, so a default such as 0.5678 or 70.686 is stored as the
            // nearest float, not exactly. Whole values up to 5012345 are still below 2^24 and stay
            // exact.
            bank.set_float(def.reference, float(def.value));
            break;
    }
}

}  // namespace

// The whole table in its source order, with input references ascending and then holding references
// ascending. The span views static storage, so it stays valid for the life of the program.
std::span<const RegisterDef> register_map() { return kMap; }

// A linear search for the entry whose starting reference equals `reference`, where the first match
// wins. The second word of a two-word entry (332800 for the flow at 332799) matches nothing and
// yields nullptr, as does any reference the map lacks. The pointer points into the static table.
const RegisterDef* find_register(int reference) {
    const auto it = std::find_if(std::begin(kMap), std::end(kMap),
                                 [&](const RegisterDef& d) { return d.reference == reference; });
    return it == std::end(kMap) ? nullptr : it;
}

// Resets every mapped register to the table's default. References the table lacks are not written
// here, so they keep whatever the bank already held.
void load_defaults(Bank& bank, uint8_t slave) {
    for (const RegisterDef& def : kMap) store(bank, def);
    // This must come after the loop, because the table's 400001 default is 1 and would overwrite a
    // slave address stored earlier. With slave 7, holding register 0 reads 7 afterwards.
    bank.set_word(400001, slave);
}

// Restores a single register to its table default and leaves the rest of the bank as it stands. An
// unmapped reference, or the second word of a pair, changes nothing. For 400001 this brings back
// 1, not the slave address that load_defaults set.
void load_default(Bank& bank, int reference) {
    if (const RegisterDef* def = find_register(reference)) store(bank, *def);
}

}  // namespace sim
