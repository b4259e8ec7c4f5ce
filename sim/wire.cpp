/*
 * Implements the byte-level helpers of the simulator's servers: the bitwise Modbus CRC-16 with its
 * check and append, the length of a request judged by function code, and UTF-8 to code page 1251.
 */
#include "wire.h"

namespace sim {

uint16_t crc16(const uint8_t* data, size_t size) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Bitwise, with no table: each byte is folded in and shifted out eight times; empty input
        // returns 0xFFFF.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

bool crc_ok(const std::vector<uint8_t>& frame) {
    // Anything under four bytes fails, even when its CRC would match.
    if (frame.size() < 4) return false;
    const uint16_t crc = crc16(frame.data(), frame.size() - 2);
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

void append_crc(std::vector<uint8_t>& frame) {
    const uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(crc & 0xFF);
    frame.push_back(crc >> 8);
}

int request_length(const std::vector<uint8_t>& buffer) {
    if (buffer.size() < 2) return 0;
    switch (buffer[1]) {
        // Address, function, four bytes of fields, CRC.
        case 3:
        case 4:
        case 6:
        case 8:
            return 8;
        case 16:
            // Address, function, start, quantity, byte count at [6], data, CRC: a byte count of 4
            // gives 13.
            return buffer.size() < 7 ? 0 : 9 + buffer[6];
        case 17:
            return 4;
        default:
            return -1;
    }
}

// Decodes one- to three-byte sequences; a four-byte lead or a sequence cut off at the end becomes
// '?'. Example: D0 96 decodes to U+0416 and is written as 0xC0 + 6 = 0xC6.
std::string to_cp1251(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = '?';
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            cp = (char32_t(c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            cp = (char32_t(c & 0x0F) << 12) | (char32_t(utf8[i + 1] & 0x3F) << 6) |
                 (utf8[i + 2] & 0x3F);
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        i += len;
        if (cp < 0x80)
            out += char(cp);
        else if (cp >= 0x0410 && cp <= 0x044F)
            out += char(0xC0 + (cp - 0x0410));
        else if (cp == 0x0401)
            out += char(0xA8);
        else if (cp == 0x0451)
            out += char(0xB8);
        else if (cp == 0x2116)
            out += char(0xB9);
        else
            out += '?';
    }
    return out;
}

}  // namespace sim
