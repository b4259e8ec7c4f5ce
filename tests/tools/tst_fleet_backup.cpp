// "Сохранить все приборы" over three meters on one line: one file a meter that answered,
// named by serial number and address, in the single save's format, in a new folder named
// by the date and time; a silent meter (or a listed address with no meter) costs its
// probe and gets no file; the summary says what became of each and where; nothing is
// written to any meter; the link ends on the meter chosen.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "link/linklib.h"
#include "link/registers.h"
#include "state/config.h"
#include "support/fixture.h"
#include "support/meter_line.h"
#include "tools/backup/backup_window.h"
#include "tools/backup/fleet_backup.h"

namespace {

Backup load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("no file %s", qPrintable(path));
    QString error;
    auto backup = backup_from_json(file.readAll(), error);
    if (!backup) qFatal("%s: %s", qPrintable(path), qPrintable(error));
    return *backup;
}

// The folders the fleet saves made in the chosen folder.
QStringList run_folders(const QString& chosen) {
    return QDir(chosen).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Every file of a folder with its bytes.
QMap<QString, QByteArray> contents(const QString& folder) {
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        file.open(QIODevice::ReadOnly);
        out.insert(name, file.readAll());
    }
    return out;
}

const QDateTime fixed_time(QDate(2026, 12, 17), QTime(9, 15, 42));

QStringList json_keys(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object().keys();
}

}  // namespace

class TestFleetBackup : public QObject {
    Q_OBJECT
    MeterLine* line = nullptr;
    BackupWindow* window = nullptr;
    std::vector<FleetMeter> listed;
    int quiet_calls = 0;
    size_t traffic_when_quiet = 0;

    void list(const QList<int>& addresses) {
        listed.clear();
        for (int a : addresses) listed.push_back({a, MeterLine::identification(a)});
    }
    QStringList rows() const {
        QStringList out;
        for (int r = 0; r < window->table->rowCount(); ++r)
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(window->table->item(r, 1)->text(), window->table->item(r, 2)->text(),
                            window->table->item(r, 3)->text(), window->table->item(r, 4)->text());
        return out;
    }
    void open_link(MeterLine& on) {
        QCOMPARE(config::c_program->build_server(1, on.port().toUtf8().constData(), 19200, 'N', 0,
                                                 150000, 0, 20000),
                 0);
        config::device_num = 1;
        config::number_of_retries = 2;
        on.take();
    }
    void make_window() {
        window = new BackupWindow([] { return MeterLine::identification(1); });
        window->ask = [](const QString&, const QString&) { return true; };
        window->set_fleet({[this] { return listed; },
                           [this] {
                               ++quiet_calls;
                               traffic_when_quiet = line->host().log().size();
                           }});
    }

private slots:
    void initTestCase() {
        load_link_library_for_tests();
        line = new MeterLine;
    }
    void cleanupTestCase() {
        config::c_program->close_connection();
        delete line;
    }
    void init() {
        line->clear_faults();
        open_link(*line);
        quiet_calls = 0;
        traffic_when_quiet = 99;
        make_window();
    }
    void cleanup() {
        delete window;
        config::c_program->close_connection();
    }

