// Several meters on one line, and the same meters served over Modbus TCP as through a
// gateway: each answers with its own registers and identification.
#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QStringDecoder>
#include <QTest>
#include <cerrno>
#include <memory>

#include "meter.h"
#include "support/meter_line.h"

using Bytes = std::vector<uint8_t>;
Q_DECLARE_METATYPE(Bytes)

namespace {

// A reference to the line's own address list, so every loop below walks exactly the addresses the
// line was built with. The data rows index it from 0 to 2, and identification_of's three texts
// follow the same order.
constexpr auto& kSlaves = line_addresses;

// A libmodbus master, over the pty or over TCP.
struct Client {
    // Owned by this object. A moved-from Client holds nullptr, so only one destructor closes and
    // frees the context.
    modbus_t* ctx = nullptr;
    // The whole timeout goes into the microseconds argument and the seconds argument stays 0, so
    // 500 ms becomes 500000 µs. A failed connect aborts the whole test run through qFatal rather
    // than failing one test.
    Client(modbus_t* context, int slave, int timeout_ms = 500) : ctx(context) {
        modbus_set_slave(ctx, slave);
        modbus_set_response_timeout(ctx, 0, timeout_ms * 1000);
        if (modbus_connect(ctx) != 0) qFatal("cannot connect: %s", modbus_strerror(errno));
    }
    // RTU at 19200 8N1 on the meter's pty path. Every meter on the line is reached through this
    // one port, and `slave` picks which one answers.
    static Client rtu(sim::Meter& meter, int slave, int timeout_ms = 500) {
        return Client(modbus_new_rtu(meter.port().c_str(), 19200, 'N', 8, 1), slave, timeout_ms);
    }
    // Modbus TCP on loopback at the port the meter reports. `slave` becomes the unit id of each
    // request.
    static Client tcp(sim::Meter& meter, int slave, int timeout_ms = 500) {
        return Client(modbus_new_tcp("127.0.0.1", meter.tcp_port()), slave, timeout_ms);
    }
    // The factories return by value, so this move constructor is what they use. It leaves `other`
    // empty so the temporary's destructor does nothing.
    Client(Client&& other) noexcept : ctx(std::exchange(other.ctx, nullptr)) {}
    ~Client() {
        if (!ctx) return;
        modbus_close(ctx);
        modbus_free(ctx);
    }
    // The reference is a six-digit number whose leading digit picks the bank and whose last five
    // digits are one-based. 432777 reads holding register address 32776 with function 3, and
    // 332799 reads input register 32798 with function 4. The return is libmodbus's count of
    // registers read, or -1 with errno set.
    int read(int reference, int count, uint16_t* words) {
        const int address = reference % 100000 - 1;
        return reference / 100000 == 4 ? modbus_read_registers(ctx, address, count, words)
                                       : modbus_read_input_registers(ctx, address, count, words);
    }
    // The first word is the high half, so {0x0001, 0x0002} gives 0x00010002. A failed read returns
    // 0, which cannot be told apart from a stored 0.
    uint32_t read_u32(int reference) {
        uint16_t w[2] = {};
        if (read(reference, 2, w) != 2) return 0;
        return uint32_t(w[0]) << 16 | w[1];
    }
    // Expects exactly 19 bytes after the byte count: 18 text bytes, then 0xFF. Anything else
    // returns "failed (n)", so QCOMPARE shows the length libmodbus got, or -1.
    QString identification() {
        uint8_t answer[MODBUS_MAX_PDU_LENGTH];
        const int n = modbus_report_slave_id(ctx, sizeof answer, answer);
        if (n != 19 || answer[18] != 0xFF) return QStringLiteral("failed (%1)").arg(n);
        // The meter's text is single-byte windows-1251. Decoding it lets the test compare it with
        // the UTF-8 literals of identification_of.
        QStringDecoder cp1251("windows-1251");
        return cp1251(QByteArray(reinterpret_cast<const char*>(answer), 18));
    }
    // Reuses the same context, with its slave and timeout settings, after the gateway has closed
    // the connection.
    void reconnect() {
        modbus_close(ctx);
        if (modbus_connect(ctx) != 0) qFatal("cannot reconnect: %s", modbus_strerror(errno));
    }
};

// A plain TCP socket on the meter's port, for frames libmodbus cannot read back.
struct RawTcp {
    int fd = -1;
    // The socket() result is not checked. Only a failed connect aborts the run, through qFatal.
    explicit RawTcp(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            qFatal("cannot connect to %d", port);
    }
    ~RawTcp() { ::close(fd); }
    // MSG_NOSIGNAL makes a closed peer show up as a short send, which returns an empty result,
    // instead of raising SIGPIPE. After sending, bytes are gathered until `want` have come, 500 ms
    // pass with nothing, or the peer closes. Callers ask for one byte more than they expect, so
    // the loop can only end on the quiet timeout, which proves nothing followed.
    Bytes exchange(const Bytes& request, size_t want) {
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return {};
        Bytes got;
        uint8_t chunk[256];
        while (got.size() < want) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 500) <= 0) break;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }
};

