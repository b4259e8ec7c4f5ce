#include "registers.h"

#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "link/blocks.h"
#include "link/change_log.h"
#include "link/file_image.h"
#include "link/linklib.h"
#include "link/sequence.h"
#include "link/traffic.h"
#include "link/values.h"
#include "state/config.h"

namespace {

// The words of one access. Shared with the link thread's job, so a try left running by
// a cancelled sequence still writes into memory that lives.
struct Words {
    uint16_t w[4] = {0, 0, 0, 0};
    uint32_t u32[2] = {0, 0};
};
using SharedWords = std::shared_ptr<Words>;
using LinkCall = std::function<int(LinkLibrary&)>;

thread_local int failed_here = 0;
std::atomic<std::thread::id> line_taker{};
thread_local int last_failure_here = 0;
thread_local bool last_sent_here = false;
std::atomic<int> losses{0};

std::mutex watcher_lock;
std::function<void()> link_lost_watcher;

void tell_link_lost() {
    std::function<void()> watcher;
    {
        std::lock_guard<std::mutex> hold(watcher_lock);
        watcher = link_lost_watcher;
    }
    if (watcher) watcher();
}

// One try of one exchange on the wire, under the link lock: everything the register
// layer sends goes through here, and every try is recorded for the exchange monitor
// (link/traffic.h). 0 when the meter answered as asked, else the kind of failure as the
// library tells it (read while the lock keeps it this try's), -1 when it cannot tell.
// `sent` tells whether the request went out on the line (a failure after it: the meter
// may have carried it out).
int exchange_try(const traffic::Exchange& what, const LinkCall& call, bool* sent) {
    std::lock_guard<LinkLock> hold(link_lock());
    *sent = false;
    // the search's probes alone go on the wire; a withdrawn request waited for the lock
    if (line_taken_elsewhere() || request_withdrawn()) return 4;
    LinkLibrary* library = config::c_program;
    if (!library) return -1;
    const int result = traffic::recorded(what, [&] { return call(*library); });
    const int kind = result == 0 ? 0 : library->last_failure ? library->last_failure() : 0;
    *sent = library->last_request_sent ? library->last_request_sent() != 0 : kind != 4;
    if (result == 0) return 0;
    return kind > 0 ? kind : -1;
}

// One try's end, shared with the link thread's job: a try left running by "Отмена"
// still writes into memory that lives.
struct TryEnd {
    bool ran = false;
    bool sent = false;
    int failure = -1;
};

// Up to `tries` tries (one for the probe); the link lock is held per try so that a
// handler waits at most one exchange behind a polling worker. After a lost link the
// remaining tries would fail at once: they are not made.
// `what.words` points into the access's shared words, which the job keeps alive.
bool with_tries(int tries, const traffic::Exchange& what, const LinkCall& call) {
    begin_access(what.write);
    change_log::Access noted(what.write, what.reference, what.count, what.words);
    bool sent = false;
    bool lost = false;
    for (int i = 0; i < tries; ++i) {
        auto end = std::make_shared<TryEnd>();
        try {
            last_failure_here = run_link_request([what, call, end] {
                end->ran = true;
                end->failure = exchange_try(what, call, &end->sent);
                return end->failure;
            });
        } catch (const SequenceCancelled&) {
            // "Отмена": a request already on the wire was waited for; it counts as what
            // it was, and nothing after it goes out
            last_failure_here = end->ran ? end->failure : 4;
            last_sent_here = sent || end->sent;
            if (last_failure_here == 0) {
                noted.done(true);
            } else {
                ++failed_here;
                noted.done(false, last_sent_here && last_failure_here < 100,
                           last_sent_here ? access_failure_reason(last_failure_here, false)
                                          : QStringLiteral("отменено"));
            }
            throw;
        }
        sent = sent || end->sent;
        if (last_failure_here == 0) {
            last_sent_here = true;
            return noted.done(true);
        }
        if (last_failure_here >= 100) break;  // an exception is the meter's answer: final
        if (link_was_lost()) {
            lost = true;
            ++losses;
            tell_link_lost();
            break;
        }
        if (request_withdrawn()) break;  // the window closes: no further try
    }
    ++failed_here;
    last_sent_here = sent;
    // an exception is the meter's refusal: not written, however it went out
    return noted.done(false, sent && last_failure_here < 100,
                      access_failure_reason(last_failure_here, lost));
}

int retries() { return config::number_of_retries.load(); }

// A settings file open for editing serves the access instead of the meter: no try, no
// traffic, no change log (the meter is not changed). A register it does not hold is a
// failed read, as a meter's unanswered one.
bool read_file(int reference, int count, uint16_t* words) {
    last_sent_here = false;
    for (int k = 0; k < count; ++k) {
        const auto word = file_image::word(reference + k);
        if (!word) {
            ++failed_here;
            last_failure_here = 4;
            return false;
        }
        words[k] = *word;
    }
    last_failure_here = 0;
    return true;
}

// A write into the open file; a register it does not hold (a command among them) is
// refused like a value that does not fit, and nothing changes.
void write_file(int reference, const uint16_t* words, int count) {
    if (!file_image::write(reference, words, count)) throw ValueRefused::not_in_file(reference);
    last_failure_here = 0;
    last_sent_here = false;
}

IntRead read_one(int reference, LinkLibrary::ReadWords LinkLibrary::*op, int tries, unsigned mask) {
    auto words = std::make_shared<Words>();
    int address = register_address(reference);
    traffic::Exchange what{false, reference, 1, words->w};
    if (file_image::is_open()) {
        if (!read_file(reference, 1, words->w)) return {};
    } else if (!read_from_block(what, words->w) &&
               !with_tries(tries, what, [=](LinkLibrary& l) { return (l.*op)(words->w, address); }))
        return {};
    return IntRead{static_cast<long long>(words->w[0] & mask)};
}

IntRead read_two(int reference, LinkLibrary::ReadWords LinkLibrary::*op) {
    auto words = std::make_shared<Words>();
    int address = register_address(reference);
    traffic::Exchange what{false, reference, 2, words->w};
    if (file_image::is_open()) {
        if (!read_file(reference, 2, words->w)) return {};
    } else if (!read_from_block(what, words->w) &&
               !with_tries(retries(), what,
                           [=](LinkLibrary& l) { return (l.*op)(words->w, address); }))
        return {};
    return IntRead{static_cast<int32_t>((uint32_t(words->w[0]) << 16) | words->w[1])};
}

QString read_formatted(int reference, ValueFormat format, LinkLibrary::ReadWords LinkLibrary::*op) {
    auto words = std::make_shared<Words>();
    int address = register_address(reference);
    traffic::Exchange what{false, reference, 2, words->w};
    if (file_image::is_open()) {
        if (!read_file(reference, 2, words->w)) return read_error;
    } else if (!read_from_block(what, words->w) &&
               !with_tries(retries(), what,
                           [=](LinkLibrary& l) { return (l.*op)(words->w, address); }))
        return read_error;
    return format_words(words->w[0], words->w[1], format);
}

long long whole_value(const QString& text) {
    auto v = parse_whole(text);
    if (v) return *v;
    // digits beyond any register ("99999999999999999999") are a number out of range
    static const QRegularExpression digits(QStringLiteral("^\\s*([+-]?)\\d+\\s*$"));
    const auto match = digits.match(text);
    if (!match.hasMatch()) throw ValueRefused("not a whole number: " + text.toStdString());
    return match.captured(1) == QStringLiteral("-") ? std::numeric_limits<long long>::min()
                                                    : std::numeric_limits<long long>::max();
}

void check_range(long long value, long long low, long long high) {
    if (value < low || value > high)
        throw ValueRefused("out of range: " + std::to_string(value), static_cast<double>(low),
                           static_cast<double>(high), true);
}

ValueRefused beyond_single() {
    const double largest = std::numeric_limits<float>::max();
    return ValueRefused("beyond a single-precision value", -largest, largest, false);
}

void write_u32(uint32_t value, int reference) {
    auto words = std::make_shared<Words>();
    words->u32[0] = value;
    words->w[0] = static_cast<uint16_t>(value >> 16);
    words->w[1] = static_cast<uint16_t>(value & 0xFFFF);
    if (file_image::is_open()) return write_file(reference, words->w, 2);
    int address = register_address(reference);
    with_tries(retries(), {true, reference, 2, words->w},
               [=](LinkLibrary& l) { return l.write_discrete_output_type32(words->u32, address); });
}

void write_word(long long value, int reference) {
    auto words = std::make_shared<Words>();
    words->w[0] = static_cast<uint16_t>(value);
    if (file_image::is_open()) return write_file(reference, words->w, 1);
    int address = register_address(reference);
    with_tries(retries(), {true, reference, 1, words->w},
               [=](LinkLibrary& l) { return l.write_discrete_output_type(words->w, address); });
}

}  // namespace

