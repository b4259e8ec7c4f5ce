/*
 * Reads every setting of the settings table from the meter into a Backup, compares two backups
 * setting by setting, and writes chosen settings back with an immediate read-back of each.
 * Register words are carried raw throughout: read_setting_words produces them, SavedSetting and
 * Backup hold them, and write_setting_words sends them unchanged. A restore runs restore_order,
 * then restore_settings, which drives restore_one per setting. A snapshot of link_losses() taken
 * at the start of the run is how restore_one tells a lost link from one that was never there.
 * result_text and summary_text turn the resulting RestoreReport into the window's wording.
 */
#include "backup_meter.h"

#include <QDateTime>
#include <algorithm>

#include "link/sequence.h"
#include "link/ui_text.h"
#include "meter/write_outcome.h"

namespace {

constexpr int serial_number_reg = 432777;

// Splits a 32-bit read into register words, high word first: 0x12345678 gives {0x1234, 0x5678}.
// The value is truncated to 32 bits, so -1 gives {0xFFFF, 0xFFFF}.
std::vector<uint16_t> split(long long value) {
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits & 0xFFFF)};
}

// Index of a reference in the settings table, used as the sort key of restore_order. An unknown
// reference gets the table size, so it sorts after every known one in its group.
int position(int reference) {
    const auto& t = settings_table();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].reference == reference) return static_cast<int>(i);
    return static_cast<int>(t.size());
}

// The write of the page's access function, with the register words as they were:
// a float is sent as its exact bits, not as a rounded text.
void write_setting_words(const Setting& setting, const std::vector<uint16_t>& words) {
    // words must hold at least as many entries as the kind's register count; at() throws
    // std::out_of_range otherwise. The 32-bit kinds rejoin the words high first, the reverse of
    // split.
    switch (setting.kind) {
        case SettingKind::byte:
            write_discrete(static_cast<long long>(words.at(0)), setting.reference);
            break;
        case SettingKind::word:
            write_discrete_16(static_cast<long long>(words.at(0)), setting.reference);
            break;
        case SettingKind::int32:
        case SettingKind::float32:
            write_discrete_32((static_cast<long long>(words.at(0)) << 16) | words.at(1),
                              setting.reference);
            break;
    }
}

}  // namespace

// One block per table entry, in table order, sized by the entry's register count.
BlockPlan settings_plan() {
    BlockPlan plan;
    for (const Setting& setting : settings_table())
        plan.push_back({setting.reference, register_count(setting.kind)});
    return plan;
}

std::optional<std::vector<uint16_t>> read_setting_words(const Setting& setting) {
    // One-register kinds keep only the low 16 bits of the read. Wider kinds are split into two
    // words.
    if (register_count(setting.kind) == 1) {
        const IntRead r = read_16(setting.reference);
        if (!r.ok()) return std::nullopt;
        return std::vector<uint16_t>{static_cast<uint16_t>(*r.value)};
    }
    const IntRead r = read_discrete32(setting.reference);
    if (!r.ok()) return std::nullopt;
    return split(*r.value);
}

std::optional<Backup> read_meter(const QString& identification,
                                 const std::function<bool(int, int)>& step,
                                 const std::function<bool(const Backup&)>& go_on) {
    const auto& table = settings_table();
    const int total = static_cast<int>(table.size());
    const BlockReads blocks(settings_plan());
    Backup backup;
    backup.identification = identification;
    backup.date = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    backup.program_version = QStringLiteral(KALMIR_VERSION);
    // Latched: once go_on answers false it is never asked again, and every later setting is pushed
    // with only its reference and label.
    bool reading = true;
    for (int i = 0; i < total; ++i) {
        // step(i, total) runs before reading setting i, so step sees 0 through total-1 here and
        // then total after the loop. That is total+1 calls in all.
        if (!step(i, total)) return std::nullopt;
        if (reading && go_on) reading = go_on(backup);
        const Setting& setting = table[i];
        SavedSetting s;
        s.reference = setting.reference;
        s.label = setting.label;
        if (!reading) {
            backup.settings.push_back(s);
            continue;
        }
        if (auto words = read_setting_words(setting)) {
            s.ok = true;
            s.words = *words;
            s.value = shown_value(setting, s.words);
        }
        // The serial number is rebuilt from the two words, high first: {0x0001, 0x0002} gives
        // 65538. It is set only when that register was actually read.
        if (s.ok && setting.reference == serial_number_reg)
            backup.serial_number = static_cast<int32_t>((uint32_t(s.words[0]) << 16) | s.words[1]);
        backup.settings.push_back(s);
    }
    if (!step(total, total)) return std::nullopt;
    return backup;
}

