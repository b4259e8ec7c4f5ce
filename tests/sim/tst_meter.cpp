// The simulated meter seen from the line: a libmodbus client (or raw bytes) on its port.
#include <fcntl.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "meter.h"
#include "pacing.h"
#include "register_map.h"
#include "wire.h"

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Registered so QFETCH can carry these types in data columns.
Q_DECLARE_METATYPE(sim::FaultKind)
Q_DECLARE_METATYPE(Bytes)

namespace {

// A libmodbus master on the meter's port.
struct Client {
    modbus_t* ctx = nullptr;
    // Always 8 data bits. The destructor closes and frees the context unconditionally, and there
    // is no move constructor, so each Client lives where it was built. A failed open aborts the
    // run through qFatal.
    Client(const sim::Meter& meter, int slave = 1, int timeout_ms = 500, int baud = 19200,
           char parity = 'N', int stop_bits = 1) {
        ctx = modbus_new_rtu(meter.port().c_str(), baud, parity, 8, stop_bits);
        modbus_set_slave(ctx, slave);
        modbus_set_response_timeout(ctx, 0, timeout_ms * 1000);
        if (modbus_connect(ctx) != 0) qFatal("cannot open %s", meter.port().c_str());
    }
    ~Client() {
        modbus_close(ctx);
        modbus_free(ctx);
    }
    // Uses the same reference scheme as everywhere in these tests: a leading 4 reads holding
    // registers with function 3, anything else reads input registers with function 4, and the
    // address is the last five digits minus one.
    int read(int reference, int count, uint16_t* words) {
        const int address = reference % 100000 - 1;
        return reference / 100000 == 4 ? modbus_read_registers(ctx, address, count, words)
                                       : modbus_read_input_registers(ctx, address, count, words);
    }
};

// The port opened as a plain file, for frames libmodbus cannot send.
struct RawPort {
    int fd = -1;
    // Raw mode so bytes pass through the pty unchanged, with no echo or line-ending translation.
    // The results of open, tcgetattr and tcsetattr are not checked.
    explicit RawPort(const sim::Meter& meter) {
        fd = ::open(meter.port().c_str(), O_RDWR | O_NOCTTY);
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    ~RawPort() { ::close(fd); }
    // A short write is recorded as a failure, but QCOMPARE returns only from send, not from the
    // calling test.
    void send(const Bytes& frame) {
        QCOMPARE(::write(fd, frame.data(), frame.size()), ssize_t(frame.size()));
    }
    // Reads until `want` bytes arrived or nothing came for `quiet`.
    Bytes receive(size_t want, int quiet_ms = 300) {
        Bytes got;
        uint8_t chunk[256];
        while (got.size() < want) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, quiet_ms) <= 0) break;
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }
};

// Takes the frame by value and returns it with the CRC appended. The link-reset literal below,
// which ends in 0x70, 0x0B for CRC 0x0B70, shows the low byte goes first.
Bytes with_crc(Bytes frame) {
    sim::append_crc(frame);
    return frame;
}

// The integer part is the signed 32-bit value at the reference, and the fraction is the float two
// registers further on. An integer of 12 with a fraction of 0.25 gives 12.25.
double total(const sim::Meter& m, int integer_reference) {
    return int32_t(m.u32(integer_reference)) + m.to_float(integer_reference + 2);
}

}  // namespace

class TestMeter : public QObject {
    Q_OBJECT

private slots:
    void crc_data();
    void crc();
    void registerMapHasNoOverlaps();
    void readGivesDefaults_data();
    void readGivesDefaults();
    void writeChangesBank_data();
    void writeChangesBank();
    void reportSlaveId_data();
    void reportSlaveId();
    void linkResetIsEchoed();
    void reservedAddressAnswers_data();
    void reservedAddressAnswers();
    void otherSlaveAndBroadcast();
    void badRequestCrcIsLoggedNotAnswered();
    void faults_data();
    void faults();
    void faultLimitedToRegisters();
    void faultLapsesAfterTimes();
    void faultAppliesAfter_data();
    void faultAppliesAfter();
    void exceptionOnWrites_data();
    void exceptionOnWrites();
    void hangUpClosesLine();
    void holes_data();
    void holes();
    void declaredHole();
    void exchangeModel_data();
    void exchangeModel();
    void pacingTakesModelledTime_data();
    void pacingTakesModelledTime();
    void commandsAct_data();
    void commandsAct();
    void commandsActOnFloats_data();
    void commandsActOnFloats();
    void setDoseFollowsPreset_data();
    void setDoseFollowsPreset();
    void staticMeterHoldsStill();
    void liveFlowAndTotals();
    void liveDosing();
};

// "123456789" is the standard check input, for which the Modbus CRC-16 is 0x4B37. The link-reset
// value is the one whose bytes end the frame in linkResetIsEchoed.
void TestMeter::crc_data() {
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<int>("crc");
    QTest::newRow("digits") << Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'} << 0x4B37;
    QTest::newRow("report id, address 1") << Bytes{0x01, 0x11} << 0x2CC0;
    QTest::newRow("report id, address 247") << Bytes{0xF7, 0x11} << 0x8C87;
    QTest::newRow("link reset") << Bytes{1, 8, 0, 1, 0, 1} << 0x0B70;
}

void TestMeter::crc() {
    QFETCH(Bytes, bytes);
    QFETCH(int, crc);
    QCOMPARE(int(sim::crc16(bytes.data(), bytes.size())), crc);
}

