// The traffic recorder: every exchange the monitor makes with the meter, in one
// place, for the exchange monitor window ("Монитор обмена").
//
// The register layer records each try, the identification and the link-settings reset
// included. Recording is a short lock and an append to a ring of the last
// `kept_entries` exchanges.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <vector>

namespace traffic {

// Which thread made an exchange: tagged by each worker when it starts.
enum class ThreadKind { window, measurement, doser, scan };

enum class Outcome {
    ok,
    timeout,    // no answer in time
    bad_crc,    // an answer with a bad CRC, or garbled
    exception,  // a Modbus exception answer (code in Entry::exception_code)
    wrong,      // an answer that does not fit the request
    not_sent,   // refused before sending: no link
};

// How a read went: alone, as a block of neighbouring registers (link/blocks.h), or
// alone in place of a block the meter refused or left unanswered.
enum class Via { single, block, fallback };

struct Entry {
    uint64_t number = 0;  // running number, from 1, given by the recorder
    qint64 time_ms = 0;   // wall clock at the start, ms since the epoch
    ThreadKind thread = ThreadKind::window;
    int function = 0;              // Modbus function code
    int reference = 0;             // six-digit register reference, 0 when none is named
    int count = 0;                 // registers read or written
    std::vector<uint16_t> values;  // written, or read when the read succeeded
    Outcome outcome = Outcome::ok;
    int exception_code = 0;
    double round_trip_ms = 0;
    Via via = Via::single;
};

inline constexpr size_t kept_entries = 10000;

// Tags the calling thread's exchanges from now on (threads start as window).
void set_thread_kind(ThreadKind kind);
ThreadKind thread_kind();

// Appends an exchange; number is assigned. Safe from any thread.
void record(Entry entry);

// One exchange as the register layer asks for it.
struct Exchange {
    bool write;
    int reference;  // 0 for a request that names no register
    int count;
    const uint16_t* words;  // the words written, or the buffer a read fills
    int function = 0;       // 0: the register function the reference and count imply
    Via via = Via::single;
};

// Records one try of `what`: `result` is the link library's return (0 success), the
// failure kind comes from its last_failure when it has one.
void record(const Exchange& what, int result, std::chrono::steady_clock::time_point started);

// Runs one try `call` (returning the link library's result), timed and recorded.
template <class Call>
int recorded(const Exchange& what, Call call) {
    auto started = std::chrono::steady_clock::now();
    int result = call();
    record(what, result, started);
    return result;
}

// Entries with a number above `after`, oldest first (at most the kept ones).
std::vector<Entry> entries_after(uint64_t after);
// Number of the newest entry (0 when none).
uint64_t last_number();
// Forgets every entry kept (numbers go on).
void clear();

// Outcome of the link library's last_failure code.
Outcome outcome_of_failure(int failure, int* exception_code);

QString thread_text(ThreadKind kind);
QString outcome_text(const Entry& entry);
QString function_text(int function);
// The function's text, with a block or a fallback in place of one said.
QString function_text(const Entry& entry);
QString values_text(const Entry& entry);
QString time_text(qint64 time_ms);

// The CSV header line and one entry's line (';'-separated, no line end); the last
// column says "block" or "fallback" where a read went so.
QString csv_header();
QString csv_line(const Entry& entry);

}  // namespace traffic
