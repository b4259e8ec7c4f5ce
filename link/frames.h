// Frames and line facts below the connection tab: the Modbus CRC-16, the
// identification and link-reset frames and their exchange through the link, the serial
// ports on offer, the bit rates and how a timeout is handed to the link library.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// Modbus CRC-16 (0xFFFF, reflected 0xA001); sent low byte first.
uint16_t crc16_generator_hex(const QByteArray& bytes);

// The bytes with their CRC appended, low byte first.
QByteArray with_crc(QByteArray bytes);

// Report Slave ID request for a meter address.
QByteArray identification_frame(int address);

// Request that resets the meter's link settings to their defaults (function 8,
// sub-function 1, data 1). The meter answers with the same eight bytes.
QByteArray link_reset_frame(int address);

// Identification text of a whole answer frame: the bytes without the first three
// (address, function, byte count) and the last three (run indicator, CRC), decoded from
// CP1251. Six bytes or fewer give an empty text.
QString parse_answer(const QByteArray& answer);

// The connected meter's identification text: Report Slave ID through the open link,
// its answer checked like every other, up to `tries` tries. Empty when no try was
// answered well: a bad answer is never read as a name.
QString read_identification(int tries);

// What became of a link-settings reset.
enum class LinkReset {
    confirmed,    // the meter echoed it
    unconfirmed,  // sent, and no good echo came within the response wait
    not_sent,     // no open link
};
// Resets the connected meter's link settings to their defaults through the open link.
// Sent once, never again: a meter may restart its link without echoing, and a second
// frame would reach it at settings it no longer has.
LinkReset send_link_reset();

// The serial ports on offer: the /dev/ttyUSB* nodes in directory order, then any
// paths named in KALMIR_EXTRA_PORTS (colon-separated) that exist.
QStringList serial_ports();

// A timeout of the link as build_server takes it: whole seconds and the fraction in
// microseconds (cut, not rounded).
struct TimeoutParts {
    uint32_t seconds;
    uint32_t micros;
};
TimeoutParts split_timeout(double seconds);

// The RS-485 bit rates, slowest first: the link's choices and, by position, the
// meter's own bit-rate setting.
const QStringList& bit_rates();

// Holding register read as the probe that a meter answers: its network address.
inline constexpr int probe_reg = 400001;