// Each definition must lie in the input (3) or holding (4) bank. A definition of any kind other
// than u16 also claims the next reference. After sorting, two equal neighbours mean two
// definitions share a register, and the message names that register (0 when there is none). The
// same address in both banks is two different references, so it does not clash.
void TestMeter::registerMapHasNoOverlaps() {
    const auto map = sim::register_map();
    std::vector<int> used;
    for (const sim::RegisterDef& def : map) {
        QVERIFY2(def.reference / 100000 == 3 || def.reference / 100000 == 4,
                 qPrintable(QString::number(def.reference)));
        used.push_back(def.reference);
        if (def.kind != sim::Kind::u16) used.push_back(def.reference + 1);
    }
    std::sort(used.begin(), used.end());
    const auto twice = std::adjacent_find(used.begin(), used.end());
    QVERIFY2(twice == used.end(), qPrintable(QString::number(twice == used.end() ? 0 : *twice)));
}

void TestMeter::readGivesDefaults_data() {
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("words");
    QTest::addColumn<double>("value");  // u16 or u32 as an integer, else a float
    QTest::addColumn<bool>("is_float");
    QTest::newRow("network address") << 400001 << 1 << 1.0 << false;
    QTest::newRow("bit rate 19200") << 400003 << 1 << 4.0 << false;
    QTest::newRow("diameter") << 416407 << 1 << 50.0 << false;
    QTest::newRow("checksum") << 316483 << 1 << double(0x1A2B) << false;
    QTest::newRow("state word 1 initialised") << 332795 << 2 << double(0x80) << false;
    QTest::newRow("operating time") << 432775 << 2 << 1234567.0 << false;
    QTest::newRow("flow") << 332799 << 2 << 12.5 << true;
    QTest::newRow("density") << 449467 << 2 << 1000.0 << true;
    QTest::newRow("set dose") << 449441 << 2 << 0.5 << true;
    // A default meter, without Options::holes, still answers for registers outside the map, and
    // they read 0.
    QTest::newRow("not in the map") << 400500 << 1 << 0.0 << false;
}

void TestMeter::readGivesDefaults() {
    QFETCH(int, reference);
    QFETCH(int, words);
    QFETCH(double, value);
    QFETCH(bool, is_float);
    sim::Meter meter;
    QVERIFY(meter.start());
    Client client(meter);
    uint16_t w[2] = {};
    QCOMPARE(client.read(reference, words, w), words);
    // A two-word value is combined with the first word high, as in every read here.
    const uint32_t bits = words == 2 ? uint32_t(w[0]) << 16 | w[1] : w[0];
    if (is_float) {
        float f;
        std::memcpy(&f, &bits, 4);
        // The expected value is narrowed to float first, so the comparison is between two floats
        // rather than against a double the register cannot hold.
        QCOMPARE(double(f), double(float(value)));
    } else {
        QCOMPARE(double(bits), value);
    }

    const auto log = meter.log();
    QCOMPARE(log.size(), size_t(1));
    QVERIFY(log[0].valid);
    QCOMPARE(int(log[0].slave), 1);
    QCOMPARE(int(log[0].function), reference / 100000 == 4 ? 3 : 4);
    // The log keeps the zero-based wire address, and reference() turns it back into the six-digit
    // reference.
    QCOMPARE(int(log[0].address), reference % 100000 - 1);
    QCOMPARE(int(log[0].count), words);
    QCOMPARE(log[0].reference(), reference);
    // An RTU read request is 8 bytes: address, function, two address bytes, two count bytes and
    // two CRC bytes.
    QCOMPARE(log[0].raw.size(), size_t(8));
}

void TestMeter::writeChangesBank_data() {
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("fn 6, filter constant") << 6 << 400137 << QList<int>{7};
    QTest::newRow("fn 16, one register") << 16 << 400194 << QList<int>{9};
    QTest::newRow("fn 16, density 1000.5") << 16 << 449467 << QList<int>{0x447A, 0x2000};
    QTest::newRow("fn 16, serial number") << 16 << 432777 << QList<int>{0x0012, 0xD687};
}

void TestMeter::writeChangesBank() {
    QFETCH(int, function);
    QFETCH(int, reference);
    QFETCH(QList<int>, values);
    sim::Meter meter;
    QVERIFY(meter.start());
    Client client(meter);
    const int address = reference % 100000 - 1;
    std::vector<uint16_t> words(values.begin(), values.end());
    const int rc = function == 6 ? modbus_write_register(client.ctx, address, words[0])
                                 : modbus_write_registers(client.ctx, address, int(words.size()),
                                                          words.data());
    // libmodbus returns 1 for function 6 and the number of registers for function 16, which is
    // what this expression works out to: 1 + (n - 1) = n for function 16.
    QCOMPARE(rc, 1 + (function == 16 ? int(words.size()) - 1 : 0));
    for (size_t i = 0; i < words.size(); ++i) QCOMPARE(meter.word(reference + int(i)), words[i]);

    const auto log = meter.log();
    QCOMPARE(log.size(), size_t(1));
    QCOMPARE(int(log[0].function), function);
    QCOMPARE(log[0].reference(), reference);
    QCOMPARE(int(log[0].count), int(words.size()));
    QCOMPARE(log[0].values, words);
}

void TestMeter::reportSlaveId_data() {
    QTest::addColumn<int>("slave");
    QTest::addColumn<QString>("identification");
    QTest::newRow("default") << 1 << QString("КАЛМИР КСИ Ду50 01");
    QTest::newRow("Ё, ё and №, address 247") << 247 << QString("Ёё № КСИ-Ех Ду1200");
}