// Only indices 0 to 2 are valid, since there is no bounds check. The index is the same one the
// data rows put into kSlaves.
QString identification_of(int index) {
    static const char* texts[] = {"КАЛМИР КСИ Ду50 01", "КАЛМИР КСИ Ду80 02", "КАЛМИР КСИ Ду25 03"};
    return QString::fromUtf8(texts[index]);
}

}  // namespace

// Every test builds its own MeterLine, so no register values, faults or logs carry over from one
// test to the next.
class TestGateway : public QObject {
    Q_OBJECT

private slots:
    void eachMeterAnswersWithItsOwn_data();
    void eachMeterAnswersWithItsOwn();
    void broadcastReachesEveryMeter();
    void tcpServesReadsAndWrites_data();
    void tcpServesReadsAndWrites();
    void tcpServesLinkReset_data();
    void tcpServesLinkReset();
    void tcpAnswersExceptions();
    void tcpUnknownUnitIsSilent();
    void droppedConnectionsAreSeen();
    void dropConnectionFault();
    void hangUpTakesTheGatewayAway();
};

// The column is an index into kSlaves, not the address itself. The row names give the address it
// stands for.
void TestGateway::eachMeterAnswersWithItsOwn_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("address 1") << 0;
    QTest::newRow("address 7") << 1;
    QTest::newRow("address 12") << 2;
}

void TestGateway::eachMeterAnswersWithItsOwn() {
    QFETCH(int, index);
    const int slave = kSlaves[index];
    MeterLine line;
    // line.host() is the meter whose pty the master opens. Requests to any of the line's addresses
    // go through that port.
    Client client = Client::rtu(line.host(), slave);
    QCOMPARE(client.identification(), identification_of(index));
    // Each meter's value here differs by its index, so index 2 must read 2305019. A meter
    // answering for another would be caught.
    QCOMPARE(client.read_u32(432777), 2305017u + uint32_t(index));
    uint16_t address = 0;
    // Register 400001 holds a meter's own network address, so it must echo the slave asked.
    QCOMPARE(client.read(400001, 1, &address), 1);
    QCOMPARE(int(address), slave);

    // Address 136 is register 400137. Only the addressed meter takes the 9, and every other meter
    // keeps the default 3.
    QCOMPARE(modbus_write_register(client.ctx, 136, 9), 1);  // 400137
    for (int other : kSlaves) QCOMPARE(int(line.at(other).word(400137)), other == slave ? 9 : 3);
    // the line's log holds every request; the meter's own log, its own
    QCOMPARE(line.host().log().size(), size_t(4));
    QCOMPARE(line.at(slave).log().size(), size_t(4));
    // The first address's meter is left out, because its log is not expected to be empty: the test
    // treats it as the line's host, whose log holds every request on the line.
    for (int other : kSlaves)
        if (other != slave && other != kSlaves[0]) QVERIFY(line.at(other).log().empty());
    // No request for another address shows up, so the master sent only to `slave`.
    for (const sim::Request& r : line.host().log()) QCOMPARE(int(r.slave), slave);
}

void TestGateway::broadcastReachesEveryMeter() {
    MeterLine line;
    // Slave 0 is the broadcast address. A 100 ms timeout keeps the expected wait short.
    Client client = Client::rtu(line.host(), 0, 100);
    // errno is cleared first so the check below sees only this call's error.
    errno = 0;
    QCOMPARE(modbus_write_register(client.ctx, 136, 6), -1);  // libmodbus waits for an answer
    QCOMPARE(errno, ETIMEDOUT);                               // that no meter gives
    // Each meter applied the broadcast write, although none answered it.
    for (int slave : kSlaves) QCOMPARE(int(line.at(slave).word(400137)), 6);
}

