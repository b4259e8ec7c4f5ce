/*
 * Names registers seen only on the wire. It looks each reference up first in the settings table,
 * then in the measurement page's readings, and formats values with shown_value, so a reading shows
 * as its page would. named_registers walks a range one register at a time and takes a setting's
 * whole width at once where it fits.
 */
#include "register_names.h"

#include <QStringList>

#include "link/values.h"

namespace {

// The measurement page's readings (input registers), as it shows them.
const std::vector<Setting>& readings() {
    // Built on first use and kept. The float readings take two registers each; the whole ones take
    // one or two, by their kind.
    static const std::vector<Setting> table = [] {
        const QString page = QStringLiteral("Измерения");
        auto value = [&](int reference, ValueFormat format, const char* label) {
            return Setting{reference, SettingKind::float32, format, page, QString::fromUtf8(label)};
        };
        auto whole = [&](int reference, SettingKind kind, const char* label) {
            return Setting{reference, kind, format_int4, page, QString::fromUtf8(label)};
        };
        return std::vector<Setting>{
            value(332799, format_float3, "Q, л/мин"),
            value(349237, format_float3, "Q ср. польз. л/мин"),
            value(349231, format_float3, "Qm, кг/мин"),
            value(349205, format_float3, "Q наиб. л/мин"),
            value(332809, format_float5, "Набранная доза, м3"),
            value(349233, format_float5, "Набранная доза, т"),
            whole(332793, SettingKind::int32, "Время дозирования, с"),
            value(349209, format_float4, "Частота, выход 1, Гц"),
            value(349211, format_float4, "Частота, выход 2, Гц"),
            value(349225, format_float1, "t приб. внутр., C"),
            whole(300039, SettingKind::word, "Режим работы"),
            whole(300040, SettingKind::word, "Диапазон расхода"),
        };
    }();
    return table;
}

// A reference in both lists gets the settings table's entry, because that list is searched first.
// Only a setting's first register matches, so its second word is never found by itself.
const Setting* find_named(int reference) {
    if (const Setting* s = find_setting(reference)) return s;
    for (const Setting& s : readings())
        if (s.reference == reference) return &s;
    return nullptr;
}

}  // namespace

QString named_registers(int reference, int count, const std::vector<uint16_t>& words) {
    // Values are shown only with exactly one word per register. A words list of any other length
    // is treated like no words, and the names alone are given.
    const bool valued = static_cast<int>(words.size()) == count;
    QStringList parts;
    for (int at = 0; at < count;) {
        const Setting* s = find_named(reference + at);
        const int size = s ? register_count(s->kind) : 1;
        // A two-register setting cut off by the end of the range falls through and is shown as a
        // bare register. For example, 449437 with count 1 gives "449437 = w".
        if (s && at + size <= count) {
            QString part = QStringLiteral("%1 %2").arg(reference + at).arg(s->label);
            if (valued)
                part += QStringLiteral(" = ") +
                        shown_value(*s, std::vector<uint16_t>(words.begin() + at,
                                                              words.begin() + at + size));
            parts << part;
            at += size;
            continue;
        }
        parts << (valued ? QStringLiteral("%1 = %2").arg(reference + at).arg(words[at])
                         : QString::number(reference + at));
        ++at;
    }
    return parts.join(QStringLiteral("; "));
}