void TestMeter::reportSlaveId() {
    QFETCH(int, slave);
    QFETCH(QString, identification);
    // Each text must be exactly 18 characters. In windows-1251 each character is one byte, so the
    // text fills the 18-byte field.
    QCOMPARE(identification.size(), 18);
    sim::Options options;
    options.slave = uint8_t(slave);
    // The text is handed over as UTF-8. The answer is decoded as windows-1251 below, so the
    // comparison holds only if the meter converts between the two.
    options.identification = identification.toStdString();
    sim::Meter meter(options);
    QVERIFY(meter.start());
    RawPort port(meter);
    // Sent as a raw frame so the whole answer can be checked, address, byte count and CRC
    // included.
    port.send(with_crc({uint8_t(slave), 0x11}));
    // 24 bytes: address, function, byte count 19, 18 text bytes, 0xFF and two CRC bytes. Asking
    // for 25 proves nothing follows.
    const Bytes answer = port.receive(25);
    QCOMPARE(answer.size(), size_t(24));
    QCOMPARE(int(answer[0]), slave);
    QCOMPARE(int(answer[1]), 0x11);
    QCOMPARE(int(answer[2]), 19);
    QCOMPARE(int(answer[21]), 0xFF);
    QVERIFY(sim::crc_ok(answer));
    QStringDecoder cp1251("windows-1251");
    const QString text = cp1251(QByteArray(reinterpret_cast<const char*>(answer.data()) + 3, 18));
    QCOMPARE(text, identification);

    QVERIFY(meter.wait_for_requests(1, 1s));
    QCOMPARE(int(meter.log()[0].function), 17);
    // reference() is 0 for a request that carries no register address.
    QCOMPARE(meter.log()[0].reference(), 0);
}

void TestMeter::linkResetIsEchoed() {
    sim::Meter meter;
    QVERIFY(meter.start());
    // Both link settings are set away from their defaults. 400002 is the answer delay that the
    // pacing test also writes.
    meter.set_word(400003, 7);
    meter.set_word(400002, 9);
    RawPort port(meter);
    const Bytes reset{0x01, 0x08, 0x00, 0x01, 0x00, 0x01, 0x70, 0x0B};
    port.send(reset);
    // The echo is the full 8 bytes, and the request for 9 bytes shows nothing else follows.
    QCOMPARE(port.receive(9), reset);
    QCOMPARE(meter.log().size(), size_t(1));
    QCOMPARE(int(meter.log()[0].function), 8);
    QCOMPARE(meter.log()[0].raw, reset);
    // the meter's link settings are back to their defaults
    QCOMPARE(int(meter.word(400003)), 4);
    QCOMPARE(int(meter.word(400002)), 50);
}

// Meters are set to the addresses Modbus reserves (248..255) on site: the meter answers
// there as anywhere, though a libmodbus master cannot reach it.
void TestMeter::reservedAddressAnswers_data() {
    QTest::addColumn<int>("slave");
    QTest::newRow("248") << 248;
    QTest::newRow("255") << 255;
}

void TestMeter::reservedAddressAnswers() {
    QFETCH(int, slave);
    // The address both configures the meter and starts every raw frame below.
    const auto a = uint8_t(slave);
    sim::Options options;
    options.slave = a;
    sim::Meter meter(options);
    QVERIFY(meter.start());
    RawPort port(meter);
    port.send(with_crc({a, 0x03, 0x00, 0x00, 0x00, 0x01}));  // 400001: its own address
    // The answer carries byte count 2 and the register's value, high byte 0 and low byte the
    // address.
    QCOMPARE(port.receive(7), with_crc({a, 0x03, 0x02, 0x00, a}));
    const Bytes write = with_crc({a, 0x06, 0x00, 0x88, 0x00, 0x05});  // 400137 = 5
    port.send(write);
    // A function-6 write is answered by echoing the request.
    QCOMPARE(port.receive(8), write);
    QCOMPARE(int(meter.word(400137)), 5);
    // The address one below is another meter's address, so a receive that waits 200 ms must get
    // nothing.
    port.send(with_crc({uint8_t(a - 1), 0x03, 0x00, 0x00, 0x00, 0x01}));
    QCOMPARE(port.receive(1, 200).size(), size_t(0));
    // All three requests are logged, including the one for the other address.
    QVERIFY(meter.wait_for_requests(3, 1s));
    QCOMPARE(int(meter.log()[0].slave), slave);
}

void TestMeter::otherSlaveAndBroadcast() {
    sim::Meter meter;
    QVERIFY(meter.start());
    {
        // The block closes this client, and with it the pty, before the raw port is opened below.
        Client other(meter, 2, 200);
        uint16_t w;
        QCOMPARE(other.read(400001, 1, &w), -1);
    }
    RawPort port(meter);
    // Sent raw because libmodbus would wait for an answer to a broadcast, as
    // broadcastReachesEveryMeter shows.
    port.send(with_crc({0x00, 0x06, 0x00, 0x88, 0x00, 0x05}));  // broadcast: 400137 = 5
    QVERIFY(meter.wait_for_requests(2, 1s));
    QCOMPARE(port.receive(1, 200).size(), size_t(0));
    QCOMPARE(int(meter.word(400137)), 5);
    const auto log = meter.log();
    QCOMPARE(int(log[0].slave), 2);
    QCOMPARE(int(log[1].slave), 0);
    QCOMPARE(log[1].values, std::vector<uint16_t>{5});
}

