/*
 * Simulates one or more Modbus RTU meters sharing a pseudo-terminal, and optionally serves them
 * over Modbus TCP and over RTU-over-TCP. start opens the line and spawns the serve thread, a noise
 * thread and optionally a played master. serve reads bytes, cuts them into frames and passes each
 * to handle. handle calls respond, which logs the request, routes it by address to this meter or a
 * neighbour, applies fault rules and holes, and gets libmodbus's answer through a pipe. It also
 * computes when the answer is due. The bank, faults, holes, pacing and live model share one mutex,
 * the log has its own, and the pty descriptors are guarded by line_mutex.
 */
#include "meter.h"

#include <fcntl.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <utility>

#include "answer.h"
#include "bank.h"
#include "frame_cutter.h"
#include "live.h"
#include "pacing.h"
#include "register_map.h"
#include "rtu_stream.h"
#include "tcp_gateway.h"
#include "wire.h"

namespace sim {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// This is both serve's poll timeout and the noise thread's idle sleep.
constexpr auto kPollPeriod = 20ms;
// The live model is advanced at most this often, by the seconds actually elapsed.
constexpr auto kLivePeriod = 100ms;
// The identification text is padded with spaces or cut to exactly this many bytes.
constexpr size_t kIdentificationLength = 18;

bool is_write(uint8_t function) { return function == 6 || function == 16; }

// Reads a big-endian word. The caller has checked that bytes at and at+1 exist.
uint16_t be16(const std::vector<uint8_t>& f, size_t at) { return uint16_t(f[at] << 8 | f[at + 1]); }

// Splits a raw RTU frame into a Request. Fields stay at their defaults when the frame is too
// short. Validity rests only on the CRC. Example: the 8-byte read 01 03 00 92 00 01 + CRC has a
// 6-byte body, giving address 0x92 and count 1.
Request parse(const std::vector<uint8_t>& frame) {
    Request r;
    r.raw = frame;
    r.valid = crc_ok(frame);
    if (frame.size() >= 1) r.slave = frame[0];
    if (frame.size() >= 2) r.function = frame[1];
    const size_t body = frame.size() >= 2 ? frame.size() - 2 : 0;  // without the CRC
    switch (r.function) {
        case 3:
        case 4:
            if (body >= 6) {
                r.address = be16(frame, 2);
                r.count = be16(frame, 4);
            }
            break;
        case 6:
            if (body >= 6) {
                r.address = be16(frame, 2);
                r.count = 1;
                r.values = {be16(frame, 4)};
            }
            break;
        case 16:
            if (body >= 7) {
                r.address = be16(frame, 2);
                r.count = be16(frame, 4);
                // Values start after the byte-count byte at offset 6. No more than count values
                // are taken, and none past the body, so a truncated frame gives fewer values than
                // count.
                for (size_t at = 7; at + 2 <= body && r.values.size() < r.count; at += 2)
                    r.values.push_back(be16(frame, at));
            }
            break;
        default:
            break;
    }
    return r;
}

// A rule with first 0 matches every request of its functions. A ranged rule never matches requests
// without a reference (functions 8 and 17). last below first means first alone. Example: rule
// 400010..400012 against a read at 400011 of 5 registers gives 400011 <= 400012 and 400015 >=
// 400010, a match.
bool touches(const Fault& fault, const Request& r) {
    if (!fault.function.has(r.function)) return false;
    if (fault.first == 0) return true;
    const int ref = r.reference();
    if (ref == 0) return false;
    const int last = fault.last < fault.first ? fault.first : fault.last;
    const int count = r.count > 0 ? r.count : 1;
    return ref <= last && ref + count - 1 >= fault.first;
}

std::vector<uint8_t> exception_reply(const Request& r, uint8_t code) {
    std::vector<uint8_t> reply{r.slave, uint8_t(r.function | 0x80), code};
    append_crc(reply);
    return reply;
}

// The pty master is non-blocking. When it is full, this waits up to 20 ms for room and retries.
// Any other error, or a write of 0, gives up with the rest unsent.
void write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 20);
        } else {
            return;
        }
    }
}