std::vector<Difference> differences(const Backup& left, const Backup& right) {
    std::vector<Difference> found;
    for (const Setting& setting : settings_table()) {
        const SavedSetting* l = left.find(setting.reference);
        const SavedSetting* r = right.find(setting.reference);
        if (!l || !r) continue;
        // Skipped when both sides failed, or both were read with equal words. A read on one side
        // and a failure on the other is reported as a difference.
        if (l->ok == r->ok && (!l->ok || l->words == r->words)) continue;
        found.push_back({&setting, *l, *r});
    }
    return found;
}

bool ticked_by_default(const Setting& setting) {
    return !cuts_link(setting.reference) && !identifies_meter(setting.reference);
}

// stable_sort keeps the chosen order among entries with equal table position. Taking the vector by
// value leaves the caller's copy untouched.
std::vector<SavedSetting> restore_order(std::vector<SavedSetting> chosen) {
    std::stable_sort(
        chosen.begin(), chosen.end(), [](const SavedSetting& a, const SavedSetting& b) {
            const bool a_last = cuts_link(a.reference), b_last = cuts_link(b.reference);
            // Across groups, a comes first exactly when b cuts the link and a does not. Within a
            // group, the table position decides.
            if (a_last != b_last) return b_last;
            return position(a.reference) < position(b.reference);
        });
    return chosen;
}

int RestoreReport::count(RestoreResult result) const {
    return static_cast<int>(
        std::count_if(settings.begin(), settings.end(),
                      [result](const Restored& r) { return r.result == result; }));
}

namespace {

QString cancelled_text() { return ui_text("восстановление отменено"); }

// Each step first marks the setting as it stands should the step never end ("Отмена").
// `losses`: link_losses() when the run began; the window may close a lost link at once,
// so only the counter tells of a loss for sure.
void restore_one(Restored& r, RestoreReport& report, int losses) {
    // find_setting is dereferenced without a check. restore_settings only queues references that
    // find_setting knows.
    const Setting& setting = *find_setting(r.wanted.reference);
    // The entry is set to "not written, cancelled" before the write. If SequenceCancelled escapes,
    // that is what remains unless the catch below changes it.
    r.result = RestoreResult::not_written;
    r.reason = cancelled_text();
    WriteOutcome write;
    try {
        write = checked_write([&] { write_setting_words(setting, r.wanted.words); });
    } catch (const SequenceCancelled&) {
        // the write on the wire when "Отмена" came was waited for: it counts as what it was
        if (last_access_failure() == 0) {
            r.result = RestoreResult::not_read_back;
        } else if (last_access_sent()) {
            r.result = RestoreResult::unconfirmed;
            r.reason =
                access_failure_reason(last_access_failure(), false) + ", " + cancelled_text();
        }
        // Rethrown so restore_settings marks the whole run cancelled and stops.
        throw;
    }
    if (!write.written()) {
        if (write.unconfirmed()) r.result = RestoreResult::unconfirmed;
        r.reason = failure_text(write);
        // The loss counter is compared with its value at the start of the run. A write that fails
        // for lack of a link after the link dropped mid-run therefore still reports link_lost, not
        // no_link.
        if (write.ends_run())
            report.stopped = write.result == WriteResult::link_lost || link_losses() != losses
                                 ? RestoreStop::link_lost
                                 : RestoreStop::no_link;
        return;
    }
    // The same provisional marking as above, now for the read-back: a cancel during it leaves
    // "written, not read back, cancelled".
    r.result = RestoreResult::not_read_back;
    r.reason = cancelled_text();
    r.read_back = read_setting_words(setting);
    if (!r.read_back) {
        r.reason.clear();
        // A failed read-back stops the run only when the link is known to be lost. Otherwise the
        // run goes on, with an empty reason.
        if (link_was_lost() || link_losses() != losses) {
            r.reason = failure_text({WriteResult::link_lost});
            report.stopped = RestoreStop::link_lost;
        }
        return;
    }
    // Words are compared, not displayed values, so a float that merely prints alike still counts
    // as differs.
    r.result = *r.read_back == r.wanted.words ? RestoreResult::confirmed : RestoreResult::differs;
    r.reason.clear();
}

}  // namespace

