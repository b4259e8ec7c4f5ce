// kalmir-cli run as a program, as a script runs it, against three simulated meters on a
// pty (and over Modbus TCP): each command's output and exit code, and what went over
// the wire for it. The program runs with no display and no Qt platform set.
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "meter/measure_cycle.h"
#include "support/meter_line.h"
#include "tools/backup/backup_file.h"

namespace {

struct Run {
    int exit = -1;
    QString out;
    QString err;
};

}  // namespace

class TestCli : public QObject {
    Q_OBJECT
    std::unique_ptr<MeterLine> line;
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Runs kalmir-cli on the line's port (unless the arguments name a link of their own);
    // `during` runs while it does.
    Run cli(QStringList args, const std::function<void(QProcess&)>& during = {}) {
        if (!args.contains("--gateway") && !args.contains("--port"))
            args = QStringList{"--port", line->port(), "--wait", "0.2", "--tries", "1"} + args;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.remove("XDG_RUNTIME_DIR");  // as under cron
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(qEnvironmentVariable("KALMIR_CLI"), args);
        Run r;
        if (!p.waitForStarted(20000)) return r;
        if (during) during(p);
        if (!p.waitForFinished(120000)) p.kill();
        r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    static QStringList writes(const QStringList& traffic) {
        QStringList w;
        for (const QString& t : traffic)
            if (t.section(':', 1).startsWith("W ")) w << t;
        return w;
    }

    static QJsonObject json(const Run& r) {
        return QJsonDocument::fromJson(r.out.toUtf8()).object();
    }

    // The file a save of meter 1 writes, for the restores.
    QString saved_file() {
        const QString file = path("meter1.json");
        if (!QFile::exists(file)) {
            const Run r = cli({"save", file});
            if (r.exit != 0) qWarning("%s", qPrintable(r.err + r.out));
        }
        return file;
    }

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariable("KALMIR_CLI").isEmpty(), "KALMIR_CLI names the program");
        QVERIFY(dir.isValid());
        line = std::make_unique<MeterLine>(true);
    }
    void init() {
        line->clear_faults();
        for (int a : line_addresses) line->at(a).clear_holes();
        line->take();
    }
    void cleanupTestCase() { line.reset(); }

    // Each command: its exit code, a text its output must hold, and the requests it made
    // (as many as `requests` lists, each to the address given).
    void commands_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("identify") << QStringList{"identify"} << 0
                                  << QStringLiteral("КАЛМИР КСИ Ду50 01  2305017")
                                  << QStringList{"1:R 400001 1", "1:ID", "1:R 432777 2"};
        QTest::newRow("identify at 7") << QStringList{"--address", "7", "identify"} << 0
                                       << QStringLiteral("КАЛМИР КСИ Ду80 02  2305018")
                                       << QStringList{"7:R 400001 1", "7:ID", "7:R 432777 2"};
        QTest::newRow("silent address")
            << QStringList{"--address", "5", "identify"} << 2
            << QStringLiteral("прибор с адресом 5 не отвечает") << QStringList{"5:R 400001 1"};
        QTest::newRow("help") << QStringList{"--help"} << 0
                              << QStringLiteral(
                                     "4  отказано: файл другого прибора без "
                                     "--force-other-meter")
                              << QStringList{};
        QTest::newRow("unknown command")
            << QStringList{"erase"} << 3 << QStringLiteral("неизвестная команда erase")
            << QStringList{};
        QTest::newRow("restore without a file")
            << QStringList{"restore"} << 3 << QStringLiteral("restore: нужен один файл")
            << QStringList{};
        QTest::newRow("not a backup")
            << QStringList{"compare", "/etc/hostname"} << 3
            << QStringLiteral("файл /etc/hostname не принят") << QStringList{};
        QTest::newRow("no such port")
            << QStringList{"--port", "/dev/ttyUSB-none", "identify"} << 2
            << QStringLiteral("нет порта /dev/ttyUSB-none") << QStringList{};
    }
    void commands() {
        QFETCH(QStringList, args);
        QFETCH(int, exit);
        QFETCH(QString, shown);
        QFETCH(QStringList, requests);
        const Run r = cli(args);
        QVERIFY2(r.out.contains(shown) || r.err.contains(shown), qPrintable(r.out + r.err));
        QCOMPARE(r.exit, exit);
        const QStringList traffic = line->take();
        // a silent meter or a bad use costs no more than its own requests
        QCOMPARE(traffic.mid(0, requests.size()), requests);
        if (exit != 0 || requests.isEmpty()) QCOMPARE(traffic.size(), requests.size());
    }

    // Every setting of a page, with its label, in the page's units: what the meter holds.
    void read_page() {
        line->host().set_float(449467, 998.5f);
        line->host().set_word(400147, 7);
        const Run r = cli({"read", "Доп. настройки"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.contains(QRegularExpression("449467 +Плотность вещества, кг/м3 +998.5\n")),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(QRegularExpression("400147 +Константа фильтра +7\n")),
                 qPrintable(r.out));
        QVERIFY(!r.out.contains("Основные параметры"));
        QVERIFY(r.out.contains("Прочитано настроек: 12 из 12"));
        const QStringList traffic = line->take();
        QVERIFY(traffic.contains("1:R 449467 2"));
        QVERIFY(writes(traffic).isEmpty());
        // an unknown page is bad use, and is not looked for on the wire
        QCOMPARE(cli({"read", "Нет такой"}).exit, 3);
        QCOMPARE(line->take().size(), 3);  // the link's probe and the identity only
    }

    // A save where some settings go unanswered: the file holds the rest, the output names
    // the unread ones, and the exit code says not all was read.
    void half_silent_save() {
        line->host().add_fault({.kind = sim::FaultKind::silence, .first = 449467, .last = 449468});
        line->host().add_fault({.kind = sim::FaultKind::silence, .first = 400147, .last = 400147});
        const QString file = path("half.json");
        const Run r = cli({"save", file});
        QCOMPARE(r.exit, 1);
        QVERIFY2(
            r.out.contains(QRegularExpression("449467 +Плотность вещества, кг/м3 +не прочитано")),
            qPrintable(r.out));
        QVERIFY(r.out.contains(QRegularExpression("400147 +Константа фильтра +не прочитано")));
        QVERIFY(r.out.contains("прочитано настроек 120 из 122; не прочитано: 2"));
        // the file is a backup the window takes, the two settings in it marked as not read
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QString error;
        const auto backup = backup_from_json(saved.readAll(), error);
        QVERIFY2(backup, qPrintable(error));
        QList<int> unread;
        for (const SavedSetting& s : backup->settings)
            if (!s.ok) unread << s.reference;
        std::sort(unread.begin(), unread.end());
        QCOMPARE(unread, (QList<int>{400147, 449467}));
    }

    // A meter that answers nothing after the connect: no file, exit 2.
    void silent_save() {
        // the probe and the serial number answered, no setting
        line->host().add_fault(
            {.kind = sim::FaultKind::silence, .function = sim::read_functions, .after = 2});
        const Run r = cli({"--wait", "0.05", "save", path("silent.json")});
        QCOMPARE(r.exit, 2);
        QVERIFY(r.out.contains("файл"));
        QVERIFY(!QFile::exists(path("silent.json")));
    }

    // Without --yes a restore lists what it would write and sends nothing at all.
    void restore_without_yes() {
        const QString file = saved_file();
        line->take();
        const Run r = cli({"restore", file, "--only", "400147,449467"});
        QCOMPARE(r.exit, 0);
        QVERIFY(
            r.out.contains(QRegularExpression("400147 +Константа фильтра +\\S+ +не выполнялось")));
        QVERIFY(r.out.contains("Ничего не записано"));
        QCOMPARE(line->take(), QStringList{});
    }

    // Another meter's file is refused before any write; --force-other-meter writes it, and
    // each setting is reported as read back.
    void restore_other_meter() {
        const QString file = saved_file();
        line->at(7).set_word(400147, 9);
        line->take();
        const QStringList args{"--address", "7", "restore", file, "--only", "400147", "--yes"};
        const Run refused = cli(args);
        QCOMPARE(refused.exit, 4);
        QVERIFY2(
            refused.err.contains("серийным номером 2305017") && refused.err.contains("2305018"),
            qPrintable(refused.err));
        QCOMPARE(writes(line->take()), QStringList{});
        QCOMPARE(line->at(7).word(400147), 9);

        const Run forced = cli(args + QStringList{"--force-other-meter"});
        QCOMPARE(forced.exit, 0);
        QVERIFY(forced.out.contains(QRegularExpression(
            "400147 +Константа фильтра +\\S+ +записано, прочитано обратно: совпадает")));
        const uint16_t filed = line->host().word(400147);
        QCOMPARE(writes(line->take()), QStringList{QStringLiteral("7:W 400147 %1").arg(filed)});
        QCOMPARE(line->at(7).word(400147), filed);
    }

    // A write the meter refuses is reported as not written, and the exit code says so.
    void restore_refused_write() {
        const QString file = saved_file();
        line->host().add_fault({.kind = sim::FaultKind::exception,
                                .first = 449467,
                                .last = 449468,
                                .exception_code = 4,
                                .function = sim::write_functions});
        const Run r = cli({"restore", file, "--only", "400147,449467", "--yes"});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.out.contains(
                     QRegularExpression("449467 .* не записано: прибор отказал, исключение 4")),
                 qPrintable(r.out));
        QVERIFY(r.out.contains("Записано и подтверждено: 1 из 2"));
    }

    // Ctrl-C in the middle of a restore: the write on the wire ends, nothing goes after it,
    // and the list tells every setting up to that write and none after as written.
    void interrupted_restore() {
        const QString file = saved_file();
        line->host().add_fault({.kind = sim::FaultKind::late,
                                .delay = std::chrono::milliseconds(300),
                                .function = sim::write_functions,
                                .after = 1});
        const QStringList only{"400147", "400145", "400146", "400172", "400185", "400134"};
        line->take();
        QStringList traffic;
        const Run r = cli({"--wait", "2", "restore", file, "--only", only.join(','), "--yes"},
                          [&](QProcess& p) {
                              // the second write: answered late, Ctrl-C while it is on the wire
                              while (writes(traffic).size() < 2 && p.state() == QProcess::Running) {
                                  traffic += line->take();
                                  QTest::qWait(5);
                              }
                              ::kill(pid_t(p.processId()), SIGINT);
                          });
        traffic += line->take();
        QCOMPARE(r.exit, 1);
        QCOMPARE(writes(traffic).size(), 2);  // nothing sent after the interrupted write
        const QStringList rows = r.out.split('\n');
        QVERIFY2(rows.size() > 7, qPrintable(r.out));
        QVERIFY(rows[1].contains("записано, прочитано обратно: совпадает"));
        QVERIFY2(rows[2].contains("записано, прочитать обратно не удалось"), qPrintable(r.out));
        for (int i = 3; i <= 6; ++i)
            QVERIFY2(rows[i].contains("не выполнялось"), qPrintable(rows[i]));
        QVERIFY(r.out.contains("Восстановление отменено"));
    }

    // --json and --csv carry what the text does.
    void json_parsed_back() {
        const QJsonObject id = json(cli({"--address", "12", "identify", "--json"}));
        QCOMPARE(id["command"].toString(), QStringLiteral("identify"));
        QCOMPARE(id["exit_code"].toInt(), 0);
        QCOMPARE(id["rows"][0]["serial"].toString(), QStringLiteral("2305019"));
        QCOMPARE(id["rows"][0]["identification"].toString(), QStringLiteral("КАЛМИР КСИ Ду25 03"));

        const QString file = saved_file();
        line->host().set_float(449467, 1234.5f);
        const QJsonObject diff = json(cli({"compare", file, "--json"}));
        QCOMPARE(diff["exit_code"].toInt(), 0);
        QCOMPARE(diff["differences"].toInt(), 1);
        QCOMPARE(diff["rows"][0]["reference"].toString(), QStringLiteral("449467"));
        QCOMPARE(diff["rows"][0]["meter"].toString(), QStringLiteral("1234.5"));
        line->host().set_float(449467, 1000.0f);

        const Run csv = cli({"measure", "--cycles", "2", "--csv"});
        QCOMPARE(csv.exit, 0);
        const QStringList lines = csv.out.trimmed().split('\n');
        QCOMPARE(lines[0], QStringLiteral("cycle,time,label,value"));
        QCOMPARE(lines.size(), 1 + 2 * measure::cycle_labels().size());
        QVERIFY(csv.err.contains("Циклов прочитано: 2 из 2"));
    }

    // Over Modbus TCP through the gateway, the same commands and the same requests.
    void over_tcp() {
        const QString gateway = QStringLiteral("127.0.0.1:%1").arg(line->tcp_port());
        const Run r = cli({"--gateway", gateway, "--address", "7", "identify"});
        QCOMPARE(r.exit, 0);
        QVERIFY(r.out.contains("КАЛМИР КСИ Ду80 02  2305018"));
        QCOMPARE(line->take(), (QStringList{"7:R 400001 1", "7:ID", "7:R 432777 2"}));
        const Run saved = cli({"--gateway", gateway, "--address", "7", "save", path("tcp.json")});
        QCOMPARE(saved.exit, 0);
        QVERIFY(saved.out.contains("прочитано настроек 122 из 122"));
        const Run refused = cli({"--gateway", "127.0.0.1:1", "identify"});
        QCOMPARE(refused.exit, 2);
    }

    // Several meters of the line saved at once; a silent one named, the others filed.
    void fleet_save() {
        const Run r = cli({"fleet-save", path("fleet"), "--addresses", "1,5,12"});
        QCOMPARE(r.exit, 1);
        QVERIFY(r.out.contains(QRegularExpression("5 +не отвечает, файл не записан")));
        QVERIFY(r.out.contains(
            QRegularExpression("12 +КАЛМИР КСИ Ду25 03 +сохранено в \\S+/2305019_адрес12.json")));
        const QStringList runs = QDir(path("fleet")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(QDir(path("fleet/" + runs[0])).entryList(QDir::Files).size(), 2);
    }

    void scan_line() {
        const Run r = cli({"scan", "--from", "1", "--to", "8", "--rates", "19200"});
        QCOMPARE(r.exit, 0);
        QVERIFY(r.out.contains(QRegularExpression("1 +19200 +КАЛМИР КСИ Ду50 01")));
        QVERIFY(r.out.contains(QRegularExpression("7 +19200 +КАЛМИР КСИ Ду80 02")));
        QVERIFY(r.out.contains("Найдено приборов: 2"));
        const Run none = cli({"scan", "--from", "2", "--to", "3", "--rates", "19200"});
        QCOMPARE(none.exit, 2);
    }

    // The report is a PDF made with no display; the measurement log holds the cycles.
    void report_and_log() {
        const Run r = cli({"report", path("r.pdf"), "--engineer", "Иванов"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));  // nothing for cron to mail
        QVERIFY(r.out.contains("Прочитано настроек: 122 из 122"));
        QFile pdf(path("r.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
        const Run log = cli({"log", path("log"), "--for", "1s", "--json"});
        QCOMPARE(log.exit, 0);
        const QJsonObject o = json(log);
        QVERIFY(o["cycles"].toInt() > 0);
        QFile file(o["rows"][0]["file"].toString());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'),
                 o["cycles"].toInt() + 1);  // the header and a row a cycle
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
