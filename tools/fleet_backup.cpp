/*
 * Backs up a list of meters, one after another, into one folder. save_fleet() creates one report
 * entry per meter, then save_one() switches the link to each address, probes one register, reads
 * every setting with read_meter() and writes the backup through QSaveFile. A false return from
 * save_one() ends the run, with the cause in report.stopped, and the later entries keep their
 * initial state. The link is then sent back to the home meter. fleet_result_text() and
 * fleet_summary() turn the report into text.
 */
#include "fleet_backup.h"

#include <QDir>
#include <QSaveFile>
#include <algorithm>

#include "link/frames.h"
#include "link/line_meters.h"
#include "link/registers.h"
#include "link/sequence.h"
#include "tools/backup_meter.h"

namespace {

// Writes the backup whole or not at all; the reason when not.
QString write_file(const QString& path, const Backup& backup) {
    // QSaveFile writes to a temporary file and replaces path only at commit, so a failed write
    // leaves an existing file untouched. The result is empty on success.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(backup_to_json(backup)) < 0 ||
        !file.commit())
        return file.errorString();
    return {};
}

// One meter: probe, read, write. False when the run must stop.
bool save_one(FleetSaved& saved, int index, const QString& folder, FleetReport& report,
              const std::function<bool(int, int, int)>& step) {
    // A failed address switch ends the whole run as no link. A probe with no answer marks only
    // this meter silent, unless the link itself was lost.
    if (!use_meter_address(saved.meter.address)) {
        report.stopped = FleetStop::no_link;
        return false;
    }
    if (!read_16(probe_reg).ok()) {
        if (link_was_lost()) {
            report.stopped = FleetStop::link_lost;
            return false;
        }
        saved.result = FleetResult::silent;
        return true;
    }
    // The progress callback gets this meter's index along with read_meter's progress. A false from
    // it makes read_meter return none, which is recorded as a cancel.
    auto backup = read_meter(saved.meter.identification,
                             [&](int done, int total) { return step(index, done, total); });
    if (!backup) {
        report.stopped = FleetStop::cancelled;
        return false;
    }
    // Checked after the read as well: a backup read while the link was lost is not written, and
    // the run stops.
    if (link_was_lost()) {
        saved.result = FleetResult::not_written;
        saved.reason = QStringLiteral("связь потеряна при чтении");
        report.stopped = FleetStop::link_lost;
        return false;
    }
    const auto& settings = backup->settings;
    // A meter that answers the probe but fails every setting read counts as silent and gets no
    // file.
    saved.unread = static_cast<int>(std::count_if(settings.begin(), settings.end(),
                                                  [](const SavedSetting& s) { return !s.ok; }));
    if (saved.unread == static_cast<int>(settings.size())) {
        saved.result = FleetResult::silent;
        return true;
    }
    const QString name = fleet_file_name(*backup, saved.meter.address);
    saved.reason = write_file(QDir(folder).filePath(name), *backup);
    if (!saved.reason.isEmpty()) {
        saved.result = FleetResult::not_written;
        return true;
    }
    saved.file = name;
    // Any unread setting makes the result partly saved rather than saved.
    saved.result = saved.unread == 0 ? FleetResult::saved : FleetResult::saved_partly;
    return true;
}

}  // namespace

// Counts the report entries with this result.
int FleetReport::count(FleetResult result) const {
    return static_cast<int>(
        std::count_if(meters.begin(), meters.end(),
                      [result](const FleetSaved& m) { return m.result == result; }));
}

// Names the file by serial number, or 'без-номера' when the backup has none, plus the address:
// serial 12345 at address 7 gives '12345_адрес7.json'.
QString fleet_file_name(const Backup& backup, int address) {
    const QString serial = backup.serial_number ? QString::number(*backup.serial_number)
                                                : QStringLiteral("без-номера");
    return QStringLiteral("%1_адрес%2.json").arg(serial).arg(address);
}

FleetReport save_fleet(const std::vector<FleetMeter>& meters, int home, const QString& folder,
                       const std::function<bool(int, int, int)>& step) {
    FleetReport report;
    for (const FleetMeter& m : meters) {
        FleetSaved saved;
        saved.meter = m;
        report.meters.push_back(saved);
    }
    try {
        // The loop stops at the first false. A SequenceCancelled thrown from the link calls is
        // caught as a cancel, so return_to_meter() still runs on that path.
        for (std::size_t i = 0; i < report.meters.size(); ++i)
            if (!save_one(report.meters[i], static_cast<int>(i), folder, report, step)) break;
    } catch (const SequenceCancelled&) {
        report.stopped = FleetStop::cancelled;
    }
    return_to_meter(home);
    return report;
}

QString fleet_result_text(const FleetSaved& saved) {
    switch (saved.result) {
        case FleetResult::saved:
            return QStringLiteral("сохранено в %1").arg(saved.file);
        case FleetResult::saved_partly:
            return QStringLiteral("сохранено в %1, не прочитано настроек: %2")
                .arg(saved.file)
                .arg(saved.unread);
        case FleetResult::silent:
            return QStringLiteral("не отвечает, файл не записан");
        case FleetResult::not_written:
            return QStringLiteral("файл не записан: %1").arg(saved.reason);
        case FleetResult::not_tried:
            return QStringLiteral("не выполнялось");
    }
    return {};
}

// Counts saved and partly saved meters together as saved, names each other result only when its
// count is non-zero, and ends with the stop cause. For 5 meters with 3 saved, 1 partly saved and 1
// silent, and no stop, the text is 'Сохранено приборов: 4 из 5; из них прочитаны не все настройки:
// 1; не ответил: 1.'
QString fleet_summary(const FleetReport& report) {
    QString text =
        QStringLiteral("Сохранено приборов: %1 из %2")
            .arg(report.count(FleetResult::saved) + report.count(FleetResult::saved_partly))
            .arg(report.meters.size());
    const std::pair<FleetResult, QString> parts[] = {
        {FleetResult::saved_partly, QStringLiteral("из них прочитаны не все настройки")},
        {FleetResult::silent, QStringLiteral("не ответил")},
        {FleetResult::not_written, QStringLiteral("файл не записан")},
        {FleetResult::not_tried, QStringLiteral("не выполнялось")},
    };
    for (const auto& [result, name] : parts)
        if (const int n = report.count(result)) text += QStringLiteral("; %1: %2").arg(name).arg(n);
    switch (report.stopped) {
        case FleetStop::none:
            text += QLatin1Char('.');
            break;
        case FleetStop::no_link:
            text += QStringLiteral(". Нет связи.");
            break;
        case FleetStop::link_lost:
            text += QStringLiteral(". Связь потеряна.");
            break;
        case FleetStop::cancelled:
            text += QStringLiteral(". Сохранение отменено.");
            break;
    }
    return text;
}
