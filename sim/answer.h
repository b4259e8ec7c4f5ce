// What the meter makes of one request, whichever way it came (pty or Modbus TCP).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace sim {

struct Answer {
    enum class Action {
        none,             // no answer
        answer,           // `frame` at `due`
        hang_up,          // the way the request came goes away
        drop_connection,  // over TCP: that connection is closed; on the pty: none
    } action = Action::none;
    std::vector<uint8_t> frame;  // as an RTU frame: address, PDU, CRC
    std::chrono::steady_clock::time_point due;
};

}  // namespace sim