QString IntRead::text() const { return value ? QString::number(*value) : read_error; }

bool request_with_tries(int function, bool write, int tries, const LinkCall& call) {
    if (file_image::is_open()) {
        // the identification and the link-settings reset are the meter's: not sent
        ++failed_here;
        last_failure_here = 4;
        last_sent_here = false;
        return false;
    }
    return with_tries(tries, {write, 0, 0, nullptr, function}, call);
}

LineTakenHere::LineTakenHere() { line_taker = std::this_thread::get_id(); }

LineTakenHere::~LineTakenHere() { line_taker = std::thread::id{}; }

bool line_taken_elsewhere() {
    const std::thread::id taker = line_taker.load();
    return taker != std::thread::id{} && taker != std::this_thread::get_id();
}

int link_request(const std::function<int(LinkLibrary&)>& call) {
    if (file_image::is_open()) return -1;  // no link is built or closed behind a file
    return run_link_request([call] {
        std::lock_guard<LinkLock> hold(link_lock());
        if (line_taken_elsewhere()) return -1;
        return config::c_program ? call(*config::c_program) : -1;
    });
}

void watch_link_lost(std::function<void()> watcher) {
    std::lock_guard<std::mutex> hold(watcher_lock);
    link_lost_watcher = std::move(watcher);
}