void TestMeter::badRequestCrcIsLoggedNotAnswered() {
    sim::Meter meter;
    QVERIFY(meter.start());
    RawPort port(meter);
    Bytes frame = with_crc({0x01, 0x06, 0x00, 0x88, 0x00, 0x05});
    // Flipping the lowest bit of the last CRC byte spoils the check but keeps the frame's length.
    frame.back() ^= 0x01;
    port.send(frame);
    QVERIFY(meter.wait_for_requests(1, 1s));
    QCOMPARE(port.receive(1, 200).size(), size_t(0));
    QVERIFY(!meter.log()[0].valid);
    QCOMPARE(meter.log()[0].raw, frame);
    QCOMPARE(int(meter.word(400137)), 3);  // not applied

    // the line is in step again for the next request
    port.send(with_crc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));
    // A full 7-byte answer shows the spoilt frame left no bytes behind to mix into this request.
    QCOMPARE(port.receive(7).size(), size_t(7));
}

// The four rows: silence gives neither an answer nor a change. A late answer succeeds after the
// 300 ms delay. A bad CRC is applied but its answer is rejected. An exception refuses the request
// with illegal data address.
void TestMeter::faults_data() {
    QTest::addColumn<sim::FaultKind>("kind");
    QTest::addColumn<int>("result");    // of the client's read
    QTest::addColumn<int>("error");     // errno when it failed
    QTest::addColumn<int>("min_ms");    // the answer took at least this long
    QTest::addColumn<bool>("applied");  // a write under the fault reaches the register
    QTest::newRow("silence") << sim::FaultKind::silence << -1 << ETIMEDOUT << 0 << false;
    QTest::newRow("late") << sim::FaultKind::late << 1 << 0 << 300 << true;
    QTest::newRow("bad crc") << sim::FaultKind::bad_crc << -1 << EMBBADCRC << 0 << true;
    QTest::newRow("exception") << sim::FaultKind::exception << -1 << int(EMBXILADD) << 0 << false;
}

void TestMeter::faults() {
    QFETCH(sim::FaultKind, kind);
    QFETCH(int, result);
    QFETCH(int, error);
    QFETCH(int, min_ms);
    QFETCH(bool, applied);
    sim::Meter meter;
    QVERIFY(meter.start());
    sim::Fault fault;
    fault.kind = kind;
    fault.delay = 300ms;
    meter.set_fault(fault);
    // A 1000 ms timeout leaves room for the 300 ms late answer.
    Client client(meter, 1, 1000);
    uint16_t w = 0;
    QElapsedTimer timer;
    timer.start();
    errno = 0;
    QCOMPARE(client.read(400001, 1, &w), result);
    if (result < 0) QCOMPARE(errno, error);
    if (result > 0) QCOMPARE(int(w), 1);
    QVERIFY(timer.elapsed() >= min_ms);
    // The request is logged whatever the fault does to the answer.
    QCOMPARE(meter.log().size(), size_t(1));

    // a write that was refused or went unheard leaves the register alone
    QCOMPARE(modbus_write_register(client.ctx, 136, 9), result);  // 400137
    QCOMPARE(int(meter.word(400137)), applied ? 9 : 3);
}

void TestMeter::faultLimitedToRegisters() {
    sim::Meter meter;
    QVERIFY(meter.start());
    sim::Fault fault;
    fault.kind = sim::FaultKind::exception;
    // With first and last both 400003, only requests that touch that one register are refused.
    fault.first = 400003;
    fault.last = 400003;
    meter.set_fault(fault);
    Client client(meter, 1, 300);
    uint16_t w[4];
    QCOMPARE(client.read(400001, 2, w), 2);   // 400001..400002
    QCOMPARE(client.read(400002, 3, w), -1);  // 400002..400004 overlaps
    QCOMPARE(errno, int(EMBXILADD));
    QCOMPARE(client.read(400003, 1, w), -1);
    QCOMPARE(client.read(400004, 1, w), 1);
    QCOMPARE(client.read(300003, 1, w), 1);  // input register 3 is another register
    uint8_t id[64];
    // Report slave id has no register, so the register-limited fault lets it through.
    QVERIFY(modbus_report_slave_id(client.ctx, sizeof id, id) > 0);
}

void TestMeter::faultLapsesAfterTimes() {
    sim::Meter meter;
    QVERIFY(meter.start());
    sim::Fault fault;
    fault.kind = sim::FaultKind::bad_crc;
    // After two spoilt answers the fault lapses, and the third read succeeds.
    fault.times = 2;
    meter.set_fault(fault);
    Client client(meter, 1, 300);
    uint16_t w;
    QCOMPARE(client.read(400001, 1, &w), -1);
    QCOMPARE(client.read(400001, 1, &w), -1);
    QCOMPARE(client.read(400001, 1, &w), 1);
}

// Eight writes, function 6 and 16 in turn, each followed by a read; a fault on the
// writes lets the first `after` through.
void TestMeter::faultAppliesAfter_data() {
    QTest::addColumn<sim::FaultKind>("kind");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("times");
    QTest::addColumn<QList<int>>("served");  // the writes (1..8) that were answered
    QTest::addColumn<int>("logged");         // requests that reached the meter
    QTest::newRow("the port vanishes at the 4th write")
        << sim::FaultKind::hang_up << 3 << -1 << QList<int>{1, 2, 3} << 7;
    QTest::newRow("writes refused from the 3rd on")
        << sim::FaultKind::exception << 2 << -1 << QList<int>{1, 2} << 16;
    QTest::newRow("the 6th write unheard, once")
        << sim::FaultKind::silence << 5 << 1 << QList<int>{1, 2, 3, 4, 5, 7, 8} << 16;
}

