// scan and fleet-save: the meters of a line, and the dispatch of every command.
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include "cli/commands.h"
#include "cli/session.h"
#include "link/frames.h"
#include "link/line_meters.h"
#include "link/open_link.h"
#include "link/registers.h"
#include "link/sequence.h"
#include "tools/backup/fleet_backup.h"
#include "tools/scan/scan.h"

namespace cli {

// Returns a report with no columns; main prints such a report through print_failure whenever its
// exit code is not all_done, so the reason here is the whole message shown.
Report failed(const Options& o, const QString& reason, int exit_code) {
    Report r;
    r.command = o.command;
    r.summary = reason;
    r.exit_code = exit_code;
    return r;
}

Report scan(const Options& o) {
    ScanPlan plan;
    plan.port = o.port;
    // A serial line sets only the port. rtu_over_tcp is true only for that line kind, so any other
    // network line probes with it false.
    if (o.line != config::Line::serial) {
        plan.host = o.host;
        plan.tcp_port = o.tcp_port;
        plan.rtu_over_tcp = o.line == config::Line::rtu_over_tcp;
    }
    // Without --rates, bit_rates() is used. Each text must parse as a positive integer, or the
    // whole scan is refused with bad_use before any probe: "9600x" and "0" both fail.
    for (const QString& rate : o.rates.isEmpty() ? bit_rates() : o.rates) {
        bool ok = false;
        const int n = rate.toInt(&ok);
        if (!ok || n <= 0)
            return failed(o, QStringLiteral("--rates: неверная скорость %1").arg(rate), bad_use);
        plan.rates << n;
    }
    plan.first_address = o.from;
    plan.last_address = o.to;
    // Without an explicit --wait, each probe waits 0.1 s.
    plan.wait_s = o.wait_given ? o.wait_s : 0.1;
    // Sets a global, so every later read in this process uses the same retry count.
    config::number_of_retries = o.tries;

    Report r;
    r.command = o.command;
    r.columns = {{"address", "Адрес"}, {"rate", "Скорость"}, {"identification", "Идентификация"}};
    Scanner scanner;
    QEventLoop loop;
    bool stopped = false;
    QString message;
    // Rows keep the order the scanner reports meters in. A found rate of 0 is shown as the gateway
    // text, not as a number.
    QObject::connect(&scanner, &Scanner::found, &loop, [&](const FoundMeter& m) {
        r.rows.push_back({QString::number(m.address),
                          m.rate ? QString::number(m.rate) : QStringLiteral("шлюз"),
                          m.identification});
    });
    // Quitting the local loop is what lets scan() return. A non-empty reason marks the whole
    // search as failed, not merely stopped.
    QObject::connect(&scanner, &Scanner::finished, &loop,
                     [&](bool was_stopped, const QString& why) {
                         stopped = was_stopped;
                         message = why.simplified();
                         loop.quit();
                     });
    QTimer watch;  // Ctrl-C: the search ends before its next probe
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        // The timer polls the interrupt flag every 50 ms, because nothing else wakes this loop on
        // Ctrl-C.
        if (interrupted()) scanner.stop();
    });
    watch.start(50);
    scanner.start(plan);
    loop.exec();
    scanner.shutdown();
    r.extra["probes"] = plan.probes();
    // A failure reason wins over any rows already found: they are still listed, but the exit code
    // is no_link.
    if (!message.isEmpty()) {
        r.summary = QStringLiteral("Поиск не выполнен: %1").arg(message);
        r.exit_code = no_link;
        return r;
    }
    r.summary = QStringLiteral("Найдено приборов: %1").arg(r.rows.size());
    if (stopped) r.summary += QStringLiteral("; поиск прерван, проверены не все адреса");
    // An interrupted search is not_all_done even if meters were found. A complete search that
    // found none is no_link.
    r.exit_code = stopped ? not_all_done : r.rows.empty() ? no_link : all_done;
    return r;
}

Report fleet_save(const Options& o) {
    // Any line but serial addresses the meter by host and TCP port instead of serial port and
    // rate.
    const bool tcp = o.line != config::Line::serial;
    config::number_of_retries = o.tries;
    config::block_reads = o.blocks;
    // the run's folder goes inside it: made first, so no meter is read for nothing
    if (!QDir().mkpath(o.arguments.value(0)))
        return failed(o, QStringLiteral("папка %1 не создана").arg(o.arguments.value(0)), bad_use);
    // each meter is probed by the save itself: a silent one is not the end of the run
    const int result =
        open_meter_link(o.line, o.address, split_timeout(o.wait_s), split_timeout(o.byte_wait_s),
                        tcp ? o.tcp_port : o.rate, (tcp ? o.host : o.port).toUtf8());
    if (result != 0)
        return failed(o, QStringLiteral("связь с %1 не установлена").arg(tcp ? o.host : o.port),
                      no_link);
    // After the link opens, the global config records address, line and rate (0 over TCP) for code
    // that reads it later.
    config::device_num = o.address;
    config::rate = tcp ? 0 : o.rate;
    config::line = o.line;
    std::vector<FleetMeter> meters;
    // Every address in --addresses gets its identification read first, with o.tries attempts,
    // before save_fleet runs.
    for (int address : o.addresses)
        meters.push_back({address, read_identification_at(address, o.tries)});
    // The progress callback ignores its three counts and returns false once Ctrl-C is seen, which
    // stops the run.
    const FleetReport done =
        save_fleet(meters, o.address, o.arguments.value(0), QDateTime::currentDateTime(),
                   [](int, int, int) { return !interrupted(); });
    Report r;
    r.command = o.command;
    r.columns = {{"address", "Адрес"}, {"identification", "Идентификация"}, {"result", "Итог"}};
    for (const FleetSaved& m : done.meters)
        r.rows.push_back(
            {QString::number(m.meter.address), m.meter.identification, fleet_result_text(m)});
    r.summary = fleet_summary(done);
    r.extra["folder"] = done.folder;
    r.extra["saved"] = done.count(FleetResult::saved);
    // Example: with no meters, all is 0 and the saved count 0 equals it, so the exit is all_done.
    // The saved check comes before the silent one.
    const int all = int(done.meters.size());
    if (done.stopped == FleetStop::no_folder)
        r.exit_code = bad_use;
    else if (done.count(FleetResult::saved) == all)
        r.exit_code = all_done;
    else if (done.count(FleetResult::silent) == all)
        r.exit_code = no_link;
    else
        r.exit_code = not_all_done;
    return r;
}

Report run_command(const Options& o) {
    // These four commands run before open_link. restore without --yes and compare with a bad file
    // therefore never touch the line.
    if (o.command == "scan") return scan(o);
    if (o.command == "restore") return restore(o);
    if (o.command == "compare") return compare(o);
    if (o.command == "fleet-save") return fleet_save(o);
    QString error;
    // Every other command needs the link and the identity. An unknown command name still opens the
    // link before it gets bad_use.
    const auto identity = open_link(o, error);
    if (!identity) return failed(o, error, no_link);
    if (o.command == "identify") return identify(o, *identity);
    if (o.command == "read") return read_settings(o);
    if (o.command == "measure") return measure_cycles(o);
    if (o.command == "save") return save(o, *identity);
    if (o.command == "log") return measure_log(o, *identity);
    if (o.command == "report") return meter_report(o, *identity);
    return failed(o, QStringLiteral("неизвестная команда %1").arg(o.command), bad_use);
}

}  // namespace cli
