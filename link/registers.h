// The register access functions: every register read and write of the monitor, and the
// one place that serves them from a settings file instead while one is open for editing
// (link/file_image.h): then nothing goes on the wire.
//
// A reference is a six-digit register number: 4xxxxx holding, 3xxxxx input; the
// zero-based address is xxxxx - 1.  Each function makes up to
// config::number_of_retries tries, holding the link lock for one try at a time; an
// exception answer is the meter's answer and ends them.
#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

// An integer read: the value, or the failure a field shows as "error".
struct IntRead {
    std::optional<long long> value;

    bool ok() const { return value.has_value(); }
    QString text() const;
    // True when the read gave a value in [low, high].
    bool in(long long low, long long high) const {
        return value && *value >= low && *value <= high;
    }
};

// How a formatted read turns two register words into text.
enum ValueFormat {
    format_int4,
    format_float1,
    format_float2,
    format_float3,
    format_float4,
    format_float5,
    format_float6,
    format_float7,
};

// A write value that does not convert, or does not fit its registers: nothing was
// sent, and the handler that asked for the write ends (see tabs/widgets.h). It says
// why, so the field can tell the user.
struct ValueRefused : std::runtime_error {
    enum class Reason {
        not_a_number,  // the text is no number of the kind asked for (nor inf or nan)
        out_of_range,  // a number the registers cannot hold: see low and high
        not_in_file,   // a settings file is open for editing and does not hold the register
    };
    // A text that does not convert.
    explicit ValueRefused(const std::string& what)
        : std::runtime_error(what), reason(Reason::not_a_number) {}
    // A number outside [low, high], the registers' range in their own units; `whole`
    // for an integer register, false for a single-precision one.
    ValueRefused(const std::string& what, double low, double high, bool whole)
        : std::runtime_error(what),
          reason(Reason::out_of_range),
          low(low),
          high(high),
          whole(whole) {}

    // A register the settings file open for editing does not hold (link/file_image.h).
    static ValueRefused not_in_file(int reference) {
        ValueRefused refused("not in the settings file: " + std::to_string(reference));
        refused.reason = Reason::not_in_file;
        return refused;
    }

    Reason reason;
    double low = 0;
    double high = 0;
    bool whole = true;
};

// The text a field shows for a failed read.
inline const QString read_error = QStringLiteral("error");

// The lock that keeps link requests apart; raw frames take it too. The line is handed
// out in the order it was asked for: a handler pressed while a worker polls gets the
// next exchange, instead of waiting for as long as the worker keeps winning a plain
// mutex it lets go of and takes again at once.
class LinkLock {
public:
    void lock();
    void unlock();

private:
    std::mutex guard_;
    std::condition_variable turn_;
    unsigned long long next_ticket_ = 0;
    unsigned long long serving_ = 0;
};
LinkLock& link_lock();

// The meter search takes the line alone: while one lives on a thread, the requests of
// every other thread are not sent and fail as on a closed link (no-link handling).
class LineTakenHere {
public:
    LineTakenHere();
    ~LineTakenHere();
    LineTakenHere(const LineTakenHere&) = delete;
    LineTakenHere& operator=(const LineTakenHere&) = delete;
};
// True while the line is taken by another thread than the calling one.
bool line_taken_elsewhere();

struct LinkLibrary;
// Runs one call of the link library (a build_server, a close_connection) as a link
// request, under the link lock; on the user-interface thread without freezing the window.
int link_request(const std::function<int(LinkLibrary&)>& call);
// True when the open link's port has vanished or its line was hung up.
bool link_was_lost();
// `watcher` is called, on the thread of the failed access, whenever an access fails
// because the link was lost.
void watch_link_lost(std::function<void()> watcher);
// Accesses made on the calling thread that failed, since it started: a worker compares
// it before and after a cycle.
int failed_accesses_here();
// How the last access made on the calling thread ended: 0 answered as asked, else its
// last try's failure as the link library tells it (1 no answer, 2 garbled, 3 an answer
// that does not fit, 4 not sent, 100 + code a Modbus exception), -1 when unknown.
int last_access_failure();
// Whether the last access made on the calling thread that failed had sent its request
// (the meter may have carried a write out) or never put it on the line.
bool last_access_sent();
// Why an access failed, as the user reads it: "нет ответа", "прибор отказал,
// исключение 4", "связь потеряна" (`lost`), "нет связи".
QString access_failure_reason(int kind, bool lost);
// Accesses, on any thread, that found the link lost, since the program started. A
// polling worker that sees it grow stops: the window closes a lost link at once, so
// link_was_lost() may already be false again when the worker looks.
int link_losses();

// A link library request that names no register (the identification, the link-settings
// reset), made as a register access is: up to `tries` tries, recorded as `function`.
// `call` returns 0 for a good answer. True when a try succeeded.
bool request_with_tries(int function, bool write, int tries,
                        const std::function<int(LinkLibrary&)>& call);

// Zero-based register address of a reference: first digit dropped, minus one.
int register_address(int reference);

IntRead read_discrete(int reference);
IntRead read_16(int reference);
IntRead read_discrete_connect(int reference);
IntRead read_discrete_input(int reference);
IntRead read_16_input(int reference);
IntRead read_discrete32(int reference);
IntRead read_discrete32_input(int reference);
QString read_entry(int reference, ValueFormat format);
QString read_entry_input(int reference, ValueFormat format);

// Writes take the value first. Texts are converted first; a value out of the
// registers' range is refused like a text that does not convert.
void write_discrete(const QString& value, int reference);
void write_discrete(long long value, int reference);
void write_discrete_16(const QString& value, int reference);
void write_discrete_16(long long value, int reference);
void write_discrete_32(const QString& value, int reference);
void write_discrete_32(long long value, int reference);
// For the registers that hold a signed 32-bit number (the serial number, the operating
// time): -2147483648 to 2147483647, so what is written reads back as typed.
void write_signed_32(const QString& value, int reference);
void write_signed_32(long long value, int reference);
// The value write_signed_32 writes for `text`, refused (ValueRefused) as it would be:
// for a sequence that checks its input before it sends anything.
long long signed_32_value(const QString& text);
// A single-precision value; a negative zero goes out as +0, which is what was meant.
void write_entry(const QString& value, int reference);
void write_entry(double value, int reference);

// Text of two register words in a value format.
QString format_words(unsigned short high, unsigned short low, ValueFormat format);