void TestMeter::faultAppliesAfter() {
    QFETCH(sim::FaultKind, kind);
    QFETCH(int, after);
    QFETCH(int, times);
    QFETCH(QList<int>, served);
    QFETCH(int, logged);
    sim::Meter meter;
    QVERIFY(meter.start());
    meter.set_fault(
        {.kind = kind, .times = times, .function = sim::write_functions, .after = after});
    Client client(meter, 1, 200);
    const bool line_goes = kind == sim::FaultKind::hang_up;
    for (int i = 1; i <= 8; ++i) {
        const uint16_t value = uint16_t(100 + i);
        uint16_t pair[2] = {value, value};
        // Odd rounds use function 6 on 400137, and even rounds use function 16 on 449399 and
        // 449400, with the same value in both.
        const int rc = i % 2 ? modbus_write_register(client.ctx, 136, value)        // 400137
                             : modbus_write_registers(client.ctx, 49398, 2, pair);  // 449399
        const bool answered = served.contains(i);
        QCOMPARE(rc, answered ? (i % 2 ? 1 : 2) : -1);
        // Under hang_up, once a write goes unanswered the port is gone. The register is then left
        // unchecked, and the following read must fail.
        const bool line_up = !line_goes || answered;
        if (line_up) {
            const int reference = i % 2 ? 400137 : 449399;
            // An answered write must have changed the register, and a refused or unheard one must
            // not.
            QCOMPARE(meter.word(reference) == value, answered);
        }
        uint16_t w;
        QCOMPARE(client.read(400001, 1, &w), line_up ? 1 : -1);  // reads are not counted
    }
    const auto log = meter.log();
    QCOMPARE(int(log.size()), logged);
    // log[1] is the read after the first write, so log[2] is the first function-16 write.
    QVERIFY(log[0].function == 6 && log[2].function == 16);
}

// An exception for a chosen register refuses the writes that touch it, of either
// function, with the chosen code, and leaves the register alone.
void TestMeter::exceptionOnWrites_data() {
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("reference");  // the first register written
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("refused");
    QTest::newRow("fn 6 on it, code 2") << 6 << 400137 << 1 << 2 << true;
    QTest::newRow("fn 6 beside it") << 6 << 400138 << 1 << 2 << false;
    QTest::newRow("fn 16 over it, code 3") << 16 << 400136 << 3 << 3 << true;
    QTest::newRow("fn 16 ending on it, code 4") << 16 << 400135 << 3 << 4 << true;
    QTest::newRow("fn 16 after it") << 16 << 400138 << 2 << 4 << false;
}

void TestMeter::exceptionOnWrites() {
    QFETCH(int, function);
    QFETCH(int, reference);
    QFETCH(int, count);
    QFETCH(int, code);
    QFETCH(bool, refused);
    sim::Meter meter;
    QVERIFY(meter.start());
    // Aggregate-initialised in member order: the two 400137s limit the fault to that register, and
    // the last value is the row's exception code.
    meter.set_fault({sim::FaultKind::exception, 400137, 400137, {}, uint8_t(code)});
    Client client(meter, 1, 300);
    // Three words are enough for the longest write, with count 3.
    const std::vector<uint16_t> before{meter.word(reference), meter.word(reference + 1),
                                       meter.word(reference + 2)};
    std::vector<uint16_t> words(size_t(count), 77);
    errno = 0;
    const int address = reference % 100000 - 1;
    const int rc = function == 6 ? modbus_write_register(client.ctx, address, words[0])
                                 : modbus_write_registers(client.ctx, address, count, words.data());
    if (refused) {
        QCOMPARE(rc, -1);
        // libmodbus reports an exception code as MODBUS_ENOBASE plus the code, so code 2 is
        // EMBXILADD.
        QCOMPARE(errno, int(MODBUS_ENOBASE) + code);
        // A refused write leaves every word it covers unchanged, not only 400137.
        for (int i = 0; i < count; ++i) QCOMPARE(meter.word(reference + i), before[size_t(i)]);
    } else {
        QCOMPARE(rc, count);
        for (int i = 0; i < count; ++i) QCOMPARE(int(meter.word(reference + i)), 77);
    }
    QCOMPARE(meter.log().size(), size_t(1));
    QCOMPARE(int(meter.log()[0].function), function);
}

// With Options::holes, registers outside the map are holes, and a block that reaches one is
// refused whole. So 400001 for 10 registers fails although its first three registers read alone.
void TestMeter::holes_data() {
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("refused");
    QTest::newRow("read, in the map") << 3 << 400001 << 3 << false;
    QTest::newRow("read, a float") << 4 << 332799 << 2 << false;
    QTest::newRow("read, a hole") << 3 << 400500 << 1 << true;
    QTest::newRow("read, input hole") << 4 << 300001 << 1 << true;
    QTest::newRow("read over holes, whole") << 3 << 400001 << 10 << true;
    // The read starts on the second word of the float at 349211, so its second register lies in
    // the gap before 349215.
    QTest::newRow("read, a float and what follows it")  // 349211 is the last before 349215
        << 4 << 349212 << 2 << true;
    QTest::newRow("fn 6, in the map") << 6 << 400137 << 1 << false;
    QTest::newRow("fn 6, a hole") << 6 << 400004 << 1 << true;
    QTest::newRow("fn 16 over a hole") << 16 << 400002 << 3 << true;
}

