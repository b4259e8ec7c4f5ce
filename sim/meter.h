// A simulated КАЛМИР КСИ meter: a Modbus RTU slave on a pseudo-terminal.
//
// The meter serves the whole register map (holding and input registers, with
// plausible defaults), answers Report Slave ID (function 17) with a CP1251
// identification text, accepts the link-settings reset (function 8), logs every
// request it receives and can be told to misbehave.  It runs on a thread of its
// own, so a test can drive the monitor on its own thread and look at the log.
#pragma once

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// One request as it arrived on the line (or over Modbus TCP).
struct Request {
    uint8_t slave = 0;
    uint8_t function = 0;          // 3, 4, 6, 16, 17, 8 ...
    uint16_t address = 0;          // zero-based register address (0 where the function has none)
    uint16_t count = 0;            // registers read or written (1 for function 6)
    std::vector<uint16_t> values;  // words written (functions 6 and 16)
    std::vector<uint8_t> raw;      // the whole frame, CRC included (over TCP: MBAP header and PDU)
    bool valid = true;             // false: bad CRC or a frame that could not be parsed
    bool tcp = false;              // came over Modbus TCP; `slave` is the unit id
    bool stream = false;           // came over RTU over TCP (a serial server's stream)
    bool played = false;           // sent by the simulator's own plant master (Options::master)

    // Six-digit register reference of the first register: 4xxxxx for holding
    // registers (functions 3, 6, 16), 3xxxxx for input registers (function 4), 0 otherwise.
    int reference() const;
};

enum class FaultKind {
    none,
    silence,       // no answer at all
    late,          // answer after `delay`
    bad_crc,       // answer with its last CRC byte flipped (TCP carries no CRC: unchanged)
    exception,     // Modbus exception answer with `exception_code`
    hang_up,       // close the line: the pseudo-terminal goes away (over TCP: the
                   // gateway, its connections and its port, goes away)
    foreign,       // the answer of another meter: the address byte is not ours
    short_answer,  // a read answer one register short (byte count and data)
    // no answer, and a request over TCP has its connection closed (the gateway lets
    // go of the monitor); on the pty this is silence
    drop_connection,
};

// The function codes a fault applies to: one code, a list, or (0 / empty) every function.
class Functions {
public:
    Functions() = default;
    Functions(int function) {  // NOLINT: a plain code reads as the set of that code
        if (function > 0 && function < 128) codes_.set(size_t(function));
    }
    Functions(std::initializer_list<int> functions) {
        for (int f : functions)
            if (f > 0 && f < 128) codes_.set(size_t(f));
    }
    bool every() const { return codes_.none(); }
    bool has(int function) const {
        return every() || (function > 0 && function < 128 && codes_.test(size_t(function)));
    }

private:
    std::bitset<128> codes_;
};

inline const Functions read_functions{3, 4};
inline const Functions write_functions{6, 16};

// A fault applies to every request, or only to requests touching the registers
// first..last (references, inclusive; e.g. 400001..400001), of the functions in
// `function`.  The first `after` matching requests are served normally; the fault
// applies from the next one on.  `times` < 0: for ever; otherwise it applies to that
// many matching requests and then lapses.  E.g. the port vanishes at the 4th write:
// {.kind = FaultKind::hang_up, .function = write_functions, .after = 3}.
struct Fault {
    FaultKind kind = FaultKind::none;
    int first = 0;  // 0: every request
    int last = 0;
    std::chrono::milliseconds delay{0};
    uint8_t exception_code = 2;
    int times = -1;
    Functions function{};  // every function unless given
    int after = 0;
};

// How long the meter takes to answer.  Off (baud 0) in tests, which want answers at
// once; the benchmarks and the demo pace the meter like one on an RS-485 line.
struct Pacing {
    // 0: answer at once.  Otherwise each exchange takes its wire time at this bit rate
    // (sim::exchange_seconds), characters counted as the monitor set the line: 11 bits
    // with parity or two stop bits, else 10.
    int baud = 0;
    // Paced answers also wait the meter's own answer delay (holding register 400002, ms).
    bool answer_delay = true;
    // A USB adapter's latency timer: answers reach the monitor only on whole multiples
    // of this many milliseconds (of a clock that runs on, as the adapter's does); 0: none.
    int adapter_tick_ms = 0;
};

