/*
 * Parses and formats the numbers typed into and shown in the window. parse_number and parse_whole
 * take one optional sign over trimmed text and refuse anything std::from_chars leaves unread.
 * Whole numbers, here and in scaled_whole, are bounded to magnitudes up to 2^62. fixed_text and
 * shortest_text spell out NaN and the infinities themselves. scaled_whole multiplies the exact
 * decimal digits of a text by an integer factor, digit by digit, so 1.25 times 100 gives exactly
 * 125 instead of going through a double.
 */
#include "values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Trims surrounding white space; the parsers below then work on the resulting UTF-8 bytes.
std::string trimmed_ascii(QStringView text) { return text.trimmed().toString().toStdString(); }

}  // namespace

std::optional<double> parse_number(QStringView text) {
    std::string s = trimmed_ascii(text);
    const char* first = s.data();
    const char* last = s.data() + s.size();
    bool negate = false;
    // std::from_chars refuses a leading '+', so the sign is taken here and applied at the end;
    // "-0" therefore gives negative zero.
    if (first != last && (*first == '+' || *first == '-')) {
        negate = *first == '-';
        ++first;
    }
    // from_chars takes no sign of its own after ours, nor the "nan(...)" forms
    if (first == last || *first == '+' || *first == '-' || s.find('(') != std::string::npos)
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last) return std::nullopt;
    // "1e400" lands here. strtod returns an overflow as HUGE_VAL, the infinity, and the sign is
    // put back below, so "-1e400" gives -inf.
    if (ec == std::errc::result_out_of_range) {
        // beyond double's range: it reads as an infinity or as zero, like the meter's own tools
        value = std::abs(std::strtod(std::string(first, last).c_str(), nullptr));
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negate ? -value : value;
}

std::optional<long long> parse_whole(QStringView text) {
    std::string s = trimmed_ascii(text);
    const char* first = s.data();
    const char* last = s.data() + s.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    if (first == last || *first == '+' || *first == '-') return std::nullopt;
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(first, last, magnitude, 10);
    if (ec != std::errc() || end != last) return std::nullopt;
    // Magnitudes above 2^62 are refused for either sign, the same bound scaled_whole uses.
    if (magnitude > static_cast<unsigned long long>(1) << 62) return std::nullopt;
    long long v = static_cast<long long>(magnitude);
    return negative ? -v : v;
}

QString fixed_text(double value, int decimals) {
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Room for the integer digits of any finite double plus a moderate number of decimals; when
    // the text does not fit, to_chars fails and "nan" is returned.
    char buf[400];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return QStringLiteral("nan");
    return QString::fromLatin1(buf, end - buf);
}

QString shortest_text(double value) {
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, end - buf);
    // Keeps the text readable as a floating value: 3 becomes "3.0", while "0.5" or "1e+20" stay as
    // they are.
    if (!text.contains('.') && !text.contains('e')) text += QStringLiteral(".0");
    return text;
}

namespace {

// Digits of a decimal number without its sign and point, and how many of them
// stand after the point (negative: zeros to append).
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    long long fraction = 0;
};

std::optional<DecimalDigits> decimal_digits(QStringView text) {
    const std::string s = trimmed_ascii(text);
    size_t i = 0;
    DecimalDigits d;
    // Digits before and after the point are each optional, so "5", "5." and ".5" all parse. A text
    // with no digits, such as "." or "-", is refused by the check after the loop.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
    auto digit = [&](size_t at) { return at < s.size() && s[at] >= '0' && s[at] <= '9'; };
    while (digit(i)) d.digits += s[i++];
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (digit(i)) {
            d.digits += s[i++];
            ++d.fraction;
        }
    }
    if (d.digits.empty()) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool down = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) down = s[i++] == '-';
        if (!digit(i)) return std::nullopt;
        long long exponent = 0;
        // beyond this the product is 0 or too large whatever the digits
        while (digit(i)) exponent = std::min(exponent * 10 + (s[i++] - '0'), 100000LL);
        // The exponent moves the point: "1.25e1" gives digits 125 with fraction 1, and "5e3" gives
        // digits 5 with fraction -3.
        d.fraction += down ? exponent : -exponent;
    }
    // Anything after the number, such as a second point or a stray letter, refuses the whole text.
    if (i != s.size()) return std::nullopt;
    return d;
}

}  // namespace

std::optional<long long> scaled_whole(QStringView text, long long factor) {
    auto d = decimal_digits(text);
    if (!d || factor < 0) return std::nullopt;
    // Drop leading zeros; a number that is all zeros is 0 whatever its exponent.
    d->digits.erase(0, std::min(d->digits.find_first_not_of('0'), d->digits.size()));
    // A factor of 0 gives 0 for any valid text; a negative factor was refused above.
    if (d->digits.empty() || factor == 0) return 0;
    const long long whole_digits = static_cast<long long>(d->digits.size()) - d->fraction;
    // With 41 or more digits before the point, the value is at least 10^40 and is already beyond
    // 2^62 at factor 1. The check runs before zeros are appended, so an exponent at its cap of
    // 100000 never builds a long string.
    if (whole_digits > 40) return std::nullopt;
    // |value| < 10^whole_digits and factor < 10^19: below 10^-20 nothing reaches 1
    if (whole_digits < -20) return 0;
    if (d->fraction < 0) {
        // A negative fraction becomes trailing zeros: digits 5 with fraction -3 become 5000 with
        // fraction 0.
        d->digits.append(static_cast<size_t>(-d->fraction), '0');
        d->fraction = 0;
    }
    // digits x factor, schoolbook, least significant digit last
    std::string product(d->digits.size() + 20, '0');
    for (size_t k = 0; k < d->digits.size(); ++k) {
        unsigned __int128 carry = 0;
        size_t at = product.size() - 1 - k;
        // One digit times a factor near 2^63 overflows 64 bits, hence the 128-bit arithmetic. The
        // term's decimal digits are added in from position `at` leftwards, together with the
        // carry.
        unsigned __int128 term =
            static_cast<unsigned __int128>(d->digits[d->digits.size() - 1 - k] - '0') *
            static_cast<unsigned long long>(factor);
        while (term > 0 || carry > 0) {
            unsigned __int128 sum = (product[at] - '0') + (term % 10) + carry;
            product[at] = static_cast<char>('0' + sum % 10);
            carry = sum / 10;
            term /= 10;
            --at;
        }
    }
    // Dropping the last `fraction` digits removes the fractional part. "1.25" with factor 100
    // gives 12500 and keeps 125, while "0.005" with factor 100 gives 500, loses all three digits
    // and returns 0.
    product.resize(product.size() - static_cast<size_t>(d->fraction));  // truncation toward zero
    product.erase(0, std::min(product.find_first_not_of('0'), product.size()));
    if (product.empty()) return 0;
    // More than 19 digits is refused before std::stoull, which throws on a value beyond unsigned
    // long long.
    if (product.size() > 19) return std::nullopt;
    unsigned long long magnitude = std::stoull(product);
    if (magnitude > static_cast<unsigned long long>(1) << 62) return std::nullopt;
    long long v = static_cast<long long>(magnitude);
    return d->negative ? -v : v;
}
