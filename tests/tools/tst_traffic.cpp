// The exchange recorder and its window against a simulated meter: every try the
// register layer makes, the identification's included, is one entry, one for one with
// the meter's request log, with its failure told right under each fault mode; the
// window's counters, pause, clearing and CSV.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "link/linklib.h"
#include "link/registers.h"
#include "link/traffic.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tools/traffic_window.h"

using namespace std::chrono_literals;

namespace {

// An entry in the form of the fixture's wire lines, then its outcome.
QString line(const traffic::Entry& e) {
    QString head;
    switch (e.function) {
        case 3:
            head = QStringLiteral("R %1 %2").arg(e.reference).arg(e.count);
            break;
        case 4:
            head = QStringLiteral("I %1 %2").arg(e.reference).arg(e.count);
            break;
        case 6:
        case 16:
            head = QStringLiteral("W %1 %2").arg(e.reference).arg(traffic::values_text(e));
            break;
        case 17:
            head = QStringLiteral("ID");
            break;
        default:
            head = QStringLiteral("FN %1").arg(e.function);
    }
    return head + " | " + traffic::outcome_text(e);
}

QStringList lines(const std::vector<traffic::Entry>& entries) {
    QStringList out;
    for (const auto& e : entries) out << line(e);
    return out;
}

}  // namespace

class TestTraffic : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    uint64_t mark = 0;
    sim::Meter& meter() { return link->meter; }

    std::vector<traffic::Entry> recorded() { return traffic::entries_after(mark); }

