// The link library over Modbus TCP, against the simulator's gateway in front of three
// meters: the meter address is the unit id, a late answer is told apart by its
// transaction id and never taken for the next one, the identification and the
// link-settings reset go in TCP framing, a failed connect says why, a dropped connection
// is a lost link; set_link_address moves the link from meter to meter on either line.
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
Q_DECLARE_METATYPE(sim::Fault)

namespace {

constexpr auto& kSlaves = line_addresses;

LinkLibrary& lib() { return *config::c_program; }

int open_tcp(int port, int address = 1, int response_ms = 200) {
    return lib().build_server_tcp(address, "127.0.0.1", port, 0, uint32_t(response_ms) * 1000);
}

// "unit:wire" of each request, and whether every one came over TCP.
QStringList unit_traffic(sim::Meter& meter, bool* all_tcp = nullptr) {
    QStringList out;
    if (all_tcp) *all_tcp = true;
    for (const auto& r : meter.take_log()) {
        out << QStringLiteral("%1:%2").arg(r.slave).arg(wire(r));
        if (all_tcp && !r.tcp) *all_tcp = false;
    }
    return out;
}

}  // namespace

class TestTcpLink : public QObject {
    Q_OBJECT
    MeterLine* line = nullptr;

private slots:
    void initTestCase() {
        load_link_library_for_tests();
        QVERIFY(lib().build_server_tcp);
        QVERIFY(lib().set_link_address);
        line = new MeterLine(true);
        QVERIFY(line->host().tcp_port() > 0);
    }
    void cleanupTestCase() {
        lib().close_connection();
        delete line;
    }
    void init() {
        config::number_of_retries = 1;
        for (int slave : kSlaves) {
            line->at(slave).clear_faults();
            line->at(slave).clear_holes();
        }
        QCOMPARE(open_tcp(line->host().tcp_port()), 0);
        line->host().clear_log();
    }
    void cleanup() { lib().close_connection(); }

    // Reads, a write and the identification, each a frame of its own transaction.
    void exchanges_over_tcp() {
        line->at(1).set_float(349237, 77.25f);
        QCOMPARE(read_entry_input(349237, format_float3), QStringLiteral("77.250"));
        write_discrete_16(9LL, 400137);
        QCOMPARE(int(line->at(1).word(400137)), 9);
        QCOMPARE(read_identification(1), QStringLiteral("КАЛМИР КСИ Ду50 01"));
        const auto log = line->host().log();
        QCOMPARE(wire(log), QStringList({"I 349237 2", "W 400137 9", "ID"}));
        QSet<int> transactions;
        for (const sim::Request& r : log) {
            QVERIFY(r.tcp);
            QCOMPARE(int(r.raw[6]), 1);                  // the unit id is the meter address
            QCOMPARE(int(r.raw[2] << 8 | r.raw[3]), 0);  // Modbus
            QCOMPARE(int(r.raw[4] << 8 | r.raw[5]), int(r.raw.size()) - 6);
            transactions << (r.raw[0] << 8 | r.raw[1]);
        }
        QCOMPARE(transactions.size(), 3);
        QCOMPARE(int(line->at(1).word(400137)), 9);
        for (int other : {7, 12}) QVERIFY(line->at(other).word(400137) != 9);
    }

    // The reset's echo is read by the MBAP length; the meter goes back to 19200 bit/s.
    void link_reset_over_tcp() {
        line->at(1).set_word(400003, 7);
        QCOMPARE(send_link_reset(), LinkReset::confirmed);
        QCOMPARE(int(line->at(1).word(400003)), 4);
        const auto log = line->host().log();
        QCOMPARE(log.size(), size_t(1));
        const std::vector<uint8_t> body(log[0].raw.begin() + 2, log[0].raw.end());
        QCOMPARE(body, std::vector<uint8_t>({0, 0, 0, 6, 1, 8, 0, 1, 0, 1}));
        // the link is in step: the next read gets its own answer
        line->at(1).set_word(400137, 5);
        QCOMPARE(read_16(400137).text(), QStringLiteral("5"));
    }

    // An answer that comes after the response wait reaches the monitor during the next
    // exchange, with the same shape: it is dropped by its transaction id.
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

    void exception_over_tcp() {
        line->at(1).add_hole(400137);
        QCOMPARE(read_16(400137).text(), read_error);
        QCOMPARE(lib().last_failure(), 102);
        QCOMPARE(lib().link_lost(), 0);
    }

    // A unit nobody answers for: a timeout, the link stays.
    void silent_unit() {
        QCOMPARE(lib().set_link_address(9), 1);
        QCOMPARE(read_16(400001).text(), read_error);
        QCOMPARE(lib().last_failure(), 1);
        QCOMPARE(lib().link_lost(), 0);
        QCOMPARE(lib().set_link_address(1), 9);
        QCOMPARE(read_16(400001).text(), QStringLiteral("1"));
    }

