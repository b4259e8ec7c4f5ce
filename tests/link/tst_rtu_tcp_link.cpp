// The link library over RTU over TCP, against the simulator's serial server in front of
// three meters: the frames on the stream are the serial line's (address, PDU, CRC), the
// answers are checked as on the wire, a late answer is settled away and never taken for
// the next request's, noise in the stream never becomes a value, functions 17 and 8 and
// a reserved address go in RTU framing, a failed connect says why and a dropped
// connection is a lost link.
#include <QTest>
#include <memory>

#include "link/frames.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "state/config.h"
#include "support/fixture.h"
#include "support/meter_line.h"
#include "support/tcp_faults.h"

using namespace std::chrono_literals;

namespace {

LinkLibrary& lib() { return *config::c_program; }

int open_rtu_tcp(int port, int address = 1, int response_ms = 200) {
    return lib().build_server_rtu_tcp(address, "127.0.0.1", port, 0, uint32_t(response_ms) * 1000);
}

// The request as it should be on the wire: the PDU behind the address, then the CRC.
std::vector<uint8_t> rtu(std::vector<uint8_t> frame) {
    const QByteArray framed =
        with_crc(QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size())));
    return std::vector<uint8_t>(framed.begin(), framed.end());
}

}  // namespace

class TestRtuTcpLink : public QObject {
    Q_OBJECT
    MeterLine* line = nullptr;

    // Every request since the last call came over the serial server's stream.
    bool all_streamed() {
        for (const auto& r : line->host().log())
            if (!r.stream || r.tcp) return false;
        return true;
    }

private slots:
    void initTestCase() {
        load_link_library_for_tests();
        QVERIFY(lib().build_server_rtu_tcp);
        line = new MeterLine(false, true);
        QVERIFY(line->rtu_tcp_port() > 0);
    }
    void cleanupTestCase() {
        lib().close_connection();
        delete line;
    }
    void init() {
        config::number_of_retries = 1;
        for (int slave : line_addresses) {
            line->at(slave).clear_faults();
            line->at(slave).clear_holes();
            line->at(slave).set_noise(0, 0ms);
        }
        QCOMPARE(open_rtu_tcp(line->rtu_tcp_port()), 0);
        line->host().clear_log();
    }
    void cleanup() { lib().close_connection(); }

    // Reads, writes of one and two registers, the identification and the reset, each
    // the serial line's frame byte for byte.
    void frames_are_the_serial_lines() {
        line->at(1).set_float(349237, 77.25f);
        QCOMPARE(read_entry_input(349237, format_float3), QStringLiteral("77.250"));
        write_discrete_16(9LL, 400137);
        write_entry(1000.5, 449467);
        QCOMPARE(read_identification(1), QStringLiteral("КАЛМИР КСИ Ду50 01"));
        line->at(1).set_word(400003, 7);
        QCOMPARE(send_link_reset(), LinkReset::confirmed);
        QCOMPARE(int(line->at(1).word(400137)), 9);
        QCOMPARE(line->at(1).to_float(449467), 1000.5f);
        QCOMPARE(int(line->at(1).word(400003)), 4);
        QVERIFY(all_streamed());
        const auto log = line->host().log();
        QCOMPARE(log.size(), size_t(5));
        QCOMPARE(log[0].raw, rtu({1, 4, 0xC0, 0x54, 0, 2}));
        QCOMPARE(log[1].raw, rtu({1, 6, 0, 136, 0, 9}));
        QCOMPARE(log[2].raw, rtu({1, 16, 0xC1, 0x3A, 0, 2, 4, 0x44, 0x7A, 0x20, 0}));
        QCOMPARE(log[3].raw, rtu({1, 17}));
        QCOMPARE(log[4].raw, rtu({1, 8, 0, 1, 0, 1}));
        // in step after the echo: the next read gets its own answer
        line->at(1).set_word(400137, 5);
        QCOMPARE(read_16(400137).text(), QStringLiteral("5"));
    }

    // An answer after the response wait arrives on the stream during the next exchange:
    // the line is settled first, so the next request gets its own answer.
    void late_answer_is_never_the_next_one() {
        line->at(1).set_float(332799, 12.5f);
        line->at(1).set_float(349237, 77.25f);
        line->host().set_fault({.kind = sim::FaultKind::late,
                                .first = 332799,
                                .last = 332799,
                                .delay = 300ms,
                                .times = 1});
        QCOMPARE(read_entry_input(332799, format_float3), read_error);
        QCOMPARE(lib().last_failure(), 1);
        QCOMPARE(read_entry_input(349237, format_float3), QStringLiteral("77.250"));
        QCOMPARE(read_entry_input(332799, format_float3), QStringLiteral("12.500"));
        QCOMPARE(wire(line->host().log()), QStringList({"I 332799 2", "I 349237 2", "I 332799 2"}));
    }