int failed_accesses_here() { return failed_here; }

int last_access_failure() { return last_failure_here; }

bool last_access_sent() { return last_sent_here; }

QString access_failure_reason(int kind, bool lost) {
    if (lost) return QStringLiteral("связь потеряна");
    if (kind >= 100) return QStringLiteral("прибор отказал, исключение %1").arg(kind - 100);
    switch (kind) {
        case 1:
            return QStringLiteral("нет ответа");
        case 2:
            return QStringLiteral("ответ искажён");
        case 3:
            return QStringLiteral("неверный ответ");
        case 4:
            return QStringLiteral("нет связи");
    }
    return QStringLiteral("прибор не подтвердил");
}

int link_losses() { return losses.load(); }

bool link_was_lost() {
    return config::c_program && config::c_program->link_lost && config::c_program->link_lost();
}

void LinkLock::lock() {
    std::unique_lock<std::mutex> hold(guard_);
    const auto ticket = next_ticket_++;
    turn_.wait(hold, [&] { return serving_ == ticket; });
}

void LinkLock::unlock() {
    {
        std::lock_guard<std::mutex> hold(guard_);
        ++serving_;
    }
    turn_.notify_all();
}

LinkLock& link_lock() {
    static LinkLock lock;
    return lock;
}

int register_address(int reference) {
    QString digits = QString::number(reference).mid(1);
    return digits.toInt() - 1;
}

