// identify, measure, log, report: the meter's identity, its measurement cycle and the
// report, through the same code the window shows them with.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>

#include "cli/commands.h"
#include "cli/session.h"
#include "link/frames.h"
#include "link/registers.h"
#include "link/sequence.h"
#include "meter/measure_cycle.h"
#include "meter/state_texts.h"
#include "tools/backup/backup_meter.h"
#include "tools/log/measure_log.h"
#include "tools/report/report.h"

namespace cli {

// One row for the configured address. A missing identification or serial is shown as
// no_answer_text rather than left blank.
Report identify(const Options& o, const MeterIdentity& identity) {
    Report r;
    r.command = o.command;
    r.columns = {{"address", "Адрес"},
                 {"identification", "Идентификация"},
                 {"serial", "Серийный номер"},
                 {"link", "Связь"}};
    r.rows.push_back({QString::number(o.address),
                      identity.identification.isEmpty() ? no_answer_text : identity.identification,
                      identity.serial ? QString::number(*identity.serial) : no_answer_text,
                      link_text(o)});
    // Complete only when both identification and serial came back. Otherwise the row is still
    // printed, with the exit code not_all_done.
    const bool whole = !identity.identification.isEmpty() && identity.serial;
    r.summary = whole ? QString() : QStringLiteral("Прибор ответил не на все запросы");
    r.exit_code = whole ? all_done : not_all_done;
    return r;
}

namespace {

// Cycles one after another until `more` says no; Ctrl-C ends them after the exchange on
// the wire. Failed cycles come back failed.
template <class Each>
int read_cycles(const std::function<bool(int)>& more, Each&& each) {
    measure::CycleReader reader;
    reader.count_losses_from_now();
    // The same reader and text list serve every cycle of this call.
    QStringList texts = measure::start_texts();
    int n = 0;
    try {
        // more gets the number of cycles finished so far. A cancelled cycle never reaches each and
        // is not counted, because the exception is swallowed here and n is returned as it stands.
        for (; more(n); ++n) each(measure::read_cycle(reader, texts));
    } catch (const SequenceCancelled&) {
    }
    return n;
}

// Shown as the local time of day with milliseconds, in the form
// hours:minutes:seconds.milliseconds.
QString cycle_time(const measure::Cycle& c) {
    return QDateTime::fromMSecsSinceEpoch(c.time_ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

}  // namespace

Report measure_cycles(const Options& o) {
    Report r;
    r.command = o.command;
    r.columns = {
        {"cycle", "Цикл"}, {"time", "Время"}, {"label", "Величина"}, {"value", "Значение"}};
    const QStringList labels = measure::cycle_labels();
    int failed_cycles = 0;
    int number = 0;
    // A good cycle gives one row per label, and a failed cycle one row with a dash and
    // failed_cycle_mark. number counts cycles handed to each, starting at 1.
    const int done = read_cycles(
        [&](int n) { return n < o.cycles; },
        [&](const measure::Cycle& c) {
            const QString cycle = QString::number(++number);
            if (!c.ok) {
                ++failed_cycles;
                r.rows.push_back({cycle, cycle_time(c), QStringLiteral("—"), failed_cycle_mark});
                return;
            }
            for (int i = 0; i < labels.size(); ++i)
                r.rows.push_back({cycle, cycle_time(c), labels[i], c.values.value(i)});
        });
    // Example: with --cycles 5 and Ctrl-C after 3 cycles, 1 of them failed, the summary reads 2 of
    // 5, failure 1, not run 2, and the exit is not_all_done.
    r.summary =
        QStringLiteral("Циклов прочитано: %1 из %2").arg(done - failed_cycles).arg(o.cycles);
    if (failed_cycles) r.summary += QStringLiteral("; сбой: %1").arg(failed_cycles);
    if (done < o.cycles)
        r.summary += QStringLiteral("; прервано, не выполнялось: %1").arg(o.cycles - done);
    // no_link needs at least one cycle, all of them failed. With --cycles 0, done and failed are
    // both 0, so the exit is all_done.
    r.exit_code = failed_cycles == done && done > 0  ? no_link
                  : failed_cycles || done < o.cycles ? not_all_done
                                                     : all_done;
    return r;
}

Report measure_log(const Options& o, const MeterIdentity& identity) {
    Report r;
    r.command = o.command;
    r.columns = {{"file", "Файл"}, {"rows", "Строк"}};
    const QString folder = o.arguments.value(0);
    // The folder is made before any cycle, so a path that cannot be created costs no exchange with
    // the meter.
    if (!QDir().mkpath(folder))
        return failed(o, QStringLiteral("папка %1 не создана").arg(folder), bad_use);
    MeasureLog log(folder, measure::cycle_labels(), o.address);
    log.set_serial(identity.serial);
    QElapsedTimer running;
    running.start();
    int failed_cycles = 0, rows = 0;
    QString error;
    QStringList files;
    QString file;
    int file_rows = 0;
    // Adds one row for the file just finished, skipped while no file has been written yet.
    auto file_done = [&] {
        if (!file.isEmpty()) r.rows.push_back({file, QString::number(file_rows)});
    };
    const int done =
        read_cycles([&](int) { return error.isEmpty() && running.elapsed() < o.for_ms; },
                    [&](const measure::Cycle& c) {
                        // A cycle whose write failed is not counted. The stored error makes the
                        // next call to more return false.
                        if (!log.write(c)) {
                            error = log.error();
                            return;
                        }
                        ++rows;
                        // Failed cycles are still written to the log and counted as rows.
                        failed_cycles += c.ok ? 0 : 1;
                        // When the log moves to a new file, the previous one becomes a row and the
                        // per-file count restarts at 0.
                        if (log.current_path() != file) {
                            file_done();
                            file = log.current_path();
                            file_rows = 0;
                        }
                        ++file_rows;
                    });
    file_done();
    Q_UNUSED(done);
    r.extra["cycles"] = rows;
    r.extra["failed"] = failed_cycles;
    r.summary = QStringLiteral("Записано циклов: %1").arg(rows);
    if (failed_cycles) r.summary += QStringLiteral("; из них сбой: %1").arg(failed_cycles);
    // True when the loop ended before the time ran out, through Ctrl-C or a write error. The write
    // error is reported first, with bad_use.
    const bool cut = running.elapsed() < o.for_ms;
    if (!error.isEmpty()) {
        r.summary += QStringLiteral(". Журнал не записывается: %1").arg(error);
        r.exit_code = bad_use;
        return r;
    }
    if (cut) r.summary += QStringLiteral(". Прервано до конца срока");
    // no_link only when rows were written and every one of them failed.
    r.exit_code = rows > 0 && failed_cycles == rows ? no_link
                  : failed_cycles || cut            ? not_all_done
                                                    : all_done;
    return r;
}

namespace {

// One read of the meter's address, never served from a block read before.
bool meter_answers() {
    const BlockReads alone({});
    // Only the ok() of the read is used; the value itself is discarded.
    return read_16(probe_reg).ok();
}

}  // namespace

Report meter_report(const Options& o, const MeterIdentity& identity) {
    Report r;
    r.command = o.command;
    r.columns = {{"reference", "Регистр"}, {"label", "Настройка"}, {"result", "Итог"}};
    const QString path = o.arguments.value(0);
    ReportInput input;
    input.made_at = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    input.engineer = o.engineer;
    input.identification = identity.identification;
    input.address = QString::number(o.address);
    // The link is described from the global config set when the link opened, not from the options.
    input.link = link_description(config::COM_port, config::rate,
                                  config::line == config::Line::rtu_over_tcp);
    input.source = QStringLiteral("прибор, прочитан при составлении отчёта");
    input.measurement_labels = measure::cycle_labels();
    // A snapshot of the loss count: lost() becomes true once any loss happens while the report is
    // being read.
    const int losses = link_losses();
    const auto lost = [losses] { return link_losses() != losses; };
    // a silent meter would cost every setting's response wait: one probe first
    const bool answers = meter_answers();
    if (answers) {
        // Reads exactly one cycle. If Ctrl-C cuts it, measurement stays empty and no report is
        // written. A failed cycle is still stored, and the report goes on with measured false.
        read_cycles([](int n) { return n < 1; },
                    [&](const measure::Cycle& c) { input.measurement = c; });
        if (!input.measurement)
            return failed(o, QStringLiteral("прервано: отчёт не составлен"), not_all_done);
    } else {
        // For a silent meter, reading_cut is set, so go_on returns false on its first call and
        // read_meter stops at once.
        input.no_measurement =
            QStringLiteral("Прибор не ответил на чтение измерений: значений нет.");
        input.reading_cut = lost() ? link_lost_text : not_answering_text;
    }
    int unanswered = 0;
    // Called by read_meter with the backup read so far; returning false stops the reading.
    auto go_on = [&](const Backup& so_far) {
        if (!input.reading_cut.isEmpty()) return false;
        if (lost()) {
            input.reading_cut = link_lost_text;
            return false;
        }
        // Counts unanswered settings in a row; the count resets when none has been read yet, when
        // the last one was read, or when last_access_failure() is 100 or more. Example: three
        // failures in a row trigger one probe; if the meter answers, reading goes on with the
        // count at 0.
        if (so_far.settings.empty() || so_far.settings.back().ok || last_access_failure() >= 100)
            unanswered = 0;
        else if (++unanswered >= 3) {
            unanswered = 0;
            if (!meter_answers()) {
                input.reading_cut = lost() ? link_lost_text : stopped_answering_text;
                return false;
            }
        }
        return true;
    };
    // Progress always continues; only go_on can stop the reading. The result is used without a
    // check.
    auto settings = read_meter(
        input.identification, [](int, int) { return true; }, go_on);
    input.settings = std::move(*settings);
    // Only settings that were not read get a row.
    for (const SavedSetting& s : input.settings.settings)
        if (!s.ok)
            r.rows.push_back(
                {QString::number(s.reference), s.label, QStringLiteral("не прочитано")});
    QString error;
    // The PDF is written even when reading was cut short. Only a failed write gives bad_use.
    if (!write_report_pdf(input, path, error))
        return failed(o, QStringLiteral("отчёт %1 не записан: %2").arg(path, error), bad_use);
    const int read = settings_read(input.settings);
    const int all = int(input.settings.settings.size());
    const bool measured = input.measurement && input.measurement->ok;
    r.extra["file"] = path;
    r.extra["read"] = read;
    r.extra["total"] = all;
    r.extra["measured"] = measured;
    r.summary = QStringLiteral("Отчёт сохранён: %1. Прочитано настроек: %2 из %3")
                    .arg(path)
                    .arg(read)
                    .arg(all);
    if (!measured) r.summary += QStringLiteral("; измерений нет");
    if (!input.reading_cut.isEmpty()) r.summary += QStringLiteral("; ") + input.reading_cut;
    // no_link when nothing was read and nothing was measured. Any gap in either gives
    // not_all_done.
    r.exit_code = read == 0 && !measured    ? no_link
                  : read < all || !measured ? not_all_done
                                            : all_done;
    return r;
}

}  // namespace cli
