#include "registers.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "app/config.h"
#include "link/linklib.h"
#include "link/traffic.h"
#include "link/values.h"

namespace {

// Up to number_of_retries tries (one for the probe); the link lock is held per try
// so that a handler waits at most one exchange behind a polling worker.
// Every try is recorded for the exchange monitor (link/traffic.h).
template <class Try>
bool with_tries(int tries, const traffic::Exchange& what, Try attempt) {
    for (int i = 0; i < tries; ++i) {
        std::lock_guard<std::mutex> hold(link_lock());
        if (config::c_program &&
            traffic::recorded(what, [&] { return attempt(*config::c_program); }) == 0)
            return true;
    }
    return false;
}

int retries() { return config::number_of_retries.load(); }

IntRead read_one(int reference, LinkLibrary::ReadWords LinkLibrary::*op, int tries, unsigned mask) {
    uint16_t words[2] = {0, 0};
    int address = register_address(reference);
    if (!with_tries(tries, {false, reference, 1, words},
                    [&](LinkLibrary& l) { return (l.*op)(words, address); }))
        return {};
    return IntRead{static_cast<long long>(words[0] & mask)};
}

IntRead read_two(int reference, LinkLibrary::ReadWords LinkLibrary::*op) {
    uint16_t words[4] = {0, 0, 0, 0};
    int address = register_address(reference);
    if (!with_tries(retries(), {false, reference, 2, words},
                    [&](LinkLibrary& l) { return (l.*op)(words, address); }))
        return {};
    return IntRead{static_cast<int32_t>((uint32_t(words[0]) << 16) | words[1])};
}

QString read_formatted(int reference, ValueFormat format, LinkLibrary::ReadWords LinkLibrary::*op) {
    uint16_t words[4] = {0, 0, 0, 0};
    int address = register_address(reference);
    if (!with_tries(retries(), {false, reference, 2, words},
                    [&](LinkLibrary& l) { return (l.*op)(words, address); }))
        return read_error;
    return format_words(words[0], words[1], format);
}

long long whole_value(const QString& text) {
    auto v = parse_whole(text);
    if (!v) throw ValueRefused("not a whole number: " + text.toStdString());
    return *v;
}

void check_range(long long value, long long low, long long high) {
    if (value < low || value > high) throw ValueRefused("out of range: " + std::to_string(value));
}

void write_word(long long value, int reference) {
    uint16_t word = static_cast<uint16_t>(value);
    int address = register_address(reference);
    with_tries(retries(), {true, reference, 1, &word},
               [&](LinkLibrary& l) { return l.write_discrete_output_type(&word, address); });
}

}  // namespace

QString IntRead::text() const { return value ? QString::number(*value) : read_error; }

std::mutex& link_lock() {
    static std::mutex lock;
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
    uint32_t buffer[2] = {static_cast<uint32_t>(value), 0};
    uint16_t words[2] = {static_cast<uint16_t>(buffer[0] >> 16),
                         static_cast<uint16_t>(buffer[0] & 0xFFFF)};
    int address = register_address(reference);
    with_tries(retries(), {true, reference, 2, words},
               [&](LinkLibrary& l) { return l.write_discrete_output_type32(buffer, address); });
}

void write_discrete_32(const QString& value, int reference) {
    write_discrete_32(whole_value(value), reference);
}

void write_entry(double value, int reference) {
    float single = static_cast<float>(value);
    if (std::isfinite(value) && !std::isfinite(single))
        throw ValueRefused("too large for a single-precision register");
    uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    uint16_t words[2] = {static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits & 0xFFFF)};
    int address = register_address(reference);
    with_tries(retries(), {true, reference, 2, words},
               [&](LinkLibrary& l) { return l.write_reg_entry(words, address); });
}

void write_entry(const QString& value, int reference) {
    auto number = parse_number(value);
    if (!number) throw ValueRefused("not a number: " + value.toStdString());
    write_entry(*number, reference);
}