// An unlisted speed maps to 0, so it never equals a --baud rate and such a meter stays silent.
int speed_value(speed_t speed) {
    static const std::pair<speed_t, int> speeds[] = {
        {B1200, 1200},   {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    for (const auto& [code, value] : speeds)
        if (code == speed) return value;
    return 0;
}

// Bits of one character as the line is set.  A pty keeps no PARENB (Linux clears
// it), but keeps INPCK, which a program that asks for parity sets with it.
int character_bits(const termios& tio) {
    int data = 8;
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            data = 5;
            break;
        case CS6:
            data = 6;
            break;
        case CS7:
            data = 7;
            break;
        default:
            break;
    }
    const bool parity = (tio.c_cflag & PARENB) || (tio.c_iflag & INPCK);
    // One start bit, the data bits, parity if set, and one or two stop bits. 8N1 gives 10, 8E1
    // gives 11, 8N2 gives 11.
    return 1 + data + (parity ? 1 : 0) + ((tio.c_cflag & CSTOPB) ? 2 : 1);
}

// The first instant at or after `t` that is a whole number of ticks of the clock.
Clock::time_point on_tick(Clock::time_point t, std::chrono::milliseconds tick) {
    const auto since = t.time_since_epoch();
    // Rounds up to a whole tick. With a 16 ms tick, 33 ms becomes ceil(33/16)=3 ticks, that is 48
    // ms, while exactly 32 ms stays 32 ms.
    const auto ticks = (since + tick - Clock::duration(1)) / tick;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(ticks * tick));
}

}  // namespace

// Turns the zero-based protocol address into the meter's numbering. For example, holding address
// 0x92 (146) becomes 400147. Functions with no register give 0.
int Request::reference() const {
    switch (function) {
        case 3:
        case 6:
        case 16:
            return 400001 + address;
        case 4:
            return 300001 + address;
        default:
            return 0;
    }
}

struct Meter::Impl {
    Options options;

    // It also guards the pacing, the holes and options.identification, which swap_in can change
    // while answers are built.
    mutable std::mutex mutex;  // the bank, the fault rules, the live model
    Bank bank;
    std::vector<Fault> faults;
    // 200000 entries cover references 300001 to 500000. References outside that range are never
    // holes.
    std::vector<bool> holes;  // by reference - 300001: input registers, then holding registers
    Pacing pacing;
    Live live;
    // The noise fields are read by the noise thread without a lock, so set_noise can change them
    // while it runs.
    std::atomic<int> noise_bytes{0};
    std::atomic<int> noise_period_ms{0};
    std::thread noise_thread;
    std::thread master_thread;
    std::atomic<uint64_t> bytes_in{0};
    std::mutex line_mutex;  // the noise thread against closing the line
    std::atomic<bool> live_on{false};

    mutable std::mutex log_mutex;
    mutable std::condition_variable log_changed;
    std::vector<Request> log;

    modbus_t* ctx = nullptr;
    // Index 1 is the socket handed to libmodbus, and index 0 is where modbus_answer reads the
    // reply back.
    int reply_pipe[2] = {-1, -1};
    int master = -1;
    int own_slave = -1;  // keeps the line up while the monitor reopens its port
    std::string port;
    // These Impls belong to other Meters, which must outlive this one's threads. The serve, master
    // and noise threads read the list without a lock.
    std::vector<Impl*> neighbours;  // further meters on this line (share_line)
    std::unique_ptr<TcpGateway> gateway;
    std::unique_ptr<RtuStreamServer> stream;
    std::thread thread;
    std::atomic<bool> running{false};

    explicit Impl(Options o) : options(std::move(o)) {
        pacing = options.pacing;
        live_on = options.live;
        // Every one of the 65536 input and holding addresses exists in the mapping, so anything
        // outside the meter's map answers data unless it is marked as a hole.
        bank.map = modbus_mapping_new(0, 0, 65536, 65536);
        load_defaults(bank, options.slave);
        if (options.serial_number != 0) bank.set_u32(432777, options.serial_number);
        reset_holes();
        // This RTU context is never connected. open_pipe points its socket at the pipe, so
        // modbus_reply only formats answers and applies writes to bank.map.
        ctx = modbus_new_rtu("/dev/null", 19200, 'N', 8, 1);
        if (ctx) modbus_set_slave(ctx, options.slave);
    }

    ~Impl() {
        close_line();
        for (int& fd : reply_pipe)
            if (fd >= 0) ::close(std::exchange(fd, -1));
        if (ctx) modbus_free(ctx);
        modbus_mapping_free(bank.map);
    }

