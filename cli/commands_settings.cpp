// read, save, compare, restore: the settings table through the backup's own code.
#include <QFile>
#include <QSaveFile>
#include <QSet>

#include "cli/commands.h"
#include "cli/session.h"
#include "link/sequence.h"
#include "meter/settings_table.h"
#include "tools/backup/backup_file.h"
#include "tools/backup/backup_meter.h"

namespace cli {

namespace {

// Shared by the read, save and compare rows for a setting that got no answer.
const QString not_read_text = QStringLiteral("не прочитано");

// In compare, an unread setting on either side shows as not_read_text instead of its stored value.
QString value_or_failure(const SavedSetting& s) { return s.ok ? s.value : not_read_text; }

int unread_count(const Backup& backup) {
    int n = 0;
    for (const SavedSetting& s : backup.settings) n += s.ok ? 0 : 1;
    return n;
}

// The backup in FILE, or none with the reason.
std::optional<Backup> load_file(const QString& path, QString& error) {
    // An open failure and a parse failure give different messages. error is left untouched on
    // success.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("файл %1 не открывается: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString reason;
    auto backup = backup_from_json(file.readAll(), reason);
    if (!backup) error = QStringLiteral("файл %1 не принят: %2").arg(path, reason);
    return backup;
}

std::optional<Backup> read_all(const MeterIdentity& identity) {
    // The progress callback always continues and no stop callback is given, so every setting is
    // tried.
    return read_meter(identity.identification, [](int, int) { return true; });
}

}  // namespace

Report read_settings(const Options& o) {
    Report r;
    r.command = o.command;
    r.columns = {{"page", "Страница"},
                 {"reference", "Регистр"},
                 {"label", "Настройка"},
                 {"value", "Значение"}};
    const QString page = o.arguments.value(0);
    std::vector<const Setting*> chosen;
    QStringList pages;
    // Pages are collected in table order of first appearance, only for the error message. The
    // match ignores case, and an empty argument chooses every setting.
    for (const Setting& s : settings_table()) {
        if (!pages.contains(s.page)) pages << s.page;
        if (page.isEmpty() || s.page.compare(page, Qt::CaseInsensitive) == 0) chosen.push_back(&s);
    }
    // Empty only when the named page is not in the table, or the table itself is empty.
    if (chosen.empty())
        return failed(o,
                      QStringLiteral("нет страницы «%1»; страницы: %2").arg(page, pages.join(", ")),
                      bad_use);
    // blocks lives until the function returns, spanning every read_setting_words call below.
    const BlockReads blocks(settings_plan());
    int unread = 0;
    for (const Setting* s : chosen) {
        const auto words = read_setting_words(*s);
        unread += words ? 0 : 1;
        r.rows.push_back({s->page, QString::number(s->reference), s->label,
                          words ? shown_value(*s, *words) : not_read_text});
    }
    r.summary = QStringLiteral("Прочитано настроек: %1 из %2")
                    .arg(int(chosen.size()) - unread)
                    .arg(chosen.size());
    if (unread) r.summary += QStringLiteral("; не прочитано: %1").arg(unread);
    r.exit_code = unread ? not_all_done : all_done;
    // When every chosen setting went unread, no_link overrides not_all_done.
    if (unread == int(chosen.size())) r.exit_code = no_link;
    return r;
}

Report save(const Options& o, const MeterIdentity& identity) {
    Report r;
    r.command = o.command;
    r.columns = {{"reference", "Регистр"}, {"label", "Настройка"}, {"result", "Итог"}};
    const QString path = o.arguments.value(0);
    const auto backup = read_all(identity);
    // The result of read_all is used without a check.
    const int total = int(backup->settings.size());
    const int unread = unread_count(*backup);
    for (const SavedSetting& s : backup->settings)
        if (!s.ok) r.rows.push_back({QString::number(s.reference), s.label, not_read_text});
    r.extra["file"] = path;
    r.extra["read"] = total - unread;
    r.extra["total"] = total;
    // When nothing was read, no file is written. An empty table also lands here: unread and total
    // are both 0.
    if (unread == total) {
        r.summary =
            QStringLiteral("Прибор не ответил ни на одно чтение: файл %1 не записан").arg(path);
        r.exit_code = no_link;
        return r;
    }
    QSaveFile file(path);  // through a temporary name: never half a backup under the name
    const QByteArray json = backup_to_json(*backup);
    // If the open, a short write or the commit fails, the file under path is not replaced, and the
    // exit is bad_use.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        r.summary = QStringLiteral("Файл %1 не записан: %2").arg(path, file.errorString());
        r.exit_code = bad_use;
        return r;
    }
    r.summary = QStringLiteral("Сохранено в %1: прочитано настроек %2 из %3")
                    .arg(path)
                    .arg(total - unread)
                    .arg(total);
    if (unread)
        r.summary +=
            QStringLiteral("; не прочитано: %1 (в файле отмечены как не прочитанные)").arg(unread);
    r.exit_code = unread ? not_all_done : all_done;
    return r;
}

