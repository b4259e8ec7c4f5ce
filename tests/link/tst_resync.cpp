// The link on a faulty line, as seen on the wire: a late answer, a late answer of
// another meter, noise, answers that do not match their request, a hung-up line, a
// close under a polling thread, and float texts that are no finite single.
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "link/linklib.h"
#include "link/registers.h"
#include "state/config.h"
#include "support/fixture.h"

using namespace std::chrono_literals;

namespace {

// Ten input registers of two words, each holding a value no other one holds.
const int distinct_regs[] = {332799, 349237, 349231, 349205, 332803,
                             332807, 332809, 349209, 349211, 349225};

QString expected_text(int index) { return QString::number(1000 + index); }

}  // namespace

class TestResync : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    sim::Meter& meter() { return link->meter; }

    void fill_distinct() {
        for (int i = 0; i < 10; ++i) meter().set_u32(distinct_regs[i], uint32_t(1000 + i));
    }
    // Every read gives its own register's value or "error", never another's.
    int read_all_distinct() {
        int good = 0;
        for (int i = 0; i < 10; ++i) {
            const QString text = read_entry_input(distinct_regs[i], format_int4);
            if (text == read_error) continue;
            if (text != expected_text(i))
                qWarning("register %d showed %s", distinct_regs[i], qPrintable(text));
            [&] { QCOMPARE(text, expected_text(i)); }();
            ++good;
        }
        return good;
    }