void TestMeter::holes() {
    QFETCH(int, function);
    QFETCH(int, reference);
    QFETCH(int, count);
    QFETCH(bool, refused);
    sim::Options options;
    options.holes = true;
    sim::Meter meter(options);
    QVERIFY(meter.start());
    Client client(meter, 1, 300);
    const int address = reference % 100000 - 1;
    // The words are filled with 3, so a refused write can be told from a hole that stayed 0.
    std::vector<uint16_t> words(static_cast<size_t>(count), 3);
    errno = 0;
    int rc;
    if (function == 6)
        rc = modbus_write_register(client.ctx, address, words[0]);
    else if (function == 16)
        rc = modbus_write_registers(client.ctx, address, count, words.data());
    else
        rc = client.read(reference, count, words.data());
    QCOMPARE(rc, refused ? -1 : count);
    if (refused) {
        QCOMPARE(errno, int(EMBXILADD));
        // The last register written is the hole in both write rows (400004). It must still read 0.
        if (function == 6 || function == 16) QCOMPARE(meter.word(reference + count - 1), 0);
    }
    QCOMPARE(meter.log().size(), size_t(1));
}

// A hole declared at one register, on a meter that otherwise has every register: a
// block read over it is refused, the registers beside it read alone.
void TestMeter::declaredHole() {
    sim::Meter meter;
    QVERIFY(meter.start());
    meter.add_hole(400137);
    Client client(meter, 1, 300);
    uint16_t w[8];
    // 400134 to 400141 covers the hole at 400137, so the whole block is refused.
    QCOMPARE(client.read(400134, 8, w), -1);
    QCOMPARE(errno, int(EMBXILADD));
    QCOMPARE(client.read(400136, 1, w), 1);
    QCOMPARE(client.read(400137, 1, w), -1);
    QCOMPARE(client.read(400138, 1, w), 1);
    QCOMPARE(client.read(400500, 1, w), 1);  // without Options::holes, the rest is there
    QCOMPARE(client.read(300137, 1, w), 1);  // an input register is another register
    meter.clear_holes();
    QCOMPARE(client.read(400134, 8, w), 8);
    // w[3] is 400137, and it reads its default 3 once the hole is cleared.
    QCOMPARE(int(w[3]), 3);  // 400137
}

void TestMeter::hangUpClosesLine() {
    sim::Meter meter;
    QVERIFY(meter.start());
    sim::Fault fault;
    fault.kind = sim::FaultKind::hang_up;
    meter.set_fault(fault);
    RawPort port(meter);
    port.send(with_crc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));
    pollfd p{port.fd, POLLIN, 0};
    // The meter closes its side of the pty in answer to the request, so poll reports a hang-up
    // within a second and read gets no data.
    QCOMPARE(::poll(&p, 1, 1000), 1);
    QVERIFY(p.revents & POLLHUP);
    uint8_t byte;
    QVERIFY(::read(port.fd, &byte, 1) <= 0);
    QCOMPARE(meter.log().size(), size_t(1));
}

// Figures worked by hand from the Modbus RTU timing.
void TestMeter::exchangeModel_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("bits");
    QTest::addColumn<double>("delay_ms");
    QTest::addColumn<double>("tick_ms");
    QTest::addColumn<double>("expected_ms");  // for an 8-byte request and a 7-byte answer
    // 15 x 10 bits = 15.625 ms, gap 3.5 x 10 bits = 3.646 ms twice
    QTest::newRow("9600 8N1") << 9600 << 10 << 0.0 << 0.0 << 22.917;
    // 15 x 11 bits = 8.594 ms, gap 3.5 x 11 bits = 2.005 ms twice
    QTest::newRow("19200 8E1") << 19200 << 11 << 0.0 << 0.0 << 12.604;
    // 15 x 10 bits = 1.302 ms, gap fixed at 1.75 ms twice
    QTest::newRow("115200 8N1") << 115200 << 10 << 0.0 << 0.0 << 4.802;
    QTest::newRow("38400, answer delay 50 ms") << 38400 << 10 << 50.0 << 0.0 << 57.406;
    QTest::newRow("115200, tick 16 ms") << 115200 << 10 << 0.0 << 16.0 << 16.0;
    QTest::newRow("9600, delay 50, tick 16 ms") << 9600 << 10 << 50.0 << 16.0 << 80.0;
    QTest::newRow("a whole number of ticks") << 0 << 10 << 32.0 << 16.0 << 32.0;
}

void TestMeter::exchangeModel() {
    QFETCH(int, baud);
    QFETCH(int, bits);
    QFETCH(double, delay_ms);
    QFETCH(double, tick_ms);
    QFETCH(double, expected_ms);
    // In order: baud, bits per character, answer delay in ms, tick in ms.
    const sim::WireTiming timing{baud, bits, delay_ms, tick_ms};
    const double ms = sim::exchange_seconds(timing, 8, 7) * 1000;
    // The tolerance is one microsecond.
    QVERIFY2(qAbs(ms - expected_ms) < 0.001, qPrintable(QString::number(ms, 'f', 4)));
}

