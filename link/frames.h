// Raw frames and line facts below the connection tab: the Modbus CRC-16, the
// identification and link-reset frames, their exchange on the port, the serial ports on
// offer, the bit rates and how a timeout is handed to the link library.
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

// Identification text of an answer: the bytes without the first three and the last
// three, decoded from CP1251. Six bytes or fewer give an empty text.
QString parse_answer(const QByteArray& answer);

// Writes a raw frame on a second handle of the port, under the link lock, and reads
// up to `answer_bytes` within `timeout_ms`. False when the port cannot be opened.
bool exchange_raw_frame(const QString& port, int rate, const QByteArray& frame, int answer_bytes,
                        int timeout_ms, QByteArray* answer);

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
