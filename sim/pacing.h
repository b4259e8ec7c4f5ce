// The time an exchange takes on an RS-485 line, by the Modbus RTU timing: the
// simulator paces its answers by it and the benchmarks measure the monitor against it.
#pragma once

#include <chrono>

namespace sim {

struct WireTiming {
    int baud = 19200;
    // Start bit, 8 data bits, parity bit if any, stop bits: 10 on an 8N1 line, 11 with
    // parity or two stop bits.
    int character_bits = 10;
    // The meter's own wait before it answers (its holding register 400002).
    double answer_delay_ms = 0;
    // A USB adapter hands received bytes over only every this many milliseconds; 0: at once.
    double adapter_tick_ms = 0;
};

// Silence that ends a frame: 3.5 characters, fixed at 1.75 ms above 19200 bit/s.
double frame_gap_seconds(const WireTiming& timing);

// Request characters + gap + answer delay + answer characters + gap, rounded up to the
// adapter's tick: the time from sending a request to having its answer, for a request
// sent on a tick (as each request sent at once after the previous answer is).
double exchange_seconds(const WireTiming& timing, int request_bytes, int answer_bytes);

// The same as a clock duration.
std::chrono::nanoseconds exchange_time(const WireTiming& timing, int request_bytes,
                                       int answer_bytes);

}  // namespace sim