// Back-to-back reads of a paced meter take the modelled time: the median of several,
// within 5 %.  Each row is chosen so the modelled time is not within a few ms below a
// tick, where a late wake-up would cost a whole tick.
void TestMeter::pacingTakesModelledTime_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("format");  // parity and stop bits, e.g. "N1"
    QTest::addColumn<int>("registers");
    QTest::addColumn<int>("delay_ms");  // the meter's answer delay; -1: switched off
    QTest::addColumn<int>("tick_ms");
    QTest::newRow("9600") << 9600 << "N1" << 24 << -1 << 0;
    QTest::newRow("9600, tick 16 ms") << 9600 << "N1" << 24 << -1 << 16;
    QTest::newRow("19200") << 19200 << "N1" << 40 << -1 << 0;
    QTest::newRow("19200, parity") << 19200 << "E1" << 40 << -1 << 0;
    QTest::newRow("19200, two stop bits") << 19200 << "N2" << 40 << -1 << 0;
    QTest::newRow("19200, tick 16 ms") << 19200 << "N1" << 40 << -1 << 16;
    QTest::newRow("19200, answer delay 20 ms") << 19200 << "N1" << 40 << 20 << 0;
    QTest::newRow("115200") << 115200 << "N1" << 125 << -1 << 0;
    QTest::newRow("115200, tick 16 ms") << 115200 << "N1" << 125 << -1 << 16;
    QTest::newRow("115200, answer delay 50 ms, tick 16 ms") << 115200 << "N1" << 125 << 50 << 16;
}

void TestMeter::pacingTakesModelledTime() {
    QFETCH(int, baud);
    QFETCH(QString, format);
    QFETCH(int, registers);
    QFETCH(int, delay_ms);
    QFETCH(int, tick_ms);
    sim::Options options;
    // The answer delay is switched on only in rows with a delay of 0 or more, and its length is
    // then written to 400002.
    options.pacing = {baud, delay_ms >= 0, tick_ms};
    sim::Meter meter(options);
    QVERIFY(meter.start());
    if (delay_ms >= 0) meter.set_word(400002, uint16_t(delay_ms));
    const char parity = format[0].toLatin1();
    const int stop_bits = format[1].digitValue();
    Client client(meter, 1, 2000, baud, parity, stop_bits);

    // 8N1 is 10 bits per character. Both E1 and N2 add one bit, giving 11.
    sim::WireTiming timing{baud, parity == 'N' && stop_bits == 1 ? 10 : 11,
                           double(std::max(delay_ms, 0)), double(tick_ms)};
    // The answer to a read of n registers is 5 + 2n bytes: address, function, byte count, the data
    // and two CRC bytes. 40 registers give 85.
    const double modelled_ms = sim::exchange_seconds(timing, 8, 5 + 2 * registers) * 1000;
    std::vector<uint16_t> words(static_cast<size_t>(registers));
    QCOMPARE(client.read(400001, registers, words.data()), registers);  // finds the tick
    // A busy machine can hold either side up for milliseconds now and then, or for a
    // while: a round whose median is off is measured again, a few times at most.
    QStringList medians;
    bool within = false;
    // Up to six rounds of seven reads each. The median is element 3 of the sorted seven, and a
    // round within 5 % of the model ends the loop.
    for (int round = 0; round < 6 && !within; ++round) {
        std::vector<double> taken_ms;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(client.read(400001, registers, words.data()), registers);
            taken_ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::sort(taken_ms.begin(), taken_ms.end());
        const double median_ms = taken_ms[taken_ms.size() / 2];
        medians << QString::number(median_ms, 'f', 3);
        within = qAbs(median_ms - modelled_ms) <= 0.05 * modelled_ms;
    }
    QVERIFY2(within, qPrintable(QStringLiteral("medians %1 ms, modelled %2 ms")
                                    .arg(medians.join(", "))
                                    .arg(modelled_ms, 0, 'f', 3)));
}

// Each row writes a command register and watches a u32 register, which must change from `before`
// to `after` on the write of 1 and not on the write of 0.
void TestMeter::commandsAct_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("watched");  // a u32 register
    QTest::addColumn<uint>("before");
    QTest::addColumn<uint>("after");
    QTest::newRow("initialise sets bit 7") << 400163 << 332795 << 0x8000u << 0x0080u;
    QTest::newRow("zeroing clears forward volume") << 400159 << 332801 << 1234u << 0u;
    QTest::newRow("zeroing clears reverse volume") << 400159 << 332805 << 12u << 0u;
    QTest::newRow("zeroing clears forward mass") << 400159 << 332857 << 1234u << 0u;
}

void TestMeter::commandsAct() {
    QFETCH(int, command);
    QFETCH(int, watched);
    QFETCH(uint, before);
    QFETCH(uint, after);
    sim::Meter meter;
    QVERIFY(meter.start());
    meter.set_u32(watched, before);
    // A fraction is set beside the integer too. commandsActOnFloats checks fractions on their own.
    meter.set_float(watched + 2, 0.75f);
    Client client(meter);
    QCOMPARE(modbus_write_register(client.ctx, command % 100000 - 1, 0), 1);
    QCOMPARE(meter.u32(watched), before);  // 0 is not the command
    QCOMPARE(modbus_write_register(client.ctx, command % 100000 - 1, 1), 1);
    QCOMPARE(meter.u32(watched), after);
}

void TestMeter::commandsActOnFloats_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("watched");  // a float register
    QTest::addColumn<float>("before");
    QTest::addColumn<float>("after");
    QTest::newRow("zeroing clears forward fraction") << 400159 << 332803 << 0.75f << 0.0f;
    QTest::newRow("zeroing clears reverse fraction") << 400159 << 332807 << 0.5f << 0.0f;
    // 400160 copies the current reference at 349215 into 449401.
    QTest::newRow("saving the standard reference takes the current one")
        << 400160 << 449401 << 5000000.0f << 4999876.0f;
}

