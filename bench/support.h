// What the benchmarks share: the monitor's start-up, a link to the simulated meter
// throttled to a baud rate, the wire-time model of the exchanges and timing a call.
#pragma once

#include <functional>
#include <vector>

#include "meter.h"

namespace bench {

// Loads the link library into config::c_program; prints why and answers false when it
// cannot.
bool start_config();

// Opens the link to `meter` at `baud` (one try a request) and throttles the meter to
// the wire time of that rate.
void open_link(sim::Meter& meter, int baud);

// Bytes of the meter's answer to a request: a read answers with address, function,
// byte count, 2 bytes a register and CRC; a write of one or several registers answers
// with 8 bytes.
int answer_bytes(const sim::Request& request);

// Modelled wire time of one exchange: 10 bits a byte and 3.5 characters of silence
// after each of the two frames.
double wire_seconds(int request_bytes, int answer_bytes, int baud);
// The same summed over the exchanges of a request log.
double wire_seconds(const std::vector<sim::Request>& log, int baud);

// Time one call of `run` takes, in seconds.
double seconds_of(const std::function<void()>& run);

// Median, best and worst of a set of figures.
struct Spread {
    double median = 0;
    double best = 0;
    double worst = 0;
};
Spread spread(std::vector<double> figures);

}  // namespace bench
