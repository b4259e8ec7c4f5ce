/*
 * Builds Modbus request frames with their CRC-16 appended, exchanges identification and link-reset
 * requests through request_with_tries, and lists ports, bit rates and timeout parts for the
 * connection tab. The frame builders and parse_answer work on raw bytes, while read_identification
 * and send_link_reset go through the link library's own calls.
 */
#include "frames.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <cmath>
#include <memory>

#include "link/linklib.h"
#include "link/registers.h"

uint16_t crc16_generator_hex(const QByteArray& bytes) {
    uint16_t crc = 0xFFFF;
    // Each byte is folded into the low byte and then shifted eight times; each bit shifted out
    // brings in the reflected polynomial.
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i) {
            bool low_bit = crc & 1;
            crc >>= 1;
            if (low_bit) crc ^= 0xA001;
        }
    }
    return crc;
}

QByteArray with_crc(QByteArray bytes) {
    uint16_t crc = crc16_generator_hex(bytes);
    bytes.append(static_cast<char>(crc & 0xFF));
    bytes.append(static_cast<char>(crc >> 8));
    return bytes;
}

QByteArray identification_frame(int address) {
    QByteArray request;
    request.append(static_cast<char>(address));
    request.append(char(0x11));
    return with_crc(request);
}

QByteArray link_reset_frame(int address) {
    QByteArray request;
    request.append(static_cast<char>(address));
    request.append("\x08\x00\x01\x00\x01", 5);
    return with_crc(request);
}

namespace {

QString from_cp1251(const QByteArray& bytes) {
    QStringDecoder cp1251("windows-1251");
    return cp1251.decode(bytes);
}

}  // namespace

QString parse_answer(const QByteArray& answer) {
    // Six bytes or fewer leave no text between the three head bytes and the three tail bytes; a
    // seven-byte answer gives one character.
    if (answer.size() <= 6) return {};
    return from_cp1251(answer.mid(3, answer.size() - 6));
}

QString read_identification(int tries) {
    // shared with the link thread's job: a try left running by a cancelled sequence
    // still writes into memory that lives
    auto data = std::make_shared<QByteArray>(255, '\0');
    auto length = std::make_shared<int>(-1);
    bool answered = request_with_tries(17, false, tries, [data, length](LinkLibrary& link) {
        if (!link.report_slave_id) return -1;
        *length = link.report_slave_id(reinterpret_cast<uint8_t*>(data->data()), int(data->size()));
        return *length < 0 ? -1 : 0;
    });
    // the data ends with the run indicator
    if (!answered || *length <= 1) return {};
    return from_cp1251(data->left(*length - 1));
}

LinkReset send_link_reset() {
    // one try under the link lock: the library waits the response time for the echo
    // and takes it off the line
    const bool echoed = request_with_tries(8, true, 1, [](LinkLibrary& link) {
        return link.reset_link_settings ? link.reset_link_settings() : -1;
    });
    if (echoed) return LinkReset::confirmed;
    // A failure of 4 after the single try maps to not_sent; any other failure maps to unconfirmed.
    return last_access_failure() == 4 ? LinkReset::not_sent : LinkReset::unconfirmed;
}

QStringList serial_ports() {
    QStringList ports;
    QDir dev(QStringLiteral("/dev"));
    // QDir::System is needed for device nodes, which Qt lists as system files.
    for (const QString& name :
         dev.entryList({QStringLiteral("ttyUSB*")}, QDir::System | QDir::Files, QDir::Unsorted))
        ports << dev.filePath(name);
    for (const QString& path :
         qEnvironmentVariable("KALMIR_EXTRA_PORTS").split(':', Qt::SkipEmptyParts))
        if (QFileInfo::exists(path)) ports << path;
    return ports;
}

const QStringList& bit_rates() {
    static const QStringList rates = {"1200",  "2400",  "4800",  "9600",
                                      "19200", "38400", "57600", "115200"};
    return rates;
}

TimeoutParts split_timeout(double seconds) {
    double whole = std::trunc(seconds);
    // The fraction is cut toward zero: 2.5 seconds gives 2 seconds and 500000 microseconds.
    return {static_cast<uint32_t>(whole), static_cast<uint32_t>((seconds - whole) * 1000000.0)};
}