void TestGateway::tcpServesReadsAndWrites_data() { eachMeterAnswersWithItsOwn_data(); }

void TestGateway::tcpServesReadsAndWrites() {
    QFETCH(int, index);
    const int slave = kSlaves[index];
    // The true argument gives the host a TCP port, which the next line requires.
    MeterLine line(true);
    QVERIFY(line.host().tcp_port() > 0);
    Client client = Client::tcp(line.host(), slave);
    QCOMPARE(client.identification(), identification_of(index));
    QCOMPARE(client.read_u32(432777), 2305017u + uint32_t(index));
    uint16_t flow[2];
    QCOMPARE(client.read(332799, 2, flow), 2);  // an input register
    // 0x4148 is the high half of 12.5f, whose full bit pattern is 0x41480000.
    QCOMPARE(int(flow[0]), 0x4148);             // 12.5 l/min

    QCOMPARE(modbus_write_register(client.ctx, 136, 8), 1);  // 400137
    const uint16_t density[2] = {0x447A, 0x2000};            // 1000.5
    // Address 49466 is holding register 449467, and the two words are the float's high half first.
    QCOMPARE(modbus_write_registers(client.ctx, 49466, 2, density), 2);
    QCOMPARE(int(line.at(slave).word(400137)), 8);
    QCOMPARE(line.at(slave).to_float(449467), 1000.5f);
    for (int other : kSlaves)
        if (other != slave) QCOMPARE(int(line.at(other).word(400137)), 3);

    // logged as on the line, and marked as come over TCP
    const auto log = line.host().log();
    // The five requests in call order: identification (17), read_u32 (3), the input read (4), the
    // single write (6) and the multiple write (16).
    QCOMPARE(log.size(), size_t(5));
    const int functions[] = {17, 3, 4, 6, 16};
    for (size_t i = 0; i < log.size(); ++i) {
        QVERIFY(log[i].tcp);
        QVERIFY(log[i].valid);
        QCOMPARE(int(log[i].slave), slave);
        QCOMPARE(int(log[i].function), functions[i]);
    }
    // reference() maps the logged zero-based address 49466 of function 16 back to 449467.
    QCOMPARE(log[4].reference(), 449467);
    QCOMPARE(log[4].values, (std::vector<uint16_t>{0x447A, 0x2000}));
    QCOMPARE(int(log[4].raw[6]), slave);  // the MBAP header's unit id
}

// Each frame is addressed to its row's slave and must come back byte for byte. Any header field
// the gateway changed would make the comparison fail.
void TestGateway::tcpServesLinkReset_data() {
    QTest::addColumn<int>("slave");
    QTest::addColumn<Bytes>("request");  // MBAP header and PDU
    QTest::newRow("unit 1") << 1 << Bytes{0x12, 0x34, 0, 0, 0, 6, 1, 8, 0, 1, 0, 1};
    QTest::newRow("unit 12") << 12 << Bytes{0x00, 0x07, 0, 0, 0, 6, 12, 8, 0, 1, 0, 1};
}

void TestGateway::tcpServesLinkReset() {
    QFETCH(int, slave);
    QFETCH(Bytes, request);
    MeterLine line(true);
    // A non-default bit rate, so the reset's return to 4 can be seen. The value 4 is the 19200
    // default that readGivesDefaults checks.
    line.at(slave).set_word(400003, 7);
    RawTcp socket(line.host().tcp_port());
    // One byte more than the frame is asked for, so exchange ends only after 500 ms of quiet.
    // Equality then proves the whole echo came and nothing followed.
    QCOMPARE(socket.exchange(request, request.size() + 1), request);  // the echo, whole
    QCOMPARE(int(line.at(slave).word(400003)), 4);                    // back to 19200
    const auto log = line.host().log();
    QCOMPARE(log.size(), size_t(1));
    QCOMPARE(int(log[0].function), 8);
    // The logged raw bytes are the frame as it came over TCP, header included.
    QCOMPARE(log[0].raw, request);
}

