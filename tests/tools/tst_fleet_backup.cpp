// "Сохранить все приборы" over three meters on one line: one file a meter that answered,
// named by serial number and address, in the single save's format; a silent meter (or a
// listed address with no meter) costs its probe and gets no file; the summary says what
// became of each; nothing is written to any meter; the link ends on the meter chosen.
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
#include "tools/backup_window.h"
#include "tools/fleet_backup.h"

namespace {

Backup load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("no file %s", qPrintable(path));
    QString error;
    auto backup = backup_from_json(file.readAll(), error);
    if (!backup) qFatal("%s: %s", qPrintable(path), qPrintable(error));
    return *backup;
}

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
        QTemporaryDir folder;
        QVERIFY(window->save_fleet_to(folder.path()));

        QCOMPARE(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"2305017_адрес1.json", "2305018_адрес7.json"}));
        QCOMPARE(window->status->text(),
                 QStringLiteral("Сохранено приборов: 2 из 3; не ответил: 1."));
        QStringList expected;
        for (int a : addresses)
            expected << (a == silent
                             ? QStringLiteral("%1|%2||не отвечает, файл не записан")
                                   .arg(a)
                                   .arg(MeterLine::identification(a))
                             : QStringLiteral("%1|%2|%3|сохранено в %3")
                                   .arg(a)
                                   .arg(MeterLine::identification(a))
                                   .arg(a == 1 ? "2305017_адрес1.json" : "2305018_адрес7.json"));
        QCOMPARE(rows(), expected);

        // each file is the meter's own, every setting read
        const std::pair<int, long long> files[] = {{1, 2305017}, {7, 2305018}};
        for (const auto& [address, serial] : files) {
            const Backup b =
                load(folder.filePath(QStringLiteral("%1_адрес%2.json").arg(serial).arg(address)));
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
        QTemporaryDir folder;
        QVERIFY(window->save_fleet_to(folder.path()));
        QTemporaryDir single;
        QVERIFY(window->save_to(single.filePath("one.json")));
        const QString fleet_file = folder.filePath("2305017_адрес1.json");
        QCOMPARE(json_keys(fleet_file), json_keys(single.filePath("one.json")));
        QVERIFY(window->compare_files(fleet_file, single.filePath("one.json")));
        QCOMPARE(window->status->text(), QStringLiteral("Файлы совпадают"));
        QVERIFY(window->compare_with_meter(fleet_file));
        QCOMPARE(window->status->text(), QStringLiteral("Настройки прибора совпадают с файлом"));
        QVERIFY(window->compare_with_meter(folder.filePath("2305018_адрес7.json")));
        QVERIFY(window->table->rowCount() > 0);  // meter 7's settings are not meter 1's
    }

    // A meter whose settings partly fail is saved and says how many were not read.
    void partly_read_meter_is_saved_and_said_so() {
        line->at(7).set_fault({sim::FaultKind::exception, 400137, 400137});
        list({7});
        QTemporaryDir folder;
        QVERIFY(window->save_fleet_to(folder.path()));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList({"2305018_адрес7.json"}));
        QVERIFY2(
            rows().value(0).endsWith("сохранено в 2305018_адрес7.json, не прочитано настроек: 1"),
            qPrintable(rows().value(0)));
        QCOMPARE(
            window->status->text(),
            QStringLiteral("Сохранено приборов: 1 из 1; из них прочитаны не все настройки: 1."));
        QCOMPARE(config::device_num, 1);
    }

    // The line hangs up during the second meter: the run stops there, the first file
    // stands, nothing is written for the rest.
    void lost_link_stops_the_run() {
        MeterLine own;
        open_link(own);
        own.at(7).set_fault({.kind = sim::FaultKind::hang_up, .after = 10});
        list({1, 7, 12});
        QTemporaryDir folder;
        window->save_fleet_to(folder.path());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList({"2305017_адрес1.json"}));
        QCOMPARE(
            window->status->text(),
            QStringLiteral("Сохранено приборов: 1 из 3; файл не записан: 1; не выполнялось: 1. "
                           "Связь потеряна."));
        QCOMPARE(rows().value(1), QStringLiteral("7|КАЛМИР КСИ Ду80 02||файл не записан: связь "
                                                 "потеряна при чтении"));
        QCOMPARE(rows().value(2), QStringLiteral("12|КАЛМИР КСИ Ду25 03||не выполнялось"));
        QVERIFY(own.take().filter(QRegularExpression("^12:")).isEmpty());
        QCOMPARE(config::device_num, 1);
        config::c_program->close_connection();
    }

    void nothing_to_save() {
        QCOMPARE(find<QPushButton>(window, "savefleet")->text(),
                 QStringLiteral("Сохранить все приборы"));
        list({});
        QTemporaryDir folder;
        QVERIFY(!window->save_fleet_to(folder.path()));
        QCOMPARE(window->status->text(), QStringLiteral("В списке «Прибор» нет ни одного прибора"));
        list({1});
        QVERIFY(!window->save_fleet_to(folder.filePath("no-such-folder")));
        QVERIFY(window->status->text().startsWith("Папка "));
        QVERIFY(line->take().isEmpty());
    }

    // With the link closed nothing is tried.
    void closed_link() {
        config::c_program->close_connection();
        list({1, 7});
        QTemporaryDir folder;
        QVERIFY(!window->save_fleet_to(folder.path()));
        QCOMPARE(window->status->text(),
                 QStringLiteral("Сохранено приборов: 0 из 2; не выполнялось: 2. Нет связи."));
        QVERIFY(QDir(folder.path()).isEmpty());
    }
};

QTEST_MAIN(TestFleetBackup)
#include "tst_fleet_backup.moc"