void TestMeter::commandsActOnFloats() {
    QFETCH(int, command);
    QFETCH(int, watched);
    QFETCH(float, before);
    QFETCH(float, after);
    sim::Meter meter;
    QVERIFY(meter.start());
    meter.set_float(349215, 4999876.0f);  // current reference
    meter.set_float(watched, before);
    Client client(meter);
    QCOMPARE(modbus_write_register(client.ctx, command % 100000 - 1, 0), 1);
    QCOMPARE(meter.to_float(watched), before);  // 0 is not the command
    QCOMPARE(modbus_write_register(client.ctx, command % 100000 - 1, 1), 1);
    QCOMPARE(meter.to_float(watched), after);
    QCOMPARE(meter.to_float(349215), 4999876.0f);  // the current reference stays
}

// In every row, dose_t is dose_m3 × density / 1000. For example, 0.8 × 800 / 1000 = 0.64 and 0.5 ×
// 500 / 1000 = 0.25.
void TestMeter::setDoseFollowsPreset_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<float>("density");
    QTest::addColumn<float>("dose_m3");
    QTest::addColumn<float>("dose_t");
    QTest::newRow("volume dose 1") << 0 << 1000.0f << 0.1f << 0.1f;
    QTest::newRow("volume dose 8, light fluid") << 7 << 800.0f << 0.8f << 0.64f;
    QTest::newRow("mass dose 10, light fluid") << 9 << 500.0f << 0.5f << 0.25f;
}

void TestMeter::setDoseFollowsPreset() {
    QFETCH(int, preset);
    QFETCH(float, density);
    QFETCH(float, dose_m3);
    QFETCH(float, dose_t);
    sim::Meter meter;
    QVERIFY(meter.start());
    meter.set_float(449467, density);
    Client client(meter);
    // Address 185 is 400186, the preset register. The doses are checked in m³ at 449441 and in t
    // at 349235.
    QCOMPARE(modbus_write_register(client.ctx, 185, uint16_t(preset)), 1);  // 400186
    QVERIFY(qAbs(meter.to_float(449441) - dose_m3) < 1e-6);
    QVERIFY(qAbs(meter.to_float(349235) - dose_t) < 1e-6);
}

// Without Options::live, the start command does not start anything: after 400 ms every watched
// value is still its default, and the dosing state stays 1.
void TestMeter::staticMeterHoldsStill() {
    sim::Meter meter;
    QVERIFY(meter.start());
    Client client(meter);
    QCOMPARE(modbus_write_register(client.ctx, 187, 1), 1);  // 400188: start dosing
    QTest::qWait(400);
    QCOMPARE(meter.to_float(332799), 12.5f);
    QCOMPARE(meter.u32(332801), 1234u);
    QCOMPARE(meter.u32(432775), 1234567u);
    QCOMPARE(int(meter.word(300050)), 1);
    QCOMPARE(meter.to_float(332809), 0.0f);
}

void TestMeter::liveFlowAndTotals() {
    sim::Options options;
    options.live = true;
    sim::Meter meter(options);
    QVERIFY(meter.start());
    const float flow = meter.to_float(332799);
    const double forward = total(meter, 332801);
    const double forward_mass = total(meter, 332857);
    const uint32_t hours = meter.u32(432775);
    // Readings taken before and after 1.2 s of live running. Flow changes and stays positive, the
    // forward totals and the operating hours grow, and the reverse total keeps its starting 12.25.
    QTest::qWait(1200);
    QVERIFY(meter.to_float(332799) != flow);
    QVERIFY(meter.to_float(332799) > 0);  // the first minute flows forward
    QVERIFY2(total(meter, 332801) > forward + 1e-4,
             qPrintable(QString::number(total(meter, 332801) - forward)));
    QVERIFY(total(meter, 332857) > forward_mass);
    QCOMPARE(total(meter, 332805), 12.25);  // nothing flowed back
    QVERIFY(meter.u32(432775) > hours);
    // A total's fraction always stays in [0, 1).
    QVERIFY(meter.to_float(332803) >= 0 && meter.to_float(332803) < 1);
    QVERIFY(meter.word(316398) > 4000 && meter.word(316398) < 20000);
}

void TestMeter::liveDosing() {
    sim::Options options;
    options.live = true;
    sim::Meter meter(options);
    QVERIFY(meter.start());
    Client client(meter);
    QCOMPARE(modbus_write_register(client.ctx, 187, 1), 1);  // 400188: start dosing
    // Straight after the start command the state may still be 1 or already 2. After 300 ms it must
    // be 2, while the dose, the value at 349233 and the counter at 332793 grow.
    QVERIFY(meter.word(300050) == 1 || meter.word(300050) == 2);
    QTest::qWait(300);
    QCOMPARE(int(meter.word(300050)), 2);
    const float dose = meter.to_float(332809);
    QTest::qWait(1100);
    QVERIFY(meter.to_float(332809) > dose);
    QVERIFY(meter.to_float(349233) > 0);
    QVERIFY(meter.u32(332793) >= 1);

    // a dose that is already reached ends the dosing
    meter.set_float(449441, 0.0f);
    QTest::qWait(300);
    QCOMPARE(int(meter.word(300050)), 0);
    QCOMPARE(modbus_write_register(client.ctx, 187, 1), 1);
    QCOMPARE(modbus_write_register(client.ctx, 187, 0), 1);
    QCOMPARE(int(meter.word(300050)), 0);
}

QTEST_GUILESS_MAIN(TestMeter)
#include "tst_meter.moc"