    // Two files for two meters that answered, a failure for the silent one.
    void silent_meter_gets_no_file_data() {
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<int>("silent");
        QTest::addColumn<bool>("fault");  // silenced by a fault, or no meter at all
        QTest::newRow("meter 12 silenced") << QList<int>{1, 7, 12} << 12 << true;
        QTest::newRow("no meter at 9") << QList<int>{1, 9, 7} << 9 << false;
    }
    void silent_meter_gets_no_file() {
        QFETCH(QList<int>, addresses);
        QFETCH(int, silent);
        QFETCH(bool, fault);
        if (fault) line->at(silent).set_fault({sim::FaultKind::silence});
        list(addresses);
        window->now = [] { return fixed_time; };
        QTemporaryDir folder;
        QVERIFY(window->save_fleet_to(folder.path()));

        const QDir run(folder.filePath("2026-12-17_0915"));
        QCOMPARE(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"2026-12-17_0915"}));
        QCOMPARE(run.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"2305017_адрес1.json", "2305018_адрес7.json"}));
        QCOMPARE(window->status->text(),
                 QStringLiteral("Сохранено приборов: 2 из 3; не ответил: 1. Файлы в папке %1.")
                     .arg(run.path()));
        QStringList expected;
        for (int a : addresses)
            expected << (a == silent
                             ? QStringLiteral("%1|%2||не отвечает, файл не записан")
                                   .arg(a)
                                   .arg(MeterLine::identification(a))
                             : QStringLiteral("%1|%2|2026-12-17_0915/%3|сохранено в "
                                              "2026-12-17_0915/%3")
                                   .arg(a)
                                   .arg(MeterLine::identification(a))
                                   .arg(a == 1 ? "2305017_адрес1.json" : "2305018_адрес7.json"));
        QCOMPARE(rows(), expected);

        // each file is the meter's own, every setting read
        const std::pair<int, long long> files[] = {{1, 2305017}, {7, 2305018}};
        for (const auto& [address, serial] : files) {
            const Backup b =
                load(run.filePath(QStringLiteral("%1_адрес%2.json").arg(serial).arg(address)));
            QCOMPARE(b.serial_number.value_or(0), serial);
            QCOMPARE(b.identification, MeterLine::identification(address));
            QCOMPARE(b.find(400001)->words, std::vector<uint16_t>({uint16_t(address)}));
            for (const SavedSetting& s : b.settings) QVERIFY2(s.ok, qPrintable(s.label));
        }

        // on the wire: reads only, the workers stopped first, the silent meter probed
        // (each try) and nothing more, every meter's reads under its own address
        QCOMPARE(quiet_calls, 1);
        QCOMPARE(traffic_when_quiet, size_t(0));
        const QStringList traffic = line->take();
        QVERIFY(traffic.size() > 2 * int(settings_table().size()));
        for (const QString& request : traffic)
            QVERIFY2(!request.contains(":W ") && !request.contains(":RESET"), qPrintable(request));
        QCOMPARE(traffic.filter(QRegularExpression(QStringLiteral("^%1:").arg(silent))),
                 QStringList({QStringLiteral("%1:R 400001 1").arg(silent),
                              QStringLiteral("%1:R 400001 1").arg(silent)}));
        for (int a : {1, 7})
            QCOMPARE(traffic.filter(QRegularExpression(QStringLiteral("^%1:").arg(a))).size(),
                     int(settings_table().size()) + 1);
        // the link is back on the meter chosen
        QCOMPARE(config::device_num, 1);
        QCOMPARE(read_16(400001).text(), QStringLiteral("1"));
        QCOMPARE(line->take(), QStringList({"1:R 400001 1"}));
        for (int a : {1, 7, 12}) QCOMPARE(int(line->at(a).word(400001)), a);
    }

    // A file of the fleet save is a single save's file: the same fields, and comparing
    // the two finds nothing between them.
    void fleet_file_is_a_single_save() {
        list({7, 1});
        window->now = [] { return fixed_time; };
        QTemporaryDir folder;
        QVERIFY(window->save_fleet_to(folder.path()));
        QTemporaryDir single;
        QVERIFY(window->save_to(single.filePath("one.json")));
        const QString fleet_file = folder.filePath("2026-12-17_0915/2305017_адрес1.json");
        QCOMPARE(json_keys(fleet_file), json_keys(single.filePath("one.json")));
        QVERIFY(window->compare_files(fleet_file, single.filePath("one.json")));
        QCOMPARE(window->status->text(), QStringLiteral("Файлы совпадают"));
        QVERIFY(window->compare_with_meter(fleet_file));
        QCOMPARE(window->status->text(), QStringLiteral("Настройки прибора совпадают с файлом"));
        QVERIFY(window->compare_with_meter(folder.filePath("2026-12-17_0915/2305018_адрес7.json")));
        QVERIFY(window->table->rowCount() > 0);  // meter 7's settings are not meter 1's
    }

    // A meter whose settings partly fail is saved and says how many were not read.
    void partly_read_meter_is_saved_and_said_so() {
        line->at(7).set_fault({sim::FaultKind::exception, 400137, 400137});
        list({7});
        window->now = [] { return fixed_time; };
        QTemporaryDir folder;
        QVERIFY(window->save_fleet_to(folder.path()));
        QCOMPARE(QDir(folder.filePath("2026-12-17_0915")).entryList(QDir::Files),
                 QStringList({"2305018_адрес7.json"}));
        QVERIFY2(rows().value(0).endsWith(
                     "сохранено в 2026-12-17_0915/2305018_адрес7.json, не прочитано настроек: 1"),
                 qPrintable(rows().value(0)));
        QCOMPARE(window->status->text(),
                 QStringLiteral("Сохранено приборов: 1 из 1; из них прочитаны не все настройки: "
                                "1. Файлы в папке %1.")
                     .arg(folder.filePath("2026-12-17_0915")));
        QCOMPARE(config::device_num, 1);
    }

    // The line hangs up during the second meter: the run stops there, the first file
    // stands, nothing is written for the rest.
    void lost_link_stops_the_run() {
        MeterLine own;
        open_link(own);
        own.at(7).set_fault({.kind = sim::FaultKind::hang_up, .after = 10});
        list({1, 7, 12});
        window->now = [] { return fixed_time; };
        QTemporaryDir folder;
        window->save_fleet_to(folder.path());
        const QString run = folder.filePath("2026-12-17_0915");
        QCOMPARE(QDir(run).entryList(QDir::Files), QStringList({"2305017_адрес1.json"}));
        QCOMPARE(window->status->text(),
                 QStringLiteral("Сохранено приборов: 1 из 3; файл не записан: 1; не выполнялось: "
                                "1. Связь потеряна. Файлы в папке %1.")
                     .arg(run));
        QCOMPARE(rows().value(1), QStringLiteral("7|КАЛМИР КСИ Ду80 02||файл не записан: связь "
                                                 "потеряна при чтении"));
        QCOMPARE(rows().value(2), QStringLiteral("12|КАЛМИР КСИ Ду25 03||не выполнялось"));
        QVERIFY(own.take().filter(QRegularExpression("^12:")).isEmpty());
        QCOMPARE(config::device_num, 1);
        config::c_program->close_connection();
    }

    // The gateway lets go half-way through a meter's settings and the window closes the
    // lost link at once, as it does: the run still knows, writes no file of the half,
    // and says so; nothing is asked after the loss.
    void gateway_dropped_half_way() {
        MeterLine gateway(true);
        QCOMPARE(config::c_program->build_server_tcp(1, "127.0.0.1", gateway.tcp_port(), 0, 150000),
                 0);
        config::device_num = 1;
        config::number_of_retries = 2;
        watch_link_lost([] { config::c_program->close_connection(); });
        // the probe, then 59 settings
        gateway.host().set_fault({.kind = sim::FaultKind::drop_connection, .after = 60});
        list({1, 7});
        window->now = [] { return fixed_time; };
        QTemporaryDir folder;
        window->save_fleet_to(folder.path());
        watch_link_lost(nullptr);
        QVERIFY(!link_was_lost());  // the close cleared it
        QCOMPARE(gateway.take().size(), 61);
        QCOMPARE(window->status->text(),
                 QStringLiteral("Сохранено приборов: 0 из 2; файл не записан: 1; не выполнялось: "
                                "1. Связь потеряна."));
        QCOMPARE(rows().value(0), QStringLiteral("1|КАЛМИР КСИ Ду50 01||файл не записан: связь "
                                                 "потеряна при чтении"));
        QVERIFY(run_folders(folder.path()).isEmpty());
    }

    void nothing_to_save() {
        QCOMPARE(find<QPushButton>(window, "savefleet")->text(),
                 QStringLiteral("Сохранить все приборы"));
        list({});
        QTemporaryDir folder;
        QVERIFY(!window->save_fleet_to(folder.path()));
        QCOMPARE(window->status->text(), QStringLiteral("В списке «Прибор» нет ни одного прибора"));
        QVERIFY(QDir(folder.path()).isEmpty());
        QVERIFY(line->take().isEmpty());
    }

    // With the link closed nothing is tried, and no empty folder is left to pass for a save.
    void closed_link() {
        config::c_program->close_connection();
        list({1, 7});
        QTemporaryDir folder;
        QVERIFY(!window->save_fleet_to(folder.path()));
        QCOMPARE(window->status->text(),
                 QStringLiteral("Сохранено приборов: 0 из 2; не выполнялось: 2. Нет связи."));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // A second save into the same folder, with settings of one meter unanswered, goes
    // into a folder of its own: the first set stays byte for byte beside the second.
    void second_save_keeps_the_first() {
        list({1, 7});
        QTemporaryDir folder;
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(window->save_fleet_to(folder.path()));
        const QDateTime after = QDateTime::currentDateTime();
        const QStringList first = run_folders(folder.path());
        QCOMPARE(first.size(), 1);
        // named by the local time the run started at
        QVERIFY2(first[0] == before.toString("yyyy-MM-dd_HHmm") ||
                     first[0] == after.toString("yyyy-MM-dd_HHmm"),
                 qPrintable(first[0]));
        const auto first_set = contents(folder.filePath(first[0]));
        QCOMPARE(first_set.keys(), QStringList({"2305017_адрес1.json", "2305018_адрес7.json"}));

        line->at(7).set_fault({sim::FaultKind::silence, 400137, 400138});
        QVERIFY(window->save_fleet_to(folder.path()));
        const QStringList both = run_folders(folder.path());
        QCOMPARE(both.size(), 2);
        QCOMPARE(both[0], first[0]);
        const QString second = both[1];
        QVERIFY2(second == first[0] + "_2" || second > first[0], qPrintable(second));
        QCOMPARE(contents(folder.filePath(first[0])), first_set);

        const auto second_set = contents(folder.filePath(second));
        QCOMPARE(second_set.keys(), first_set.keys());
        QCOMPARE(second_set["2305017_адрес1.json"].size(), first_set["2305017_адрес1.json"].size());
        const Backup partial = load(folder.filePath(second + "/2305018_адрес7.json"));
        QCOMPARE(std::count_if(partial.settings.begin(), partial.settings.end(),
                               [](const SavedSetting& s) { return !s.ok; }),
                 2);
        QCOMPARE(rows().value(1), QStringLiteral("7|%1|%2/2305018_адрес7.json|сохранено в "
                                                 "%2/2305018_адрес7.json, не прочитано настроек: 2")
                                      .arg(MeterLine::identification(7), second));
        QVERIFY2(window->status->text().endsWith(
                     QStringLiteral(" Файлы в папке %1.").arg(folder.filePath(second))),
                 qPrintable(window->status->text()));
    }

    // The folder for the save's minute is taken: the next free name is used, and what
    // is there stays untouched, its file of the same name included.
    void taken_name_is_passed_over_data() {
        QTest::addColumn<QStringList>("taken");  // "name/" a folder, "name" a file
        QTest::addColumn<QString>("used");
        QTest::newRow("free") << QStringList{} << "2026-12-17_0915";
        QTest::newRow("folder of the minute")
            << QStringList{"2026-12-17_0915/"} << "2026-12-17_0915_2";
        QTest::newRow("folder and a file named _2")
            << QStringList{"2026-12-17_0915/", "2026-12-17_0915_2"} << "2026-12-17_0915_3";
    }
    void taken_name_is_passed_over() {
        QFETCH(QStringList, taken);
        QFETCH(QString, used);
        QTemporaryDir folder;
        const QDir chosen(folder.path());
        for (const QString& name : taken) {
            // a taken folder holds the very file the run would write
            const QString file = name.endsWith('/') ? name + "2305017_адрес1.json" : name;
            QVERIFY(chosen.mkpath(QFileInfo(chosen.filePath(file)).path()));
            QFile f(chosen.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        list({1});
        window->now = [] { return fixed_time; };
        QVERIFY(window->save_fleet_to(folder.path()));
        QCOMPARE(rows(), QStringList({QStringLiteral("1|%1|%2/2305017_адрес1.json|сохранено в "
                                                     "%2/2305017_адрес1.json")
                                          .arg(MeterLine::identification(1), used)}));
        QCOMPARE(load(chosen.filePath(used + "/2305017_адрес1.json")).serial_number.value_or(0),
                 2305017);
        for (const QString& name : taken) {
            QFile f(chosen.filePath(name.endsWith('/') ? name + "2305017_адрес1.json" : name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("earlier"));
        }
        QCOMPARE(chosen.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
                 taken.size() + 1);
    }

    // The run's folder cannot be made: every meter's row says why, nothing is asked of
    // the meters and nothing is written.
    void uncreatable_folder_writes_nothing_data() {
        QTest::addColumn<QString>("chosen");  // inside a fresh folder holding "plain.txt"
        QTest::addColumn<QString>("reason");
        QTest::newRow("under a regular file") << "plain.txt/backups"
                                              << "Not a directory";
        QTest::newRow("missing folder") << "no-such-folder"
                                        << "No such file or directory";
    }
    void uncreatable_folder_writes_nothing() {
        QFETCH(QString, chosen);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QFile plain(folder.filePath("plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        list({1, 7});
        window->now = [] { return fixed_time; };
        QVERIFY(!window->save_fleet_to(folder.filePath(chosen)));
        const QString row = QStringLiteral("|файл не записан: папка %1 не создана: %2")
                                .arg(folder.filePath(chosen + "/2026-12-17_0915"), reason);
        QCOMPARE(rows(),
                 QStringList({QStringLiteral("1|%1|").arg(MeterLine::identification(1)) + row,
                              QStringLiteral("7|%1|").arg(MeterLine::identification(7)) + row}));
        QCOMPARE(
            window->status->text(),
            QStringLiteral("Сохранено приборов: 0 из 2; файл не записан: 2. Папка не создана."));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"plain.txt"}));
        QVERIFY(line->take().isEmpty());
        QCOMPARE(config::device_num, 1);
    }
};

QTEST_MAIN(TestFleetBackup)
#include "tst_fleet_backup.moc"