Report compare(const Options& o) {
    QString error;
    const auto file = load_file(o.arguments.value(0), error);
    if (!file) return failed(o, error, bad_use);  // before the link: a bad file costs no exchange
    const auto identity = open_link(o, error);
    if (!identity) return failed(o, error, no_link);
    Report r;
    r.command = o.command;
    r.columns = {{"reference", "Регистр"},
                 {"label", "Настройка"},
                 {"file", "В файле"},
                 {"meter", "В приборе"}};
    const auto meter = read_all(*identity);
    // left is the file's value and right the meter's, matching the column order.
    const auto found = differences(*file, *meter);
    for (const Difference& d : found)
        r.rows.push_back({QString::number(d.setting->reference), d.setting->label,
                          value_or_failure(d.left), value_or_failure(d.right)});
    const int unread = unread_count(*meter);
    const int total = int(meter->settings.size());
    r.extra["differences"] = int(found.size());
    r.extra["unread"] = unread;
    r.summary = found.empty() ? QStringLiteral("Различий нет")
                              : QStringLiteral("Различий: %1").arg(found.size());
    if (unread)
        r.summary += QStringLiteral("; не прочитано в приборе: %1 из %2").arg(unread).arg(total);
    // A serial mismatch is only noted here, and only when both serials are known. compare never
    // refuses on it.
    if (file->serial_number && identity->serial && *file->serial_number != *identity->serial)
        r.summary +=
            QStringLiteral(". Файл сохранён с другого прибора (серийный номер %1, у этого %2)")
                .arg(*file->serial_number)
                .arg(*identity->serial);
    // no_link when the meter answered none of the reads, not_all_done when it missed some.
    r.exit_code = unread == total ? no_link : unread ? not_all_done : all_done;
    return r;
}

Report restore(const Options& o) {
    QString error;
    const QString path = o.arguments.value(0);
    const auto file = load_file(path, error);
    if (!file) return failed(o, error, bad_use);
    std::vector<SavedSetting> chosen;
    // Without --only, the chosen settings are those read in the file and ticked_by_default. The
    // result of find_setting is dereferenced without a check on this path.
    if (o.only.isEmpty()) {
        for (const SavedSetting& s : file->settings)
            if (s.ok && ticked_by_default(*find_setting(s.reference))) chosen.push_back(s);
    } else {
        // Each --only reference is parsed with toInt, so a non-number becomes 0. It must be in the
        // file, known to the table and read; the first bad one refuses the whole restore.
        for (const QString& ref : o.only) {
            const SavedSetting* s = file->find(ref.toInt());
            if (!s || !find_setting(s->reference))
                return failed(o, QStringLiteral("--only: настройки %1 нет в файле").arg(ref),
                              bad_use);
            if (!s->ok)
                return failed(o,
                              QStringLiteral("--only: настройка %1 в файле не прочитана").arg(ref),
                              bad_use);
            chosen.push_back(*s);
        }
    }
    // The written order is restore_order's, not the file's or --only's.
    chosen = restore_order(chosen);
    Report r;
    r.command = o.command;
    r.columns = {{"reference", "Регистр"},
                 {"label", "Настройка"},
                 {"value", "Значение"},
                 {"result", "Итог"}};
    // Without --yes, this is a dry run: the chosen rows and their count are reported, and the link
    // is never opened.
    if (!o.yes) {
        for (const SavedSetting& s : chosen)
            r.rows.push_back({QString::number(s.reference), s.label, s.value,
                              QStringLiteral("не выполнялось: нет --yes")});
        r.summary = QStringLiteral(
                        "Будет записано настроек: %1. Ничего не записано: "
                        "запустите с --yes, чтобы записать")
                        .arg(chosen.size());
        return r;
    }
    const auto identity = open_link(o, error);
    if (!identity) return failed(o, error, no_link);
    // The meter's serial must be known, or the file's serial cannot be checked against it.
    if (!identity->serial)
        return failed(o,
                      QStringLiteral("серийный номер прибора не прочитан: восстановление не "
                                     "выполнялось"),
                      no_link);
    // A file with no serial skips this check. A different serial refuses unless
    // --force-other-meter is given.
    if (file->serial_number && *file->serial_number != *identity->serial && !o.force_other_meter)
        return failed(o,
                      QStringLiteral("файл сохранён с прибора с серийным номером %1, а подключён "
                                     "прибор с серийным номером %2: восстановление не "
                                     "выполнялось (--force-other-meter, чтобы записать)")
                          .arg(*file->serial_number)
                          .arg(*identity->serial),
                      refused);
    const RestoreReport done = restore_settings(chosen);
    for (const Restored& s : done.settings)
        r.rows.push_back(
            {QString::number(s.wanted.reference), s.wanted.label, s.wanted.value, result_text(s)});
    r.summary = summary_text(done);
    r.extra["confirmed"] = done.count(RestoreResult::confirmed);
    r.extra["total"] = int(done.settings.size());
    // all_done only when every written setting is confirmed. With nothing chosen, 0 equals 0, so
    // the exit is all_done.
    r.exit_code =
        done.count(RestoreResult::confirmed) == int(done.settings.size()) ? all_done : not_all_done;
    return r;
}

}  // namespace cli
