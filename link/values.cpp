#include "values.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

std::string trimmed_ascii(QStringView text) { return text.trimmed().toString().toStdString(); }

}  // namespace

std::optional<double> parse_number(QStringView text) {
    std::string s = trimmed_ascii(text);
    const char* first = s.data();
    const char* last = s.data() + s.size();
    bool negate = false;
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
    if (magnitude > static_cast<unsigned long long>(1) << 62) return std::nullopt;
    long long v = static_cast<long long>(magnitude);
    return negative ? -v : v;
}

QString fixed_text(double value, int decimals) {
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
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
    if (!text.contains('.') && !text.contains('e')) text += QStringLiteral(".0");
    return text;
}
