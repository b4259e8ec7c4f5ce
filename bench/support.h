// What the benchmarks share: the monitor's start-up, a link to the simulated meter
// throttled to a baud rate, the wire-time model of the exchanges and timing a call.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "meter.h"
#include "pacing.h"

class MainWindow;

namespace bench {

// The short mode (KALMIR_BENCH_QUICK=1, `scripts/bench --quick`, run by CTest): each
// benchmark runs once through in its shortest form, so one that no longer runs is seen.
// Its figures are not worth reading.
bool quick();
// `n` rounds, one in the short mode.
int rounds(int n);
// `seconds` of polling or waiting, half a second at most in the short mode.
double span(double seconds);
// The cases a benchmark goes through, the first alone in the short mode.
template <class T>
std::vector<T> cases(std::initializer_list<T> all) {
    return quick() ? std::vector<T>{*all.begin()} : std::vector<T>(all);
}

// Milliseconds of one measurement cycle of the window's measurement tab, polled for
// `seconds` after its first whole cycle, counted from the requests `meter` received.
double cycle_ms(MainWindow& window, sim::Meter& meter, double seconds);

// The mean cycle without and with something on (`on` turns it on, `off` off again),
// over `rounds` rounds of 4 s each way, alternated so that a drift of the machine
// falls on both.
struct CyclePair {
    double without_ms = 0;
    double with_ms = 0;
};
CyclePair cycles_without_and_with(MainWindow& window, sim::Meter& meter, int rounds,
                                  const std::function<void()>& on,
                                  const std::function<void()>& off);

// Loads the link library into config::c_program; prints why and answers false when it
// cannot.
bool start_config();

// Opens the link to `meter` at `baud`, 8N1 (one try a request), and paces the meter to
// the bare wire time of that rate: no answer delay, no adapter tick.
void open_link(sim::Meter& meter, int baud);

// Bytes of the meter's answer to a request: a read answers with address, function,
// byte count, 2 bytes a register and CRC; the identification with 24; a write of one
// or several registers and the link-settings reset with 8.
int answer_bytes(const sim::Request& request);

// Modelled wire time of one exchange on the 8N1 line open_link makes, by the Modbus RTU
// timing the simulator paces with (sim::exchange_seconds): 10 bits a character and a
// frame gap after each of the two frames (3.5 characters, 1.75 ms above 19200 bit/s).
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
