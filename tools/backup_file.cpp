/*
 * Converts a Backup to indented JSON and back. Reading checks the whole document before anything
 * is returned: the three string fields, a serial number that is null or a whole number in int32
 * range, and a non-empty settings array. Each entry is checked against the settings table, and a
 * repeated reference is refused. The first fault returns none with its reason, so a partial backup
 * is never handed out.
 */
#include "backup_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>

#include "link/values.h"

namespace {

// A JSON number that is a whole number in [low, high].
std::optional<long long> whole_in(const QJsonValue& v, long long low, long long high) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // QJsonValue holds every number as a double: 3.0 passes as 3, 3.5 fails the floor test, and
    // 256 fails against a high of 0xFF; a string such as "5" fails the isDouble test.
    if (d != std::floor(d) || d < double(low) || d > double(high)) return std::nullopt;
    return static_cast<long long>(d);
}

std::optional<SavedSetting> setting_from_json(const QJsonValue& item, QString& error) {
    if (!item.isObject()) {
        error = QStringLiteral("запись настройки не является объектом");
        return std::nullopt;
    }
    const QJsonObject o = item.toObject();
    // A reference outside 300000–499999 gets the same message as a missing one.
    const auto reference = whole_in(o.value("reference"), 300000, 499999);
    if (!reference) {
        error = QStringLiteral("у настройки нет поля reference");
        return std::nullopt;
    }
    const QString where = QStringLiteral("настройка %1: ").arg(*reference);
    const Setting* setting = find_setting(static_cast<int>(*reference));
    if (!setting) {
        error = where + QStringLiteral("такой настройки у прибора нет");
        return std::nullopt;
    }
    if (!o.value("label").isString()) {
        error = where + QStringLiteral("нет поля label");
        return std::nullopt;
    }
    SavedSetting s;
    s.reference = setting->reference;
    s.label = o.value("label").toString();
    // A missing or non-boolean "failed" counts as read. An entry marked failed keeps only
    // reference and label with ok false; one that also carries words is refused, so no entry
    // claims both.
    if (o.value("failed").toBool(false)) {
        if (o.contains("words")) {
            error = where + QStringLiteral("отмечена как непрочитанная, но содержит значение");
            return std::nullopt;
        }
        return s;
    }
    const QJsonValue words = o.value("words");
    if (!words.isArray() || words.toArray().size() != register_count(setting->kind)) {
        error = where + QStringLiteral("нет слов регистров или их число неверно");
        return std::nullopt;
    }
    // Byte settings accept words up to 0xFF, every other kind up to 0xFFFF.
    const long long top = setting->kind == SettingKind::byte ? 0xFF : 0xFFFF;
    for (const QJsonValue& w : words.toArray()) {
        const auto word = whole_in(w, 0, top);
        if (!word) {
            error = where + QStringLiteral("недопустимое значение регистра");
            return std::nullopt;
        }
        s.words.push_back(static_cast<uint16_t>(*word));
    }
    if (!o.value("value").isString()) {
        error = where + QStringLiteral("нет поля value");
        return std::nullopt;
    }
    s.value = o.value("value").toString();
    // The stored value must equal what shown_value makes of the words, so a value edited without
    // its words, or the reverse, is refused.
    if (s.value != shown_value(*setting, s.words)) {
        error = where + QStringLiteral("значение не совпадает со словами регистров");
        return std::nullopt;
    }
    s.ok = true;
    return s;
}

}  // namespace

// Linear search returning the first match, or nullptr when the reference is absent.
const SavedSetting* Backup::find(int reference) const {
    for (const SavedSetting& s : settings)
        if (s.reference == reference) return &s;
    return nullptr;
}

QByteArray backup_to_json(const Backup& backup) {
    QJsonArray settings;
    for (const SavedSetting& s : backup.settings) {
        QJsonObject o{{"reference", s.reference}, {"label", s.label}};
        // "page" is written only for references the table knows, and reading ignores it.
        if (const Setting* setting = find_setting(s.reference)) o.insert("page", setting->page);
        if (s.ok) {
            QJsonArray words;
            for (uint16_t w : s.words) words.append(int(w));
            o.insert("words", words);
            o.insert("value", s.value);
        } else {
            // An unread setting is written with "failed" and no words or value, which is the only
            // form setting_from_json accepts for it.
            o.insert("failed", true);
        }
        settings.append(o);
    }
    QJsonObject root{{"identification", backup.identification},
                     {"date", backup.date},
                     {"program_version", backup.program_version},
                     {"settings", settings}};
    root.insert("serial_number",
                backup.serial_number ? QJsonValue(double(*backup.serial_number)) : QJsonValue());
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<Backup> backup_from_json(const QByteArray& json, QString& error) {
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        error = QStringLiteral("файл повреждён или обрезан (%1, позиция %2)")
                    .arg(parse.errorString())
                    .arg(parse.offset);
        return std::nullopt;
    }
    if (!doc.isObject()) {
        error = QStringLiteral("это не файл настроек прибора");
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    for (const char* field : {"identification", "date", "program_version"})
        if (!root.value(field).isString()) {
            error = QStringLiteral("нет поля %1").arg(field);
            return std::nullopt;
        }
    const QJsonValue serial = root.value("serial_number");
    // A null serial number reads back as none. A missing key is undefined rather than null and is
    // refused, as is a fraction or a value outside int32.
    const auto serial_value = whole_in(serial, INT32_MIN, INT32_MAX);
    if (!serial.isNull() && !serial_value) {
        error = QStringLiteral("нет поля serial_number");
        return std::nullopt;
    }
    if (!root.value("settings").isArray() || root.value("settings").toArray().isEmpty()) {
        error = QStringLiteral("нет настроек (поле settings)");
        return std::nullopt;
    }
    Backup backup;
    backup.identification = root.value("identification").toString();
    backup.date = root.value("date").toString();
    backup.program_version = root.value("program_version").toString();
    backup.serial_number = serial_value;
    // References already accepted, so a second entry with the same reference is refused.
    QSet<int> seen;
    for (const QJsonValue& item : root.value("settings").toArray()) {
        auto s = setting_from_json(item, error);
        if (!s) return std::nullopt;
        if (seen.contains(s->reference)) {
            error = QStringLiteral("настройка %1 записана дважды").arg(s->reference);
            return std::nullopt;
        }
        seen << s->reference;
        backup.settings.push_back(*s);
    }
    return backup;
}