struct Options {
    uint8_t slave = 1;
    // Identification text: 18 characters, sent in CP1251 (given here in UTF-8).
    std::string identification = "КАЛМИР КСИ Ду50 01";
    Pacing pacing{};
    // Changing flow, growing totals, dosing: on in the standalone simulator, off in tests
    // that want fixed values.
    bool live = false;
    // 0: answer at any bit rate. Otherwise the meter's own rate: a pty carries bytes at
    // no rate, so a request counts as heard only when the monitor's end of the line is
    // set to this speed (termios of the pty, read on our side); others go unanswered.
    int baud = 0;
    // Registers outside the register map are holes, as on a real meter: a request that
    // touches one is answered with exception 2 and refused whole.  Off: they read as 0.
    bool holes = false;
    // Written into the serial number register 432777; 0: the register map's.
    uint32_t serial_number = 0;
    // Also serve this meter, and those sharing its line, over Modbus TCP on
    // 127.0.0.1:port (0: a free port, see Meter::tcp_port), as a gateway to the line
    // would: the unit id is the meter's address; paced as the line, 10 bits a character.
    // None: the pty only.
    std::optional<uint16_t> tcp_port{};
    // Also serve the line as a serial server in transparent mode on 127.0.0.1:port (0: a
    // free port, see Meter::rtu_tcp_port): RTU frames over TCP, paced and faulted as the
    // line. None: not served so.
    std::optional<uint16_t> rtu_tcp_port{};
    // A plant master on the line: it polls every meter of the line in a cycle of reads
    // (flow, the filter constant, the temperature) with a write of the filter constant
    // every tenth cycle, each request and its answer put on the line (the pty, and every
    // RTU-over-TCP connection) at the wire time of `master_baud`, for listening to.
    bool master = false;
    int master_baud = 19200;
};

// Options of the meter at `index` (0, 1, ...) of several on one line: `base` with
// `slave`, an identification text and a serial number of its own ("КАЛМИР КСИ Ду50 01"
// and 2305017 for the first, "КАЛМИР КСИ Ду80 02" and 2305018 for the second, ...).
Options meter_on_line(Options base, int index, uint8_t slave);

class Meter {
public:
    explicit Meter(Options options = {});
    ~Meter();  // stops the thread and closes the pty
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;

    // Opens the pty, loads the register defaults and starts serving. False on failure.
    bool start();
    void stop();
    // Path of the slave side (/dev/pts/N): the port the monitor opens.
    std::string port() const;
    // The Modbus TCP port served on 127.0.0.1; 0 when none (or after start failed).
    int tcp_port() const;
    // The RTU-over-TCP port served on 127.0.0.1; 0 when none.
    int rtu_tcp_port() const;
    // Closes every Modbus TCP and RTU-over-TCP connection now open (the ports stay open
    // for new ones).
    void drop_connections();

    // Registers by reference (400001 = holding 0, 300001 = input 0).
    void set_word(int reference, uint16_t value);
    uint16_t word(int reference) const;
    void set_u32(int reference, uint32_t value);  // high word at the lower address
    uint32_t u32(int reference) const;
    void set_float(int reference, float value);  // IEEE single, high word first
    float to_float(int reference) const;

    // Makes the register at `reference` a hole (with or without Options::holes).
    void add_hole(int reference);
    // Back to the holes Options::holes gives.
    void clear_holes();

    void set_fault(const Fault& fault);  // replaces the fault rules with this one
    void add_fault(const Fault& fault);  // adds a rule (first match wins)
    void clear_faults();

    // Noise on the line: `bytes` bytes of rubbish every `period`, between frames; 0 ends it.
    void set_noise(int bytes, std::chrono::milliseconds period);

    // Puts `other` (constructed, not started) on this meter's line as a further meter,
    // over TCP too: requests for its address are answered from its own registers and
    // identification; broadcasts reach every meter.  Both logs hold its requests; this
    // meter's pacing paces the line.  Call before start, for as many meters as the line
    // has; `other` must outlive this meter.
    void share_line(Meter& other);

    // Another meter put on the cable in this one's place, at the same address: its
    // identification text and serial number, the rest of the registers as they stand.
    void swap_in(const std::string& identification, uint32_t serial_number);

    void set_pacing(const Pacing& pacing);
    Pacing pacing() const;
    // Paces the bare wire time at `baud`: no answer delay, no adapter tick (what the
    // benchmarks measure the monitor against); 0 answers at once.
    void set_throttle_baud(int baud);
    void set_live(bool on);

    // Bytes the monitor's end of the pty has written onto the line since the start.
    uint64_t line_bytes_in() const;

    std::vector<Request> log() const;
    void clear_log();
    // Hands over the requests logged so far and empties the log in one step.
    std::vector<Request> take_log();
    // Waits until the log holds at least n requests; false on timeout.
    bool wait_for_requests(size_t n, std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace sim
