// What a meter says it is: its identification text and its serial number. Meters leave
// the factory at address 1 and are swapped on the same cable, so a port and an address
// do not tell one meter from another; these two do.
#pragma once

#include <QString>
#include <optional>

// Holding register of the meter's serial number (a signed 32-bit number, high word first).
inline constexpr int meter_serial_reg = 432777;

struct MeterIdentity {
    QString identification;           // empty when no try was answered well
    std::optional<long long> serial;  // none when its read failed

    bool operator==(const MeterIdentity&) const = default;
};

// The identification (Report Slave ID) and the serial number of the meter the link
// talks to: one exchange each, up to `tries` tries. Kept as the current identity.
MeterIdentity read_identity(int tries);

// The identity of the meter the link talks to, as last read (empty before the first).
MeterIdentity current_identity();
void set_current_identity(const MeterIdentity& identity);

// One text for comparing identities: the serial number and the identification.
QString identity_key(const MeterIdentity& identity);