QString format_words(unsigned short high, unsigned short low, ValueFormat format) {
    uint32_t bits = (uint32_t(high) << 16) | low;
    if (format == format_int4) return QString::number(static_cast<int32_t>(bits));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return fixed_text(static_cast<double>(f), static_cast<int>(format));
}

IntRead read_discrete(int reference) {
    return read_one(reference, &LinkLibrary::read_discrete_output_type, retries(), 0xFFFF);
}

IntRead read_16(int reference) {
    return read_one(reference, &LinkLibrary::read_discrete_output_type, retries(), 0xFFFF);
}

IntRead read_discrete_connect(int reference) {
    if (file_image::is_open()) return {};  // a connect's probe finds no meter behind a file
    return read_one(reference, &LinkLibrary::read_discrete_output_type, 1, 0xFFFF);
}

IntRead read_discrete_input(int reference) {
    return read_one(reference, &LinkLibrary::read_discrete_input, retries(), 0xFF);
}

IntRead read_16_input(int reference) {
    return read_one(reference, &LinkLibrary::read_discrete_input, retries(), 0xFFFF);
}

IntRead read_discrete32(int reference) {
    return read_two(reference, &LinkLibrary::read_discrete_output_type32);
}

IntRead read_discrete32_input(int reference) {
    return read_two(reference, &LinkLibrary::read_discrete_input32);
}

QString read_entry(int reference, ValueFormat format) {
    return read_formatted(reference, format, &LinkLibrary::read_reg_entry);
}

QString read_entry_input(int reference, ValueFormat format) {
    return read_formatted(reference, format, &LinkLibrary::read_reg_entry_input);
}

void write_discrete(long long value, int reference) {
    check_range(value, 0, 0xFF);
    write_word(value, reference);
}

void write_discrete(const QString& value, int reference) {
    write_discrete(whole_value(value), reference);
}

void write_discrete_16(long long value, int reference) {
    check_range(value, 0, 0xFFFF);
    write_word(value, reference);
}

void write_discrete_16(const QString& value, int reference) {
    write_discrete_16(whole_value(value), reference);
}

void write_discrete_32(long long value, int reference) {
    // signed or unsigned 32-bit: the two registers hold either reading
    check_range(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max());
    write_u32(static_cast<uint32_t>(value), reference);
}

void write_discrete_32(const QString& value, int reference) {
    write_discrete_32(whole_value(value), reference);
}

void write_signed_32(long long value, int reference) {
    check_range(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    write_u32(static_cast<uint32_t>(value), reference);
}

void write_signed_32(const QString& value, int reference) {
    write_signed_32(signed_32_value(value), reference);
}

long long signed_32_value(const QString& text) {
    const long long value = whole_value(text);
    check_range(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return value;
}

void write_entry(double value, int reference) {
    // inf and nan would reach the meter as such: refused like a text that does not
    // convert; what rounds past the largest single does not fit
    if (!std::isfinite(value)) throw ValueRefused("not a finite value");
    float single = static_cast<float>(value);
    if (!std::isfinite(single)) throw beyond_single();
    if (single == 0.0f) single = 0.0f;  // -0 (or what rounds to it) goes out as +0
    uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    auto words = std::make_shared<Words>();
    words->w[0] = static_cast<uint16_t>(bits >> 16);
    words->w[1] = static_cast<uint16_t>(bits & 0xFFFF);
    if (file_image::is_open()) return write_file(reference, words->w, 2);
    int address = register_address(reference);
    with_tries(retries(), {true, reference, 2, words->w},
               [=](LinkLibrary& l) { return l.write_reg_entry(words->w, address); });
}

void write_entry(const QString& value, int reference) {
    auto number = parse_number(value);
    if (!number) throw ValueRefused("not a number: " + value.toStdString());
    // digits beyond even a double's range ("1e400") are a number too large, not a word
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    if (std::isinf(*number) && value.contains(digit)) throw beyond_single();
    write_entry(*number, reference);
}