    // The pty slave end is opened here and kept open, raw and non-blocking. Reads on the master
    // then work before the monitor opens the port, and the line survives the monitor closing and
    // reopening it.
    bool open_line() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0) return false;
        char name[128];
        if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
            ::ptsname_r(master, name, sizeof name) != 0) {
            close_line();
            return false;
        }
        port = name;
        own_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (own_slave < 0) {
            close_line();
            return false;
        }
        termios tio{};
        ::tcgetattr(own_slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(own_slave, TCSANOW, &tio);
        if (!open_pipe()) {
            close_line();
            return false;
        }
        return true;
    }

    // The pipe libmodbus writes our answers into.
    bool open_pipe() {
        // A restart, or share_line followed by start, would otherwise leak the earlier pipe.
        for (int& fd : reply_pipe)
            if (fd >= 0) ::close(std::exchange(fd, -1));  // from an earlier start
        if (::pipe2(reply_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        modbus_set_socket(ctx, reply_pipe[1]);
        return true;
    }

    void close_line() {
        // Holding line_mutex means the noise thread and handle never write to a descriptor that is
        // being closed.
        std::lock_guard lock(line_mutex);
        if (own_slave >= 0) ::close(std::exchange(own_slave, -1));
        if (master >= 0) ::close(std::exchange(master, -1));
    }

    void append_log(Request r) {
        {
            std::lock_guard lock(log_mutex);
            log.push_back(std::move(r));
        }
        // Notifying after the lock is released lets the woken waiter take the lock at once.
        log_changed.notify_all();
    }

    static constexpr int kFirstReference = 300001;
    static constexpr int kReferences = 200000;

    // With holes off, nothing is a hole. With them on, every reference is a hole except those in
    // the register map, plus the second word of each 32-bit kind.
    void reset_holes() {
        holes.assign(kReferences, options.holes);
        if (!options.holes) return;
        for (const RegisterDef& def : register_map()) {
            holes[size_t(def.reference - kFirstReference)] = false;
            if (def.kind != Kind::u16) holes[size_t(def.reference + 1 - kFirstReference)] = false;
        }
    }

    bool is_hole(int reference) const {
        const int at = reference - kFirstReference;
        return at >= 0 && at < kReferences && holes[size_t(at)];
    }

    // True when a read or write touches a register the meter does not have.
    bool spans_hole(const Request& r) const {
        // A count of 0 is checked as one register. This takes mutex itself, so callers must not
        // hold it, which is why take_broadcast checks before locking.
        const int first = r.reference();
        if (first == 0) return false;
        std::lock_guard lock(mutex);
        for (int i = 0; i < std::max<int>(r.count, 1); ++i)
            if (is_hole(first + i)) return true;
        return false;
    }

    // The first rule that matches, with its count taken down; kind none if no rule.
    Fault take_fault(const Request& r) {
        std::lock_guard lock(mutex);
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (it->times == 0 || !touches(*it, r)) continue;
            if (it->after > 0) {  // served normally, and counted
                --it->after;
                continue;
            }
            Fault hit = *it;
            if (it->times > 0 && --it->times == 0) faults.erase(it);
            return hit;
        }
        return {};
    }

    // libmodbus builds the answer (and applies a write) into the pipe; we take it back.
    std::vector<uint8_t> modbus_answer(const std::vector<uint8_t>& frame) {
        std::vector<uint8_t> reply;
        const int length = modbus_reply(ctx, frame.data(), int(frame.size()), bank.map);
        if (length <= 0) return reply;
        reply.resize(size_t(length));
        size_t got = 0;
        while (got < reply.size()) {
            const ssize_t n = ::read(reply_pipe[0], reply.data() + got, reply.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        reply.resize(got);
        return reply;
    }

    void after_write(const Request& r) {
        if (!is_write(r.function)) return;
        // Each written register reaches the live model. A write of 2 registers at 400147 calls
        // on_write for 400147 and then 400148.
        for (int i = 0; i < r.count; ++i) live.on_write(bank, r.reference() + i);
    }

    // The function-17 reply is the address, 0x11, a byte count of 19, the 18 text bytes converted
    // to cp1251 and a run-indicator byte, followed by the CRC.
    std::vector<uint8_t> identification(const Request& r) const {
        std::string text;
        {
            std::lock_guard lock(mutex);
            text = to_cp1251(options.identification);
        }
        text.resize(kIdentificationLength, ' ');
        std::vector<uint8_t> reply(3 + kIdentificationLength + 1);
        reply[0] = r.slave;
        reply[1] = 0x11;
        reply[2] = uint8_t(kIdentificationLength + 1);
        std::copy(text.begin(), text.end(), reply.begin() + 3);
        reply.back() = 0xFF;  // run indicator: on
        append_crc(reply);
        return reply;
    }

    // The line a request came on: the pty whose settings the monitor made (-1: none to
    // read), and how the line paces its exchanges.
    struct Line {
        int fd = -1;
        Pacing pacing;
    };

    Line line_now() const {
        std::lock_guard lock(mutex);
        return {master, pacing};
    }

    // True when the monitor's end of the line runs at this meter's bit rate (or the
    // meter takes any rate).
    bool rate_matches(const Line& on) const {
        // Requests with no pty, such as TCP, RTU-over-TCP and the played master, take any rate. A
        // line whose settings cannot be read counts as a mismatch.
        if (options.baud == 0 || on.fd < 0) return true;
        termios tio{};
        if (::tcgetattr(on.fd, &tio) != 0) return false;
        return speed_value(cfgetospeed(&tio)) == options.baud;
    }

    // When an answer of `answer_bytes` to a request of `request_bytes` that ended at
    // `complete` reaches the monitor, if the meter sends it no sooner than `not_before`.
    Clock::time_point answer_due(const Line& on, size_t request_bytes, size_t answer_bytes,
                                 Clock::time_point complete, Clock::time_point not_before) const {
        // With no pacing, the answer is due as soon as it is allowed, without wire time.
        if (on.pacing.baud <= 0 && on.pacing.adapter_tick_ms <= 0)
            return std::max(complete, not_before);
        WireTiming timing;
        timing.baud = on.pacing.baud;
        termios tio{};
        if (on.fd >= 0 && ::tcgetattr(on.fd, &tio) == 0)
            timing.character_bits = character_bits(tio);
        if (on.pacing.baud > 0 && on.pacing.answer_delay) {
            std::lock_guard lock(mutex);
            // The meter's own answer-delay register is added only when pacing is by bit rate and
            // the delay is not switched off.
            timing.answer_delay_ms = bank.word(400002);
        }
        // The wire time of request and answer runs from the moment the request ended. A late fault
        // can only push the answer later. An adapter tick then rounds up to its next tick.
        Clock::time_point due = std::max(
            complete + exchange_time(timing, int(request_bytes), int(answer_bytes)), not_before);
        if (on.pacing.adapter_tick_ms > 0)
            due = on_tick(due, std::chrono::milliseconds(on.pacing.adapter_tick_ms));
        return due;
    }

    // Applies a broadcast write (address 0): every meter on the line takes it, none answers.
    void take_broadcast(const Request& r, const std::vector<uint8_t>& frame) {
        // Only writes are taken, and a write that touches a hole is dropped whole.
        if (!is_write(r.function) || spans_hole(r)) return;
        std::lock_guard lock(mutex);
        modbus_answer(frame);  // applies the write; libmodbus sends nothing for address 0
        after_write(r);
    }

    // Logs one request cut from the line and decides its answer (this meter's, or a
    // neighbour's for its address).
    Answer respond(const Request& r, const std::vector<uint8_t>& frame, Clock::time_point complete,
                   const Line& on) {
        // The request is logged here before routing. A neighbour that takes it logs it again in
        // its own log.
        append_log(r);
        if (!r.valid) return {};
        // An address that matches neither this meter nor a neighbour gets no answer.
        if (r.slave != 0 && r.slave != options.slave) {
            for (Impl* other : neighbours)
                if (other->options.slave == r.slave) return other->respond(r, frame, complete, on);
            return {};
        }
        // A meter set to another bit rate stays silent, as it could not decode the request.
        if (!rate_matches(on)) return {};
        // Each meter at a matching rate applies a broadcast write. No meter answers a broadcast.
        if (r.slave == 0) {
            take_broadcast(r, frame);
            for (Impl* other : neighbours)
                if (other->rate_matches(on)) other->take_broadcast(r, frame);
            return {};
        }

        // Fault rules come before holes, so an exception rule wins over exception 2.
        const Fault fault = take_fault(r);
        switch (fault.kind) {
            case FaultKind::silence:
                return {};
            case FaultKind::hang_up:
                return {Answer::Action::hang_up, {}, complete};
            case FaultKind::drop_connection:
                return {Answer::Action::drop_connection, {}, complete};
            default:
                break;
        }

        std::vector<uint8_t> reply;
        if (fault.kind == FaultKind::exception) {
            reply = exception_reply(r, fault.exception_code);
        } else if (spans_hole(r)) {
            reply = exception_reply(r, 2);  // illegal data address
        } else if (r.function == 17) {
            reply = identification(r);
        } else if (r.function == 8) {
            std::lock_guard lock(mutex);
            live.on_link_reset(bank, options.slave);
            // A link-settings reset is answered by echoing the request frame unchanged.
            reply = frame;
        } else {
            std::lock_guard lock(mutex);
            reply = modbus_answer(frame);
            // The live model hears a write only when libmodbus accepted it, not when it answered
            // with an exception.
            if (!reply.empty() && !(reply[1] & 0x80)) after_write(r);
        }
        if (reply.empty()) return {};

        // Flipping every bit of the last CRC byte leaves the rest of the answer intact.
        if (fault.kind == FaultKind::bad_crc) reply.back() ^= 0xFF;
        if (fault.kind == FaultKind::foreign) {
            // The answer claims the next address, so slave 1 answers as 2 and 255 wraps to 0. The
            // CRC is then recomputed, so the frame is valid but comes from the wrong meter.
            reply[0] = uint8_t(reply[0] + 1);
            reply.resize(reply.size() - 2);
            append_crc(reply);
        }
        if (fault.kind == FaultKind::short_answer && (r.function == 3 || r.function == 4) &&
            reply.size() >= 7 && reply[2] >= 2) {
            // A 2-register read reply is 9 bytes. It is cut to 5, its byte count drops from 4 to
            // 2, and with a new CRC it becomes 7 bytes, one register short.
            reply.resize(reply.size() - 4);  // the CRC and the last register
            reply[2] = uint8_t(reply[2] - 2);
            append_crc(reply);
        }
        // A late fault delays the earliest send by its delay, measured from the end of the
        // request.
        const auto not_before = fault.kind == FaultKind::late ? complete + fault.delay : complete;
        const auto due = answer_due(on, frame.size(), reply.size(), complete, not_before);
        return {Answer::Action::answer, std::move(reply), due};
    }

    // Answers one request that came over Modbus TCP (the gateway's thread).
    Answer respond_tcp(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& received,
                       Clock::time_point complete) {
        // The log keeps the TCP bytes as received rather than the RTU frame made from them. With
        // no pty, the rate check passes and the line's character size is not read.
        Request r = parse(frame);
        r.raw = received;
        r.tcp = true;
        Line on;
        {
            std::lock_guard lock(mutex);
            on.pacing = pacing;
        }
        return respond(r, frame, complete, on);
    }

    // Answers one request that came over RTU over TCP (the serial server's thread).
    Answer respond_stream(const std::vector<uint8_t>& frame, Clock::time_point complete) {
        Request r = parse(frame);
        r.stream = true;
        Line on;
        {
            std::lock_guard lock(mutex);
            on.pacing = pacing;
        }
        return respond(r, frame, complete, on);
    }

    // Answers one frame cut from the pty.  False when the line has been hung up.
    bool handle(const std::vector<uint8_t>& frame, Clock::time_point complete) {
        // The sleep runs on the serve thread, so frames that arrive meanwhile wait behind this
        // answer, as on a half-duplex line.
        const Answer outcome = respond(parse(frame), frame, complete, line_now());
        switch (outcome.action) {
            case Answer::Action::hang_up:
                close_line();
                return false;
            case Answer::Action::answer: {
                std::this_thread::sleep_until(outcome.due);
                std::lock_guard lock(line_mutex);
                write_all(master, outcome.frame);
                return true;
            }
            case Answer::Action::none:
            case Answer::Action::drop_connection:  // a line has no connection to drop
                return true;
        }
        return true;
    }

    // Noise comes from a thread of its own, so it can fall into an answer or the wait
    // for one, as on a real line.
    void make_noise() {
        // The seed is fixed, so each run produces the same noise bytes. Each byte is taken from
        // bits 16 to 23 of the generator's state.
        uint32_t seed = 12345;
        while (running) {
            const int bytes = noise_bytes;
            const int period = noise_period_ms;
            if (bytes <= 0 || period <= 0) {
                std::this_thread::sleep_for(kPollPeriod);
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(period));
            std::vector<uint8_t> rubbish(static_cast<size_t>(bytes));
            for (uint8_t& b : rubbish) {
                seed = seed * 1103515245u + 12345u;
                b = uint8_t(seed >> 16);
            }
            // RTU-over-TCP clients get the noise too, since they share the same line.
            if (stream) stream->send_to_all(rubbish);
            std::lock_guard lock(line_mutex);
            if (master >= 0) write_all(master, rubbish);
        }
    }

    // Bytes onto the line as a plant master's or a meter's transmitter puts them: to the
    // pty and every RTU-over-TCP connection. Unread bytes beyond a few frames are dropped,
    // as a line with nobody listening keeps none.
    void put_on_line(const std::vector<uint8_t>& bytes) {
        if (stream) stream->send_to_all(bytes);
        std::lock_guard lock(line_mutex);
        if (master < 0) return;
        int queued = 0;
        // Bytes the master end writes pile up unread at own_slave until the monitor opens the
        // port. Past 2048 of them, they are discarded.
        if (own_slave >= 0 && ::ioctl(own_slave, FIONREAD, &queued) == 0 && queued > 2048)
            ::tcflush(own_slave, TCIFLUSH);
        write_all(master, bytes);
    }

    // The plant master's cycle: reads of every meter, a write now and then.
    void play_master() {
        // One character is taken as 10 bit times. At 19200 bit/s that is 10000000/19200, or 520
        // µs.
        const int baud = options.master_baud > 0 ? options.master_baud : 19200;
        const auto character = std::chrono::microseconds(10000000 / baud);
        std::vector<uint8_t> slaves{options.slave};
        for (Impl* other : neighbours) slaves.push_back(other->options.slave);
        for (int cycle = 0; running; ++cycle) {
            for (uint8_t slave : slaves) {
                // Each frame is the address, the function, the zero-based start address as two
                // bytes and the count as two bytes. The CRC is appended when the frame is sent.
                std::vector<std::vector<uint8_t>> requests{
                    {slave, 4, 0x80, 0x1E, 0, 2},  // 332799 Q, l/min
                    {slave, 3, 0x00, 0x92, 0, 1},  // 400147 filter constant
                    {slave, 4, 0xC0, 0x48, 0, 2},  // 349225 temperature
                };
                // On cycles 9, 19, 29 and so on, the filter constant is written as 1 + cycle % 20,
                // that is 10, 20, 10 and so on.
                if (cycle % 10 == 9)
                    requests.push_back({slave, 6, 0x00, 0x92, 0, uint8_t(1 + cycle % 20)});
                for (std::vector<uint8_t>& frame : requests) {
                    if (!running) return;
                    append_crc(frame);
                    put_on_line(frame);
                    // The request counts as complete once its bytes would have crossed the wire.
                    // An 8-byte frame at 19200 bit/s takes about 4.2 ms.
                    const auto complete = Clock::now() + frame.size() * character;
                    std::this_thread::sleep_until(complete);
                    Request r = parse(frame);
                    r.played = true;
                    Line quiet{-1, {}};  // the master's own timing, not the monitor's
                    // respond routes the request to whichever meter on the line has this address,
                    // as for requests from the pty.
                    const Answer answer = respond(r, frame, complete, quiet);
                    if (answer.action == Answer::Action::answer) {
                        std::this_thread::sleep_for(2 * character);  // the meter turns round
                        put_on_line(answer.frame);
                        std::this_thread::sleep_for(answer.frame.size() * character);
                    }
                    std::this_thread::sleep_for(
                        std::chrono::milliseconds(20));  // the master's pace
                }
            }
        }
    }

    void tick_live(double seconds) {
        // The flag is atomic, so set_live works without taking mutex.
        if (!live_on) return;
        std::lock_guard lock(mutex);
        live.tick(bank, seconds);
    }

    void serve() {
        FrameCutter cutter;
        Clock::time_point last_tick = Clock::now();
        while (running) {
            pollfd p{master, POLLIN, 0};
            // The timeout lets frames whose trailing silence has passed be cut, and live ticks
            // run, even when no bytes arrive.
            const int ready = ::poll(&p, 1, int(kPollPeriod.count()));
            if (ready > 0 && (p.revents & POLLIN)) {
                uint8_t chunk[512];
                const ssize_t n = ::read(master, chunk, sizeof chunk);
                if (n > 0) bytes_in += uint64_t(n);
                if (n > 0) cutter.add(chunk, size_t(n), Clock::now());
            } else if (ready > 0) {
                std::this_thread::sleep_for(kPollPeriod);  // no reader on the line yet
            }

            // The cutter releases frames whose closing silence has elapsed by now. Each frame's
            // completion time is the time of its last byte.
            while (auto frame = cutter.next(Clock::now())) {
                if (!handle(*frame, cutter.last_byte())) {
                    // After a hang-up, running is cleared, which also ends the noise and master
                    // loops. The line stays closed.
                    running = false;
                    return;
                }
            }

            const auto now = Clock::now();
            if (now - last_tick >= kLivePeriod) {
                const double seconds = std::chrono::duration<double>(now - last_tick).count();
                tick_live(seconds);
                // Only the first meter runs serve, so it advances its neighbours' live models too.
                for (Impl* other : neighbours) other->tick_live(seconds);
                last_tick = now;
            }
        }
    }
};

Meter::Meter(Options options) : d(std::make_unique<Impl>(std::move(options))) {}

Meter::~Meter() { stop(); }

bool Meter::start() {
    // A meter is refused if it is already started, or if its libmodbus context or mapping could
    // not be made.
    if (d->thread.joinable() || d->noise_thread.joinable() || d->master_thread.joinable() ||
        !d->ctx || !d->bank.map)
        return false;
    if (!d->open_line()) return false;
    if (d->options.tcp_port) {
        d->gateway = std::make_unique<TcpGateway>(
            [impl = d.get()](const auto& frame, const auto& received, Clock::time_point complete) {
                return impl->respond_tcp(frame, received, complete);
            });
        if (!d->gateway->start(*d->options.tcp_port)) {
            d->gateway.reset();
            d->close_line();
            return false;
        }
    }
    if (d->options.rtu_tcp_port) {
        d->stream = std::make_unique<RtuStreamServer>(
            [impl = d.get()](const auto& frame, Clock::time_point complete) {
                return impl->respond_stream(frame, complete);
            });
        // When this start fails, everything opened earlier is undone, so start leaves nothing open
        // on failure.
        if (!d->stream->start(*d->options.rtu_tcp_port)) {
            d->stream.reset();
            if (d->gateway) d->gateway->stop();
            d->close_line();
            return false;
        }
    }
    // running is set before the threads start, because each of their loops exits as soon as it
    // reads false.
    d->running = true;
    d->thread = std::thread([this] { d->serve(); });
    d->noise_thread = std::thread([this] { d->make_noise(); });
    if (d->options.master) d->master_thread = std::thread([this] { d->play_master(); });
    return true;
}

void Meter::stop() {
    // The network servers stop first, so no respond runs from their threads after the line closes.
    // Every step checks its own state, so calling this on a meter that never started does nothing.
    if (d->gateway) d->gateway->stop();
    if (d->stream) d->stream->stop();
    d->running = false;
    if (d->thread.joinable()) d->thread.join();
    if (d->noise_thread.joinable()) d->noise_thread.join();
    if (d->master_thread.joinable()) d->master_thread.join();
    d->close_line();
}

std::string Meter::port() const { return d->port; }

int Meter::tcp_port() const { return d->gateway ? d->gateway->port() : 0; }

int Meter::rtu_tcp_port() const { return d->stream ? d->stream->port() : 0; }

void Meter::drop_connections() {
    if (d->gateway) d->gateway->drop_connections();
    if (d->stream) d->stream->drop_connections();
}

void Meter::set_word(int reference, uint16_t value) {
    std::lock_guard lock(d->mutex);
    d->bank.set_word(reference, value);
}

uint16_t Meter::word(int reference) const {
    std::lock_guard lock(d->mutex);
    return d->bank.word(reference);
}

void Meter::set_u32(int reference, uint32_t value) {
    std::lock_guard lock(d->mutex);
    d->bank.set_u32(reference, value);
}

uint32_t Meter::u32(int reference) const {
    std::lock_guard lock(d->mutex);
    return d->bank.u32(reference);
}

void Meter::set_float(int reference, float value) {
    std::lock_guard lock(d->mutex);
    d->bank.set_float(reference, value);
}

float Meter::to_float(int reference) const {
    std::lock_guard lock(d->mutex);
    return d->bank.to_float(reference);
}

void Meter::add_hole(int reference) {
    std::lock_guard lock(d->mutex);
    const int at = reference - Impl::kFirstReference;
    // References outside 300001..500000 are ignored.
    if (at >= 0 && at < Impl::kReferences) d->holes[size_t(at)] = true;
}

void Meter::clear_holes() {
    std::lock_guard lock(d->mutex);
    d->reset_holes();
}

void Meter::set_fault(const Fault& fault) {
    std::lock_guard lock(d->mutex);
    // The given rule replaces every rule held before.
    d->faults.assign(1, fault);
}

void Meter::add_fault(const Fault& fault) {
    std::lock_guard lock(d->mutex);
    d->faults.push_back(fault);
}

void Meter::clear_faults() {
    std::lock_guard lock(d->mutex);
    d->faults.clear();
}

void Meter::share_line(Meter& other) {
    // A neighbour is never started, so its pipe is opened here for its modbus_answer. main links
    // neighbours before start, since the running threads read the list unlocked.
    if (other.d->open_pipe()) d->neighbours.push_back(other.d.get());
}

void Meter::set_pacing(const Pacing& pacing) {
    std::lock_guard lock(d->mutex);
    d->pacing = pacing;
}

Pacing Meter::pacing() const {
    std::lock_guard lock(d->mutex);
    return d->pacing;
}

// Bit-rate pacing without the meter's answer delay or an adapter tick.
void Meter::set_throttle_baud(int baud) { set_pacing({.baud = baud, .answer_delay = false}); }

void Meter::set_noise(int bytes, std::chrono::milliseconds period) {
    d->noise_period_ms = int(period.count());
    d->noise_bytes = bytes;
}

void Meter::set_live(bool on) { d->live_on = on; }

// Under one lock, changes the identification and the serial number in the register that takes it,
// as if another meter had been put on the line.
void Meter::swap_in(const std::string& identification, uint32_t serial_number) {
    std::lock_guard lock(d->mutex);
    d->options.identification = identification;
    d->bank.set_u32(432777, serial_number);
}

uint64_t Meter::line_bytes_in() const { return d->bytes_in; }

std::vector<Request> Meter::log() const {
    std::lock_guard lock(d->log_mutex);
    return d->log;
}

void Meter::clear_log() {
    std::lock_guard lock(d->log_mutex);
    d->log.clear();
}

std::vector<Request> Meter::take_log() {
    std::lock_guard lock(d->log_mutex);
    return std::exchange(d->log, {});
}

// True once the log holds at least n requests, and false if the timeout passes first.
bool Meter::wait_for_requests(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(d->log_mutex);
    return d->log_changed.wait_for(lock, timeout, [&] { return d->log.size() >= n; });
}

// Gives each meter on the line its own identity from its index. The diameter cycles through the
// list and the two-digit number is (index + 1) % 100. Index 0 gives diameter 50 and "01", and
// index 9 gives 50 again and "10". The serial number is the first one plus the index.
Options meter_on_line(Options base, int index, uint8_t slave) {
    static const int diameters[] = {50, 80, 25, 32, 40, 65, 15, 20, 10};
    constexpr uint32_t kFirstSerial = 2305017;  // the register map's
    char text[64];
    std::snprintf(text, sizeof text, "КАЛМИР КСИ Ду%d %02d",
                  diameters[size_t(index) % std::size(diameters)], (index + 1) % 100);
    base.slave = slave;
    base.identification = text;
    base.serial_number = kFirstSerial + uint32_t(index);
    if (index > 0) {  // the first meter's gateway and serial server serve the line
        base.tcp_port.reset();
        base.rtu_tcp_port.reset();
        base.master = false;  // one master on a line
    }
    return base;
}

}  // namespace sim