void TestGateway::tcpAnswersExceptions() {
    MeterLine line(true);
    // Only meter 7 gets the hole at 400137.
    line.at(7).add_hole(400137);
    Client client = Client::tcp(line.host(), 7);
    uint16_t w[4];
    errno = 0;
    // The read of 400136 to 400138 covers the hole, so the whole block is refused with illegal
    // data address. Address 136 in the write below is the hole itself.
    QCOMPARE(client.read(400136, 3, w), -1);
    QCOMPARE(errno, int(EMBXILADD));
    QCOMPARE(modbus_write_register(client.ctx, 136, 1), -1);
    QCOMPARE(errno, int(EMBXILADD));
    QCOMPARE(client.read(400138, 2, w), 2);  // the connection stays
}

void TestGateway::tcpUnknownUnitIsSilent() {
    MeterLine line(true);
    // Address 9 is not one of the line's addresses, so only the timeout ends the read. The short
    // timeout keeps the wait brief.
    Client client = Client::tcp(line.host(), 9, 200);
    uint16_t w;
    errno = 0;
    QCOMPARE(client.read(400001, 1, &w), -1);
    QCOMPARE(errno, ETIMEDOUT);
    // The request is still logged, although no meter answered.
    QCOMPARE(line.host().log().size(), size_t(1));
}

void TestGateway::droppedConnectionsAreSeen() {
    MeterLine line(true);
    Client first = Client::tcp(line.host(), 1);
    Client second = Client::tcp(line.host(), 12);
    uint16_t w;
    QCOMPARE(first.read(400001, 1, &w), 1);
    QCOMPARE(second.read(400001, 1, &w), 1);
    // Closes both open connections on the gateway side. The next reads on them fail, and the
    // unchanged log count shows the failed reads never reached a meter.
    line.host().drop_connections();
    QCOMPARE(first.read(400001, 1, &w), -1);
    QCOMPARE(second.read(400001, 1, &w), -1);
    QCOMPARE(line.host().log().size(), size_t(2));  // nothing got through after the drop
    // The same context opens a new connection. Meter 1 answering with its address 1 shows the
    // gateway still accepts connections.
    first.reconnect();
    QCOMPARE(first.read(400001, 1, &w), 1);  // the gateway takes new connections
    QCOMPARE(int(w), 1);
}

void TestGateway::dropConnectionFault() {
    MeterLine line(true);
    // One drop, on read functions only, after the first matching request has gone through. So the
    // first read passes, the second closes the connection, and with times spent the read after
    // reconnecting passes again.
    line.host().set_fault({.kind = sim::FaultKind::drop_connection,
                           .times = 1,
                           .function = sim::read_functions,
                           .after = 1});
    Client client = Client::tcp(line.host(), 1);
    uint16_t w;
    QCOMPARE(client.read(400001, 1, &w), 1);
    QCOMPARE(client.read(400001, 1, &w), -1);  // the connection closes on the second read
    QCOMPARE(line.host().log().size(), size_t(2));
    client.reconnect();
    QCOMPARE(client.read(400001, 1, &w), 1);

    // on the pty the same fault is silence
    line.host().set_fault({.kind = sim::FaultKind::drop_connection});
    Client serial = Client::rtu(line.host(), 1, 200);
    errno = 0;
    QCOMPARE(serial.read(400001, 1, &w), -1);
    QCOMPARE(errno, ETIMEDOUT);
}

void TestGateway::hangUpTakesTheGatewayAway() {
    MeterLine line(true);
    // The port is saved before the fault, because tcp_port() reads 0 once the gateway is gone.
    const int port = line.host().tcp_port();
    // A hang-up that happens once: the first TCP request takes the listening socket down with it.
    line.host().set_fault({.kind = sim::FaultKind::hang_up, .times = 1});
    Client client = Client::tcp(line.host(), 1);
    uint16_t w;
    QCOMPARE(client.read(400001, 1, &w), -1);
    QCOMPARE(line.host().tcp_port(), 0);
    modbus_t* again = modbus_new_tcp("127.0.0.1", port);
    // A new connection to the saved port is refused, so the gateway is no longer listening.
    QCOMPARE(modbus_connect(again), -1);  // nobody listens
    modbus_free(again);
    // After the gateway is gone, the meter still answers on its pty.
    Client serial = Client::rtu(line.host(), 1);  // the line itself stays
    QCOMPARE(serial.read(400001, 1, &w), 1);
}

QTEST_GUILESS_MAIN(TestGateway)
#include "tst_gateway.moc"
