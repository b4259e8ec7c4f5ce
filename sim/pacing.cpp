/*
 * Computes the Modbus RTU wire time of one request and answer exchange from a WireTiming, frame
 * gaps included, either in seconds or as a nanosecond clock duration.
 */
#include "pacing.h"

#include <cmath>

namespace sim {

double frame_gap_seconds(const WireTiming& timing) {
    if (timing.baud > 19200) return 1.75e-3;
    return 3.5 * timing.character_bits / timing.baud;
}

double exchange_seconds(const WireTiming& timing, int request_bytes, int answer_bytes) {
    double seconds = timing.answer_delay_ms / 1000;
    if (timing.baud > 0)
        seconds += double(request_bytes + answer_bytes) * timing.character_bits / timing.baud +
                   2 * frame_gap_seconds(timing);
    // E.g. 19200 baud, 10 bits, 8 + 9 bytes: 8.854 ms plus 3.646 ms of gaps is 12.5 ms; with 50 ms
    // delay it is 62.5 ms, and a 16 ms tick gives 64 ms.
    if (timing.adapter_tick_ms > 0) {
        const double tick = timing.adapter_tick_ms / 1000;
        // a hair of slack, so a time that is a whole number of ticks stays one
        seconds = std::ceil(seconds / tick - 1e-9) * tick;
    }
    return seconds;
}

std::chrono::nanoseconds exchange_time(const WireTiming& timing, int request_bytes,
                                       int answer_bytes) {
    return std::chrono::nanoseconds(
        std::llround(exchange_seconds(timing, request_bytes, answer_bytes) * 1e9));
}

}  // namespace sim