private slots:
    void initTestCase() { link = new MeterLink; }
    void cleanupTestCase() { delete link; }
    void init() {
        meter().clear_faults();
        meter().set_noise(0, 0ms);
        QTest::qWait(400);  // late answers of the test before have come and gone
        QVERIFY(link->open(150, 2));
        fill_distinct();
    }

    // A late answer to the first try is dropped, the second try is answered, and the
    // next read gets its own register's value; the requests stay in step.
    void late_answer_is_never_taken_for_the_next() {
        meter().set_fault({sim::FaultKind::late, 332799, 332799, 220ms, 2, 1});
        QCOMPARE(read_entry_input(332799, format_int4), expected_text(0));
        QCOMPARE(read_entry_input(349237, format_int4), expected_text(1));
        QCOMPARE(read_entry_input(349231, format_int4), expected_text(2));
        QCOMPARE(take_traffic(meter()),
                 QStringList({"I 332799 2", "I 332799 2", "I 349237 2", "I 349231 2"}));
        QCOMPARE(config::c_program->last_failure(), 0);
    }

    // A failed request to one meter is followed at once by a request to the next, as the
    // search probes: the late answer of the first, coming while the next is asked, is told
    // apart by its address (rejected as another meter's, never taken), so the line is not
    // held silent in between. The next request to the same meter gets its own value.
    void late_answer_of_another_meter_is_told_apart() {
        sim::Options at2, at3;
        at2.slave = 2;
        at3.slave = 3;
        sim::Meter two(at2), three(at3);
        two.share_line(three);
        QVERIFY(two.start());
        two.set_u32(349237, 2222);
        three.set_u32(349237, 3333);
        two.set_fault({sim::FaultKind::late, 349237, 349237, 450ms, 2, 1});
        const std::string port = two.port();
        auto open_at = [&](int address) {
            return config::c_program->build_server(address, port.c_str(), 19200, 'N', 0, 300000, 0,
                                                   20000);
        };
        config::number_of_retries = 1;
        QCOMPARE(open_at(2), 0);
        QCOMPARE(read_entry_input(349237, format_int4), read_error);
        QCOMPARE(config::c_program->last_failure(), 1);  // nothing heard in time
        QCOMPARE(open_at(3), 0);
        QCOMPARE(read_entry_input(349237, format_int4), read_error);
        QCOMPARE(config::c_program->last_failure(), 3);  // meter 2's answer, not ours
        QCOMPARE(read_entry_input(349237, format_int4), QStringLiteral("3333"));
        QStringList seen;
        for (const sim::Request& r : two.take_log())
            seen << QStringLiteral("%1:%2").arg(r.slave).arg(wire(r));
        QCOMPARE(seen, QStringList({"2:I 349237 2", "3:I 349237 2", "3:I 349237 2"}));
        two.stop();
        QVERIFY(link->open(150, 2));
    }

    // Every answer late: the retry of the same request may take the first answer (it
    // answers that request) or every read fails; none shows a neighbour's value, the
    // requests stay in order, and once the meter is punctual the reads are right at once.
    void always_late_meter_then_punctual_data() {
        QTest::addColumn<int>("tries");
        QTest::addColumn<int>("delay_ms");
        QTest::addColumn<bool>("retry_catches");
        // the meter answers its requests one after the other, each this late (wait 300 ms)
        QTest::newRow("within the second wait") << 2 << 420 << true;
        QTest::newRow("after the only wait") << 1 << 450 << false;
    }
    void always_late_meter_then_punctual() {
        QFETCH(int, tries);
        QFETCH(int, delay_ms);
        QFETCH(bool, retry_catches);
        QVERIFY(link->open(300, tries));
        meter().set_fault({sim::FaultKind::late, 0, 0, std::chrono::milliseconds(delay_ms)});
        QStringList expected;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(read_entry_input(distinct_regs[i], format_int4),
                     retry_catches ? expected_text(i) : read_error);
            for (int t = 0; t < tries; ++t)
                expected << QStringLiteral("I %1 2").arg(distinct_regs[i]);
        }
        meter().clear_faults();
        QCOMPARE(read_all_distinct(), 10);
        QCOMPARE(take_traffic(meter()).mid(0, expected.size()), expected);
        QTest::qWait(1500);  // the last late answers come and go before the next test
    }

    // Five bytes of noise every 40 ms fall into some answers at 19200 bit/s.
    void noise_on_the_line() {
        meter().set_throttle_baud(19200);
        meter().set_noise(5, 40ms);
        int good = 0;
        for (int round = 0; round < 3; ++round) good += read_all_distinct();
        meter().set_noise(0, 0ms);
        meter().set_throttle_baud(0);
        QTest::qWait(100);
        QCOMPARE(read_all_distinct(), 10);
        qInfo("%d of 30 reads got through the noise", good);
    }

    // Answers that do not belong to the request fail, and the retry gets the real one; an
    // exception is the meter's own answer: final, never tried again.
    void answer_must_match_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("retried");
        QTest::newRow("another meter's address") << int(sim::FaultKind::foreign) << 3 << true;
        QTest::newRow("one register short") << int(sim::FaultKind::short_answer) << 3 << true;
        QTest::newRow("bad CRC") << int(sim::FaultKind::bad_crc) << 2 << true;
        QTest::newRow("exception 2") << int(sim::FaultKind::exception) << 102 << false;
    }
    void answer_must_match() {
        QFETCH(int, kind);
        QFETCH(int, failure);
        QFETCH(bool, retried);
        QVERIFY(link->open(150, 1));
        meter().set_fault({sim::FaultKind(kind), 349237, 349237});
        QCOMPARE(read_entry_input(349237, format_int4), read_error);
        QCOMPARE(config::c_program->last_failure(), failure);
        QCOMPARE(read_entry_input(349231, format_int4), expected_text(2));
        // a single fault is absorbed by the retry
        meter().set_fault({sim::FaultKind(kind), 349237, 349237, 0ms, 2, 1});
        config::number_of_retries = 2;
        QCOMPARE(read_entry_input(349237, format_int4), retried ? expected_text(1) : read_error);
        QStringList wire = {"I 349237 2", "I 349231 2", "I 349237 2"};
        if (retried) wire << "I 349237 2";
        QCOMPARE(take_traffic(meter()), wire);
    }

    // A write's echo must name the register written.
    void write_echo_must_match() {
        meter().set_fault({sim::FaultKind::foreign, 400147, 400147, 0ms, 2, 1});
        write_discrete_16(QStringLiteral("3"), 400147);
        QCOMPARE(meter().word(400147), 3);
        QCOMPARE(take_traffic(meter()), QStringList({"W 400147 3", "W 400147 3"}));
    }

    void non_finite_float_texts_are_refused_data() {
        QTest::addColumn<QString>("text");
        for (const char* text : {"inf", "-inf", "nan", "1e309", "-1e309", "1e39", "3.5e38",
                                 "1234567890123456789012345678901234567890"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }
    void non_finite_float_texts_are_refused() {
        QFETCH(QString, text);
        meter().set_float(449459, 2.5f);
        QVERIFY_THROWS_EXCEPTION(ValueRefused, write_entry(text, 449459));
        QVERIFY_THROWS_EXCEPTION(ValueRefused, write_entry(text.toDouble(), 449459));
        QCOMPARE(take_traffic(meter()), QStringList());
        QCOMPARE(meter().to_float(449459), 2.5f);
    }

    void largest_single_is_written() {
        write_entry(QStringLiteral("3.4028235e38"), 449459);
        QCOMPARE(take_traffic(meter()),
                 QStringList({"W 449459 " + float_words(std::numeric_limits<float>::max())}));
    }

    // A thread polls while the link is closed and built again under it, many rounds:
    // every read is a value or "error", never a crash or a read of freed memory.
    void close_while_polling() {
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::atomic<int> wrong{0};
        std::thread poller([&] {
            while (!stop) {
                const QString text = read_entry_input(349237, format_int4);
                if (text != read_error && text != expected_text(1)) ++wrong;
                ++reads;
            }
        });
        const int rounds = qEnvironmentVariableIntValue("KALMIR_CLOSE_ROUNDS") > 0
                               ? qEnvironmentVariableIntValue("KALMIR_CLOSE_ROUNDS")
                               : 40;
        for (int round = 0; round < rounds; ++round) {
            const int before = reads;
            QTRY_VERIFY_WITH_TIMEOUT(reads > before, 5000);
            link_request([](LinkLibrary& l) { return l.close_connection(); });
            QVERIFY(link->open(150, 1));
        }
        stop = true;
        poller.join();
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(read_entry_input(349237, format_int4), expected_text(1));
    }

    // The line hung up: the link says it is lost, reads fail at once, and a new link on
    // the meter's new line works.
    void hung_up_line_is_lost() {
        meter().set_fault({sim::FaultKind::hang_up, 0, 0});
        QCOMPARE(read_entry_input(349237, format_int4), read_error);
        QVERIFY(link_was_lost());
        QCOMPARE(read_entry_input(349231, format_int4), read_error);
        meter().stop();
        meter().clear_faults();
        QVERIFY(meter().start());
        QVERIFY(link->open(150, 1));
        QVERIFY(!link_was_lost());
        QCOMPARE(read_entry_input(349237, format_int4), expected_text(1));
    }
};

QTEST_MAIN(TestResync)
#include "tst_resync.moc"