    // The link moves from meter to meter without closing, over TCP and on the pty.
    void set_link_address_moves_the_link_data() {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("Modbus TCP") << true;
        QTest::newRow("serial line") << false;
    }
    void set_link_address_moves_the_link() {
        QFETCH(bool, tcp);
        if (!tcp)
            QCOMPARE(
                lib().build_server(1, line->host().port().c_str(), 19200, 'N', 0, 200000, 0, 20000),
                0);
        line->host().clear_log();
        QCOMPARE(read_discrete32(432777).text(), QStringLiteral("2305017"));
        QCOMPARE(lib().set_link_address(7), 1);
        QCOMPARE(read_discrete32(432777).text(), QStringLiteral("2305018"));
        QCOMPARE(read_identification(1), QStringLiteral("КАЛМИР КСИ Ду80 02"));
        QCOMPARE(lib().set_link_address(12), 7);
        QCOMPARE(read_discrete32(432777).text(), QStringLiteral("2305019"));
        bool all_tcp = false;
        QCOMPARE(unit_traffic(line->host(), &all_tcp),
                 QStringList({"1:R 432777 2", "7:R 432777 2", "7:ID", "12:R 432777 2"}));
        QCOMPARE(all_tcp, tcp);
        QCOMPARE(lib().set_link_address(256), -1);
        QCOMPARE(lib().set_link_address(-1), -1);
        lib().close_connection();
        QCOMPARE(lib().set_link_address(7), -1);  // no link to move
    }

    // A meter at 250 (Modbus reserves it; libmodbus refuses it on a serial line) is
    // moved to and away from like any other, over either link.
    void set_link_address_reaches_a_reserved_address_data() {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("Modbus TCP") << true;
        QTest::newRow("serial line") << false;
    }
    void set_link_address_reaches_a_reserved_address() {
        QFETCH(bool, tcp);
        sim::Options options;
        options.slave = 250;
        options.tcp_port = 0;
        sim::Meter far(options);
        QVERIFY(far.start());
        QCOMPARE(tcp ? open_tcp(far.tcp_port())
                     : lib().build_server(1, far.port().c_str(), 19200, 'N', 0, 200000, 0, 20000),
                 0);
        QCOMPARE(lib().set_link_address(250), 1);
        QCOMPARE(read_discrete32(432777).text(), QStringLiteral("2305017"));
        QCOMPARE(read_identification(1), QStringLiteral("КАЛМИР КСИ Ду50 01"));
        QCOMPARE(lib().set_link_address(1), 250);
        QCOMPARE(read_discrete(400001).text(), QStringLiteral("error"));  // no meter at 1
        bool all_tcp = false;
        QCOMPARE(unit_traffic(far, &all_tcp),
                 QStringList({"250:R 432777 2", "250:ID", "1:R 400001 1"}));
        QCOMPARE(all_tcp, tcp);
        lib().close_connection();
    }

    // Why a connect failed: no such host, a refusal, no answer in the response wait.
    void failed_connect_says_why_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");  // -1: a closed port, -2: a deaf listener
        QTest::addColumn<int>("result");
        QTest::newRow("unknown host") << "no-such-host.invalid" << 502 << -5;
        QTest::newRow("refused") << "127.0.0.1" << -1 << -6;
        QTest::newRow("no answer") << "127.0.0.1" << -2 << -7;
        QTest::newRow("empty host") << "" << 502 << -1;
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
        QCOMPARE(lib().build_server_tcp(1, host.toUtf8().constData(), port, 0, 200000), result);
        QCOMPARE(read_16(400001).text(), read_error);
        QCOMPARE(lib().last_failure(), 4);  // nothing sent
        QCOMPARE(lib().link_lost(), 0);
        QVERIFY(line->host().log().empty());
    }

    // The gateway lets go of the connection: a lost link, as a vanished port is; a new
    // connect brings it back.
    void dropped_connection_is_a_lost_link() {
        QCOMPARE(read_16(400001).text(), QStringLiteral("1"));
        line->host().drop_connections();
        QCOMPARE(read_16(400001).text(), read_error);
        QCOMPARE(lib().link_lost(), 1);
        QCOMPARE(lib().last_failure(), 4);
        QCOMPARE(read_16(400001).text(), read_error);  // nothing more is sent
        QCOMPARE(open_tcp(line->host().tcp_port()), 0);
        QCOMPARE(lib().link_lost(), 0);
        QCOMPARE(read_16(400001).text(), QStringLiteral("1"));
    }

    // The same when the connection closes on a request while it is waited for.
    void connection_closed_on_a_request() {
        line->host().set_fault({.kind = sim::FaultKind::drop_connection, .times = 1});
        config::number_of_retries = 3;
        line->host().clear_log();
        QCOMPARE(read_16(400001).text(), read_error);
        QCOMPARE(lib().link_lost(), 1);
        QCOMPARE(line->host().log().size(), size_t(1));  // no try after the loss
    }
};

QTEST_MAIN(TestTcpLink)
#include "tst_tcp_link.moc"
