#include "fleet_backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>

#include "link/frames.h"
#include "link/line_meters.h"
#include "link/registers.h"
#include "link/sequence.h"
#include "tools/backup/backup_meter.h"

namespace {

// Makes the run's folder in `parent`; a taken name, folder or file, is passed over, so
// that an earlier save is never written into. Its path, or empty with the reason.
QString make_run_folder(const QString& parent, const QDateTime& when, QString& error) {
    const QString base = when.toString(QStringLiteral("yyyy-MM-dd_HHmm"));
    for (int n = 1; n < 1000; ++n) {
        const QString path =
            QDir(parent).filePath(n == 1 ? base : QStringLiteral("%1_%2").arg(base).arg(n));
        std::error_code failure;
        // one call checks and makes, so a folder made meanwhile is not taken as ours
        if (std::filesystem::create_directory(QFile::encodeName(path).toStdString(), failure))
            return path;
        if (failure && failure != std::errc::file_exists) {
            error =
                QStringLiteral("папка %1 не создана: %2")
                    .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(failure.message()));
            return {};
        }
    }
    error = QStringLiteral("папка %1 не создана: все имена заняты").arg(base);
    return {};
}

// Writes the backup into a new file, never over one that is there; a file cut off by a
// failed write is removed, so that no half backup is left. The reason when not written.
QString write_new_file(const QString& path, const Backup& backup) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.exists() ? QStringLiteral("файл %1 уже есть").arg(QFileInfo(path).fileName())
                             : file.errorString();
    const QByteArray json = backup_to_json(backup);
    if (file.write(json) == json.size() && file.flush()) {
        file.close();
        if (file.error() == QFileDevice::NoError) return {};
    }
    const QString reason = file.errorString();
    file.remove();  // made by this open (NewOnly), so it is ours to remove
    return reason;
}

// One meter: probe, read, write. False when the run must stop. `losses`: link_losses()
// when the run began; the window closes a lost link at once, so link_was_lost() may be
// false again by the time the run looks.
bool save_one(FleetSaved& saved, int index, const QString& folder, FleetReport& report, int losses,
              const std::function<bool(int, int, int)>& step) {
    const auto lost = [losses] { return link_was_lost() || link_losses() != losses; };
    if (!use_meter_address(saved.meter.address)) {
        report.stopped = lost() ? FleetStop::link_lost : FleetStop::no_link;
        return false;
    }
    if (!read_16(probe_reg).ok()) {
        if (lost()) {
            report.stopped = FleetStop::link_lost;
            return false;
        }
        saved.result = FleetResult::silent;
        return true;
    }
    // the reads after a loss would each fail: the reading ends at it
    auto backup = read_meter(
        saved.meter.identification, [&](int done, int total) { return step(index, done, total); },
        [&](const Backup&) { return !lost(); });
    if (!backup) {
        report.stopped = FleetStop::cancelled;
        return false;
    }
    if (lost()) {
        saved.result = FleetResult::not_written;
        saved.reason = QStringLiteral("связь потеряна при чтении");
        report.stopped = FleetStop::link_lost;
        return false;
    }
    const auto& settings = backup->settings;
    saved.unread = static_cast<int>(std::count_if(settings.begin(), settings.end(),
                                                  [](const SavedSetting& s) { return !s.ok; }));
    if (saved.unread == static_cast<int>(settings.size())) {
        saved.result = FleetResult::silent;
        return true;
    }
    const QString name = fleet_file_name(*backup, saved.meter.address);
    saved.reason = write_new_file(QDir(folder).filePath(name), *backup);
    if (!saved.reason.isEmpty()) {
        saved.result = FleetResult::not_written;
        return true;
    }
    saved.file = QStringLiteral("%1/%2").arg(QFileInfo(folder).fileName(), name);
    saved.result = saved.unread == 0 ? FleetResult::saved : FleetResult::saved_partly;
    return true;
}

}  // namespace

int FleetReport::count(FleetResult result) const {
    return static_cast<int>(
        std::count_if(meters.begin(), meters.end(),
                      [result](const FleetSaved& m) { return m.result == result; }));
}

QString fleet_file_name(const Backup& backup, int address) {
    const QString serial = backup.serial_number ? QString::number(*backup.serial_number)
                                                : QStringLiteral("без-номера");
    return QStringLiteral("%1_адрес%2.json").arg(serial).arg(address);
}

FleetReport save_fleet(const std::vector<FleetMeter>& meters, int home, const QString& folder,
                       const QDateTime& when, const std::function<bool(int, int, int)>& step) {
    FleetReport report;
    for (const FleetMeter& m : meters) {
        FleetSaved saved;
        saved.meter = m;
        report.meters.push_back(saved);
    }
    // made before any exchange: reading every meter for files that cannot be written
    // would cost minutes of the line for nothing
    QString error;
    const QString run_folder = make_run_folder(folder, when, error);
    if (run_folder.isEmpty()) {
        for (FleetSaved& m : report.meters) {
            m.result = FleetResult::not_written;
            m.reason = error;
        }
        report.stopped = FleetStop::no_folder;
        return report;
    }
    const int losses = link_losses();
    try {
        for (std::size_t i = 0; i < report.meters.size(); ++i)
            if (!save_one(report.meters[i], static_cast<int>(i), run_folder, report, losses, step))
                break;
    } catch (const SequenceCancelled&) {
        report.stopped = FleetStop::cancelled;
    }
    return_to_meter(home);
    // an empty folder would pass for a save later on; rmdir takes only an empty one
    if (report.count(FleetResult::saved) + report.count(FleetResult::saved_partly) == 0)
        QDir().rmdir(run_folder);
    else
        report.folder = run_folder;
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
        case FleetStop::no_folder:
            text += QStringLiteral(". Папка не создана.");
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
    if (!report.folder.isEmpty())
        text += QStringLiteral(" Файлы в папке %1.").arg(QDir::toNativeSeparators(report.folder));
    return text;
}
