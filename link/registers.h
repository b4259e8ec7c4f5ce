// The register access functions: every register read and write of the monitor.
//
// A reference is a six-digit register number: 4xxxxx holding, 3xxxxx input; the
// zero-based address is xxxxx - 1.  Each function makes up to
// config::number_of_retries tries, holding the link lock for one try at a time.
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
// sent, and the handler that asked for the write ends (see tabs/widgets.h).
struct ValueRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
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
void write_entry(const QString& value, int reference);
void write_entry(double value, int reference);

// Text of two register words in a value format.
QString format_words(unsigned short high, unsigned short low, ValueFormat format);