    // Rubbish in the stream between and into answers: a read gives its own register's
    // value or fails, never a value made of noise, and most reads get through.
    void noise_never_becomes_a_value() {
        config::number_of_retries = 3;
        // a failed exchange settles the line for its response wait's multiple: kept short
        QCOMPARE(open_rtu_tcp(line->rtu_tcp_port(), 1, 100), 0);
        const int references[] = {400137, 400138, 400139, 400140};
        for (int i = 0; i < 4; ++i) line->at(1).set_word(references[i], uint16_t(1000 + i));
        line->host().set_throttle_baud(19200);  // answers take their wire time: noise falls in
        line->host().set_noise(3, 40ms);
        int good = 0;
        for (int round = 0; round < 24; ++round) {
            const int i = round % 4;
            const QString value = read_16(references[i]).text();
            if (value == read_error) continue;
            QCOMPARE(value, QString::number(1000 + i));
            ++good;
        }
        line->host().set_noise(0, 0ms);
        line->host().set_throttle_baud(0);
        const size_t sent = line->host().log().size();
        qInfo("%d of 24 reads through the noise, %d requests", good, int(sent));
        QVERIFY2(good >= 18, qPrintable(QString::number(good)));
        QVERIFY2(sent > 24, "the noise never fell into an exchange");
        QVERIFY(all_streamed());
    }

    // A meter at 250, which libmodbus refuses, is reached in the same framing.
    void reserved_address() {
        sim::Options options;
        options.slave = 250;
        options.rtu_tcp_port = 0;
        sim::Meter far(options);
        QVERIFY(far.start());
        QCOMPARE(open_rtu_tcp(far.rtu_tcp_port(), 250), 0);
        QCOMPARE(read_discrete32(432777).text(), QStringLiteral("2305017"));
        QCOMPARE(read_identification(1), QStringLiteral("КАЛМИР КСИ Ду50 01"));
        QCOMPARE(lib().set_link_address(1), 250);
        QCOMPARE(read_discrete(400001).text(), read_error);  // no meter at 1
        QCOMPARE(wire(far.log()), QStringList({"R 432777 2", "ID", "R 400001 1"}));
        QCOMPARE(far.log()[1].raw, rtu({250, 17}));
        lib().close_connection();
    }

    // The link moves from meter to meter on the serial server's line without closing.
    void set_link_address_moves_the_link() {
        QCOMPARE(lib().set_link_address(7), 1);
        QCOMPARE(read_discrete32(432777).text(), QStringLiteral("2305018"));
        QCOMPARE(lib().set_link_address(12), 7);
        QCOMPARE(read_identification(1), QStringLiteral("КАЛМИР КСИ Ду25 03"));
        QCOMPARE(line->take(), QStringList({"7:R 432777 2", "12:ID"}));
    }

    // Why a connect failed: no such host, a refusal, no answer in the response wait.
    void failed_connect_says_why_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");  // -1: a closed port, -2: a deaf listener
        QTest::addColumn<int>("result");
        QTest::newRow("unknown host") << "no-such-host.invalid" << 4001 << -5;
        QTest::newRow("refused") << "127.0.0.1" << -1 << -6;
        QTest::newRow("no answer") << "127.0.0.1" << -2 << -7;
        QTest::newRow("empty host") << "" << 4001 << -1;
        QTest::newRow("port 0") << "127.0.0.1" << 0 << -1;
    }
    void failed_connect_says_why() {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(int, result);
        std::unique_ptr<DeafListener> deaf;
        if (port == -2) {
            deaf = std::make_unique<DeafListener>();
            port = deaf->port;
        }
        if (port == -1) port = closed_port();
        QCOMPARE(lib().build_server_rtu_tcp(1, host.toUtf8().constData(), port, 0, 200000), result);
        QCOMPARE(read_16(400001).text(), read_error);
        QCOMPARE(lib().last_failure(), 4);  // nothing sent
        QCOMPARE(lib().link_lost(), 0);
        QVERIFY(line->host().log().empty());
    }

    // The serial server lets go of the connection: a lost link; a new connect brings
    // it back.
    void dropped_connection_is_a_lost_link() {
        QCOMPARE(read_16(400001).text(), QStringLiteral("1"));
        line->host().drop_connections();
        QCOMPARE(read_16(400001).text(), read_error);
        QCOMPARE(lib().link_lost(), 1);
        QCOMPARE(read_16(400001).text(), read_error);  // nothing more is sent
        QCOMPARE(lib().last_failure(), 4);
        QCOMPARE(open_rtu_tcp(line->rtu_tcp_port()), 0);
        QCOMPARE(lib().link_lost(), 0);
        QCOMPARE(read_16(400001).text(), QStringLiteral("1"));
        QCOMPARE(wire(line->host().log()), QStringList({"R 400001 1", "R 400001 1"}));
    }

    // The same when the connection closes on a request while it is waited for.
    void connection_closed_on_a_request() {
        line->host().set_fault({.kind = sim::FaultKind::drop_connection, .times = 1});
        config::number_of_retries = 3;
        QCOMPARE(read_16(400001).text(), read_error);
        QCOMPARE(lib().link_lost(), 1);
        QCOMPARE(line->host().log().size(), size_t(1));  // no try after the loss
    }
};

QTEST_MAIN(TestRtuTcpLink)
#include "tst_rtu_tcp_link.moc"
