// Bytes on the line: the Modbus CRC-16, where one request ends, and the
// meter's code page for its identification text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Modbus CRC-16: init 0xFFFF, reflected polynomial 0xA001; sent low byte first.
uint16_t crc16(const uint8_t* data, size_t size);
// True when the last two bytes are the CRC of the rest.
bool crc_ok(const std::vector<uint8_t>& frame);
void append_crc(std::vector<uint8_t>& frame);

// Length of the request that starts the buffer, judged by its function code:
// > 0 the whole frame's length, 0 the head is not in yet, -1 a function whose
// length cannot be told (the frame ends with the silence after it).
int request_length(const std::vector<uint8_t>& buffer);

// UTF-8 to code page 1251 (ASCII, Cyrillic А..я, Ёё, №); anything else becomes '?'.
std::string to_cp1251(const std::string& utf8);

}  // namespace sim