private slots:
    void initTestCase() {
        link = new MeterLink;
        QVERIFY(config::c_program->last_failure);
    }
    void cleanupTestCase() { delete link; }
    void init() {
        meter().clear_faults();
        meter().set_throttle_baud(0);
        QVERIFY(link->open(150, 2));
        mark = traffic::last_number();
    }

    // Each access under each fault: two tries, two requests, two entries that say why; an
    // exception is the meter's answer, final: one try.
    void tries_match_the_request_log_data() {
        QTest::addColumn<int>("fault");  // sim::FaultKind
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("tries");
        const std::pair<sim::FaultKind, QString> faults[] = {
            {sim::FaultKind::silence, "таймаут"},
            {sim::FaultKind::bad_crc, "ошибка CRC"},
            {sim::FaultKind::exception, "исключение %1"},
        };
        const char* accesses[] = {"read_discrete",     "read_entry_input", "read_discrete32",
                                  "write_discrete_16", "write_entry",      "write_discrete_32"};
        for (const char* access : accesses) {
            for (const auto& [kind, outcome] : faults) {
                for (int code : {2, 4}) {
                    if (kind != sim::FaultKind::exception && code != 2) continue;
                    const bool exception = kind == sim::FaultKind::exception;
                    QString told = exception ? outcome.arg(code) : outcome;
                    QTest::addRow("%s %s", access, qPrintable(told))
                        << int(kind) << code << access << told << (exception ? 1 : 2);
                }
            }
        }
    }
    void tries_match_the_request_log() {
        QFETCH(int, fault);
        QFETCH(int, code);
        QFETCH(QString, access);
        QFETCH(QString, outcome);
        QFETCH(int, tries);
        sim::Fault f;
        f.kind = sim::FaultKind(fault);
        f.exception_code = uint8_t(code);
        meter().set_fault(f);
        if (access == "read_discrete") read_discrete(400147);
        if (access == "read_entry_input") read_entry_input(332799, format_float3);
        if (access == "read_discrete32") read_discrete32(432775);
        if (access == "write_discrete_16") write_discrete_16(513, 400147);
        if (access == "write_entry") write_entry(1.5, 449467);
        if (access == "write_discrete_32") write_discrete_32(70000, 432775);
        QStringList expected;
        for (const QString& request : take_traffic(meter())) expected << request + " | " + outcome;
        QCOMPARE(expected.size(), tries);
        QCOMPARE(lines(recorded()), expected);
        for (const auto& e : recorded()) {
            QCOMPARE(int(e.thread), int(traffic::ThreadKind::window));
            QVERIFY(e.round_trip_ms >= 0);
        }
    }

    // Answered exchanges carry the words read or written; a failed try after a good one
    // is told apart.
    void answered_reads_and_writes_carry_their_words() {
        meter().set_u32(432775, 0x00012345);
        meter().set_float(332799, 2.5f);
        QCOMPARE(read_discrete32(432775).value.value_or(-1), 0x12345);
        QCOMPARE(read_entry_input(332799, format_float3), QStringLiteral("2.500"));
        write_discrete_16(513, 400147);
        meter().set_fault({sim::FaultKind::silence, 0, 0, 0ms, 2, 1});  // the first try only
        QCOMPARE(read_discrete(400001).ok(), true);
        QStringList expected;
        const QStringList outcomes = {"ok", "ok", "ok", "таймаут", "ok"};
        const QStringList sent = take_traffic(meter());
        QCOMPARE(sent.size(), outcomes.size());
        for (int i = 0; i < sent.size(); ++i) expected << sent[i] + " | " + outcomes[i];
        QCOMPARE(lines(recorded()), expected);
        auto entries = recorded();
        QCOMPARE(traffic::values_text(entries[0]), QStringLiteral("1 9029"));
        QCOMPARE(traffic::values_text(entries[1]), float_words(2.5f));
        QCOMPARE(traffic::values_text(entries[2]), QStringLiteral("513"));
        QCOMPARE(traffic::values_text(entries[3]), QString());  // nothing came back
        QCOMPARE(traffic::values_text(entries[4]), QString::number(meter().word(400001)));
    }

    // With the link closed nothing goes on the line, and the entries say so.
    void closed_link_sends_nothing() {
        link->close();
        QVERIFY(!read_discrete(400001).ok());
        write_discrete(3, 400147);
        QCOMPARE(take_traffic(meter()), QStringList());
        QCOMPARE(lines(recorded()),
                 QStringList({"R 400001 1 | не отправлен", "R 400001 1 | не отправлен",
                              "W 400147 3 | не отправлен", "W 400147 3 | не отправлен"}));
    }

    // The identification, one entry per try, under each fault.
    void identification_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("answered") << int(sim::FaultKind::none) << "ok";
        QTest::newRow("silence") << int(sim::FaultKind::silence) << "таймаут";
        QTest::newRow("bad CRC") << int(sim::FaultKind::bad_crc) << "ошибка CRC";
        QTest::newRow("exception") << int(sim::FaultKind::exception) << "исключение 2";
    }
    void identification() {
        QFETCH(int, fault);
        QFETCH(QString, outcome);
        meter().set_fault({sim::FaultKind(fault)});
        read_identification(1);
        QCOMPARE(lines(recorded()), QStringList{"ID | " + outcome});
        QCOMPARE(take_traffic(meter()), QStringList{"ID"});
    }

    // The measurement worker's exchanges carry its tag; the window's stay untagged.
    void worker_exchanges_are_tagged() {
        QVERIFY(link->open(900, 1));  // room for the held answer
        mark = traffic::last_number();
        config::tab_num = 1;
        config::flag_stopread_measure = 0;
        MessageBoxCatcher catcher;
        Tab1 tab(nullptr);
        // the cycle's first read is held, so ours is asked for while the worker has the line;
        // at 19200 bit/s the rest of the cycle outlasts the stop that follows our read
        meter().set_throttle_baud(19200);
        meter().add_fault({sim::FaultKind::late, 332799, 332799, 500ms, 2, 1});
        tab.startread();
        QVERIFY(meter().wait_for_requests(1, 5s));
        read_discrete(400001);  // from this thread, while the worker waits
        tab.stopread();
        QTRY_VERIFY(!tab.polling());
        auto entries = recorded();
        QCOMPARE(int(entries.size()), int(meter().log().size()));
        int window = 0;
        for (const auto& e : entries) {
            bool mine = e.reference == 400001;
            window += mine;
            QCOMPARE(int(e.thread),
                     int(mine ? traffic::ThreadKind::window : traffic::ThreadKind::measurement));
        }
        QCOMPARE(window, 1);
        // The line is handed out in turn: ours goes right after the exchange it waited
        // behind, however fast the worker asks again, and the worker ends its one cycle.
        QCOMPARE(entries.at(1).reference, 400001);
        QCOMPARE(int(entries.size()), 30);  // one cycle of 29 reads and ours
        QCOMPARE(catcher.seen, QStringList());
    }

    // The window: counters over what it took, pause, clearing, and the CSV.
    void window_counts_pauses_clears_and_saves() {
        TrafficWindow window;
        read_discrete(400001);  // ok
        read_discrete(400002);  // ok
        meter().set_fault({sim::FaultKind::silence, 0, 0, 0ms, 2, 2});
        read_discrete(400001);  // 2 timeouts
        meter().set_fault({sim::FaultKind::bad_crc, 0, 0, 0ms, 2, 1});
        read_discrete(400001);  // CRC, then ok
        meter().set_fault({sim::FaultKind::exception, 0, 0, 0ms, 3, 1});
        read_discrete(400001);  // exception: the meter's answer, not asked again
        window.refresh();
        auto text = [&](const char* name) { return find<QLineEdit>(&window, name)->text(); };
        QCOMPARE(window.model->rowCount(), 7);
        QCOMPARE(text("requests"), QStringLiteral("7"));
        QCOMPARE(text("answered"), QStringLiteral("4"));
        QCOMPARE(text("timeouts"), QStringLiteral("2"));
        QCOMPARE(text("crc_errors"), QStringLiteral("1"));
        QCOMPARE(text("exceptions"), QStringLiteral("1"));
        QCOMPARE(text("failure_share"), QStringLiteral("57.1"));  // 4 of 7
        double worst = 0;
        for (const auto& e : window.model->entries())
            if (e.outcome != traffic::Outcome::timeout) worst = std::max(worst, e.round_trip_ms);
        QCOMPARE(text("worst_round_trip"), QString::number(worst, 'f', 1));
        QVERIFY(worst < 150);  // a timeout's wait is no round trip

        press(&window, "pause");
        read_discrete(400001);
        window.refresh();
        QCOMPARE(window.model->rowCount(), 7);
        press(&window, "pause");  // "Продолжить": what came meanwhile comes in
        QCOMPARE(window.model->rowCount(), 8);
        QCOMPARE(window.model->data(window.model->index(7, 4), Qt::DisplayRole).toString(),
                 QStringLiteral("400001"));

        QTemporaryDir dir;
        QString path = dir.filePath("obmen.csv");
        QVERIFY(window.save_csv(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList saved = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(saved.size(), 9);
        QCOMPARE(saved[0], traffic::csv_header());
        QStringList outcomes;
        for (int i = 1; i < saved.size(); ++i) outcomes << saved[i].section(';', 7, 7);
        QCOMPARE(outcomes, QStringList({"ok", "ok", "таймаут", "таймаут", "ошибка CRC", "ok",
                                        "исключение 3", "ok"}));

        press(&window, "clear");
        QCOMPARE(window.model->rowCount(), 0);
        QCOMPARE(text("requests"), QStringLiteral("0"));
        read_discrete(400001);
        window.refresh();
        QCOMPARE(window.model->rowCount(), 1);
    }
};

QTEST_MAIN(TestTraffic)
#include "tst_traffic.moc"