RestoreReport restore_settings(const std::vector<SavedSetting>& chosen) {
    RestoreReport report;
    // Failed reads and references unknown to the table are dropped here. The report therefore
    // holds only settings it could try.
    for (const SavedSetting& s : restore_order(chosen))
        if (s.ok && find_setting(s.reference)) {
            Restored r;
            r.wanted = s;
            report.settings.push_back(r);
        }
    // The loss counter is snapshotted before the first write, so every restore_one measures losses
    // from the same point.
    const int losses = link_losses();
    try {
        for (Restored& r : report.settings) {
            // Entries after a stop keep their default result, not_tried.
            if (report.stopped != RestoreStop::none) break;
            restore_one(r, report, losses);
        }
    } catch (const SequenceCancelled&) {
        report.stopped = RestoreStop::cancelled;
    }
    return report;
}

QString result_text(const Restored& r) {
    switch (r.result) {
        case RestoreResult::confirmed:
            return ui_text("записано, прочитано обратно: совпадает");
        case RestoreResult::differs:
            return ui_text("записано, прочитано обратно: %1 — не совпадает")
                .arg(r.read_back ? shown_value(*find_setting(r.wanted.reference), *r.read_back)
                                 : read_error);
        case RestoreResult::not_read_back:
            return r.reason.isEmpty()
                       ? ui_text("записано, прочитать обратно не удалось")
                       : ui_text("записано, прочитать обратно не удалось: %1").arg(r.reason);
        case RestoreResult::not_written:
            return ui_text("не записано: %1").arg(r.reason);
        case RestoreResult::unconfirmed:
            return ui_text("не подтверждено: %1").arg(r.reason);
        case RestoreResult::not_tried:
            return ui_text("не выполнялось: восстановление остановлено");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QString summary_text(const RestoreReport& report) {
    QString text = ui_text("Записано и подтверждено: %1 из %2")
                       .arg(report.count(RestoreResult::confirmed))
                       .arg(report.settings.size());
    // Each category is appended only when its count is nonzero. With 2 confirmed of 2 and no stop,
    // the text is just the first sentence.
    const std::pair<RestoreResult, QString> parts[] = {
        {RestoreResult::differs, ui_text("записано, прочитано другое значение")},
        {RestoreResult::not_read_back, ui_text("записано, не прочитано обратно")},
        {RestoreResult::not_written, ui_text("не записано")},
        {RestoreResult::unconfirmed, ui_text("не подтверждено")},
        {RestoreResult::not_tried, ui_text("не выполнялось")},
    };
    for (const auto& [result, name] : parts)
        if (const int n = report.count(result)) text += QStringLiteral("; %1: %2").arg(name).arg(n);
    switch (report.stopped) {
        case RestoreStop::none:
            break;
        case RestoreStop::link_lost:
            text += ui_text(". Связь потеряна.");
            break;
        case RestoreStop::no_link:
            text += ui_text(". Нет связи.");
            break;
        case RestoreStop::cancelled:
            text += ui_text(". Восстановление отменено.");
            break;
    }
    return text;
}
