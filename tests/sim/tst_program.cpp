// kalmir-sim, the simulator program, as scripts/run starts it: its switches and its log.
#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include "log_file.h"

namespace {

QString simulator() {
    const QString build = qEnvironmentVariable("KALMIR_BUILD_DIR", ".");
    return build + "/sim/kalmir-sim";
}

QStringList lines_of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Returns 0 when the file does not exist, since QFile reports size 0 for a missing path.
qint64 size_of(const QString& path) { return QFile(path).size(); }

// A TCP connection to 127.0.0.1:port; -1 when it fails.
int connect_local(int port) {
    // A failed socket() leaves fd at -1, so connect() fails too and -1 is still returned.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) return fd;
    ::close(fd);
    return -1;
}

// What arrives on `fd` until `ms` pass without a byte, or `ms` after the first one.
QByteArray read_for(int fd, int ms) {
    QByteArray got;
    pollfd p{fd, POLLIN, 0};
    QElapsedTimer since_first;
    // The timer starts only with the first byte, and isEmpty() short-circuits, so an unstarted
    // timer is never read. Each poll still waits at most `ms`, so a quiet peer ends the loop.
    while ((got.isEmpty() || since_first.elapsed() < ms) && ::poll(&p, 1, ms) > 0) {
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        if (got.isEmpty()) since_first.start();
        got.append(buffer, n);
    }
    return got;
}

// The program started with `arguments`; its first line of output, the port, read.
struct Program {
    QProcess process;
    QString port;
    explicit Program(const QStringList& arguments) {
        process.start(simulator(), arguments);
        if (!process.waitForStarted(5000)) qFatal("cannot start %s", qPrintable(simulator()));
        // Waits until a whole line is buffered. If none comes within 5 s, readLine() returns empty
        // and `port` stays empty.
        while (!process.canReadLine() && process.waitForReadyRead(5000)) {
        }
        port = QString::fromUtf8(process.readLine()).trimmed();
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(5000);
        }
    }
};

// The identification text of the meter at `slave`, asked over `ctx`.
QString identification(modbus_t* ctx, int slave) {
    modbus_set_slave(ctx, slave);
    uint8_t answer[MODBUS_MAX_PDU_LENGTH];
    const int n = modbus_report_slave_id(ctx, sizeof answer, answer);
    // Any length other than 19 becomes a text that shows the count, so a QCOMPARE failure prints
    // what came back instead of garbage.
    if (n != 19) return QStringLiteral("failed (%1)").arg(n);
    QStringDecoder cp1251("windows-1251");
    // Only the first 18 bytes are decoded as windows-1251; the last byte of the 19 is left out.
    return cp1251(QByteArray(reinterpret_cast<const char*>(answer), 18));
}

uint32_t serial_number(modbus_t* ctx, int slave) {
    modbus_set_slave(ctx, slave);
    uint16_t w[2] = {};
    // The two registers hold the number high word first. For example, w = {0x0023, 0x2BF9} gives
    // 0x232BF9 = 2305017. A failed read yields 0, which no expected serial equals.
    if (modbus_read_registers(ctx, 32776, 2, w) != 2) return 0;  // 432777
    return uint32_t(w[0]) << 16 | w[1];
}

}  // namespace

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void logFileRotates_data();
    void logFileRotates();
    void requestLogStaysUnderItsLimit();
    void unknownSwitchShowsUsage();
    void secondSlave();
    void fleetOverTcp();
    void listenOverRtuTcp();
};

// The "written" lines are each followed by a newline, so with limit 10, "aaaa" and "bbbb" take
// exactly 10 bytes and stay. A third line would pass the limit and moves them to PATH.1. The older
// contents of PATH.1 are then lost, as in the five-line row. A line longer than the limit is still
// written, alone in the current file. A limit of 0 never rotates.
void TestProgram::logFileRotates_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QStringList>("before");  // PATH.1
    QTest::newRow("under the limit")
        << 100 << QStringList{"aaaa", "bbbb"} << QStringList{"aaaa", "bbbb"} << QStringList{};
    QTest::newRow("exactly the limit")
        << 10 << QStringList{"aaaa", "bbbb"} << QStringList{"aaaa", "bbbb"} << QStringList{};
    QTest::newRow("one past") << 10 << QStringList{"aaaa", "bbbb", "c"} << QStringList{"c"}
                              << QStringList{"aaaa", "bbbb"};
    QTest::newRow("only the last two parts stay")
        << 10 << QStringList{"aaaa", "bbbb", "cccc", "dddd", "eeee"} << QStringList{"eeee"}
        << QStringList{"cccc", "dddd"};
    QTest::newRow("a line longer than the limit")
        << 4 << QStringList{"aa", "bbbbbbbb", "cc"} << QStringList{"cc"} << QStringList{"bbbbbbbb"};
    QTest::newRow("no limit") << 0 << QStringList{"aaaa", "bbbb", "cccc"}
                              << QStringList{"aaaa", "bbbb", "cccc"} << QStringList{};
}

void TestProgram::logFileRotates() {
    QFETCH(int, limit);
    QFETCH(QStringList, written);
    QFETCH(QStringList, current);
    QFETCH(QStringList, before);
    QTemporaryDir dir;
    const QString path = dir.filePath("requests.log");
    // Every row expects PATH.1 to lack "old", so opening the log must remove or replace this file
    // even when no rotation happens.
    QFile stale(path + ".1");  // from an earlier run: dropped on open
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("old\n");
    stale.close();
    {
        sim::LogFile log(path.toStdString(), uint64_t(limit));
        QVERIFY(log.open());
        for (const QString& line : written) log.write_line(line.toStdString());
    }
    QCOMPARE(lines_of(path), current);
    QCOMPARE(lines_of(path + ".1"), before);
}

// Forty writes through the program with a 300-byte limit: the log and its older part
// each stay under the limit and together hold the latest requests, in order.
void TestProgram::requestLogStaysUnderItsLimit() {
    QTemporaryDir dir;
    const QString path = dir.filePath("sim-requests.log");
    Program program({"--static", "--log-file", path, "--log-limit", "300"});
    // The first output line is a pseudo-terminal path, which libmodbus opens as an RTU serial
    // port.
    QVERIFY(program.port.startsWith("/dev/pts/"));
    modbus_t* ctx = modbus_new_rtu(qPrintable(program.port), 19200, 'N', 8, 1);
    modbus_set_slave(ctx, 1);
    QCOMPARE(modbus_connect(ctx), 0);
    constexpr int writes = 40;
    // Each write to register 136 is logged as ref=400137 with the value in four hex digits. Each
    // log line is 29 characters plus a newline.
    for (int i = 1; i <= writes; ++i) QCOMPARE(modbus_write_register(ctx, 136, uint16_t(i)), 1);
    modbus_close(ctx);
    modbus_free(ctx);

    const QString last =
        QStringLiteral("fn=6 ref=400137 values=0x%1").arg(writes, 4, 16, QChar('0'));
    // Polls for up to 3 s until the last logged line is the fortieth write. value(-1) gives an
    // empty string while the file is still empty.
    QTRY_COMPARE_WITH_TIMEOUT(lines_of(path).value(lines_of(path).size() - 1), last, 3000);
    QVERIFY(size_of(path) <= 300);
    QVERIFY(size_of(path + ".1") <= 300);
    const QStringList kept = lines_of(path + ".1") + lines_of(path);
    // 300 / 29 = 10. A 300-byte part holds ten 30-byte lines, so at least ten recent requests must
    // survive. Fewer than 40 proves that earlier ones were dropped.
    QVERIFY2(kept.size() >= 300 / 29 && kept.size() < writes, qPrintable(kept.join('|')));
    for (int k = 0; k < kept.size(); ++k) {
        // Kept lines must be the newest, consecutive and ascending. For example, with 10 kept
        // lines, k = 0 expects 40 - 10 + 1 = 31, i.e. 0x001f, and k = 9 expects 0x0028.
        const int value = writes - int(kept.size()) + 1 + k;
        QCOMPARE(kept[k],
                 QStringLiteral("fn=6 ref=400137 values=0x%1").arg(value, 4, 16, QChar('0')));
    }
    QVERIFY(program.process.readAll().isEmpty());  // nothing but the port on the output

    // terminate() sends SIGTERM, so a normal exit with code 0 means the program handles that
    // signal and exits cleanly.
    program.process.terminate();
    QVERIFY(program.process.waitForFinished(5000));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
}

void TestProgram::unknownSwitchShowsUsage() {
    QProcess process;
    process.start(simulator(), {"--no-such-switch"});
    QVERIFY(process.waitForFinished(5000));
    // An unknown switch must end the program with exit code 2, and the usage on stderr must name
    // every switch below.
    QCOMPARE(process.exitCode(), 2);
    const QString usage = QString::fromUtf8(process.readAllStandardError());
    for (const char* option : {"--slave", "--second-slave", "--baud", "--throttle",
                               "--no-answer-delay", "--adapter-tick", "--holes", "--static",
                               "--port-file", "--log-file", "--log-limit", "--rtu-tcp", "--master"})
        QVERIFY2(usage.contains(option), option);
}

void TestProgram::secondSlave() {
    // Both meters answer on the same pseudo-terminal. Each must keep its own identification and
    // serial number, selected by slave address.
    Program program({"--static", "--slave", "3", "--second-slave", "5"});
    modbus_t* ctx = modbus_new_rtu(qPrintable(program.port), 19200, 'N', 8, 1);
    QCOMPARE(modbus_connect(ctx), 0);
    QCOMPARE(identification(ctx, 3), QString("КАЛМИР КСИ Ду50 01"));
    QCOMPARE(identification(ctx, 5), QString("КАЛМИР КСИ Ду80 02"));
    QCOMPARE(serial_number(ctx, 3), 2305017u);
    QCOMPARE(serial_number(ctx, 5), 2305018u);
    modbus_close(ctx);
    modbus_free(ctx);
}

// What scripts/run --fleet starts: three meters on the pty and over Modbus TCP.
void TestProgram::fleetOverTcp() {
    Program program({"--static", "--slaves", "1,7,12", "--tcp", "0"});
    // With --tcp, a second output line follows the port. It gives the TCP address the program
    // bound; the port is read from that line.
    QVERIFY(program.process.canReadLine() || program.process.waitForReadyRead(5000));
    const QString tcp = QString::fromUtf8(program.process.readLine()).trimmed();
    QVERIFY2(tcp.startsWith("tcp 127.0.0.1:"), qPrintable(tcp));
    const int port = tcp.section(':', 1).toInt();
    QVERIFY(port > 0);

    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_set_response_timeout(ctx, 1, 0);
    QCOMPARE(modbus_connect(ctx), 0);
    QCOMPARE(identification(ctx, 7), QString("КАЛМИР КСИ Ду80 02"));
    QCOMPARE(serial_number(ctx, 12), 2305019u);
    modbus_close(ctx);
    modbus_free(ctx);

    modbus_t* serial = modbus_new_rtu(qPrintable(program.port), 19200, 'N', 8, 1);
    QCOMPARE(modbus_connect(serial), 0);
    QCOMPARE(identification(serial, 12), QString("КАЛМИР КСИ Ду25 03"));
    QCOMPARE(serial_number(serial, 1), 2305017u);
    modbus_close(serial);
    modbus_free(serial);

    // readAll() consumes what it returns, so each retry appends to `lines` until the four expected
    // log lines have arrived.
    QStringList lines;
    QTRY_VERIFY_WITH_TIMEOUT(
        (lines += QString::fromUtf8(program.process.readAll()).split('\n', Qt::SkipEmptyParts),
         lines.size() >= 4),
        3000);
    // Requests over TCP are logged with the slave and "tcp". Of the two serial requests, the one
    // to slave 12 names its slave and the one to slave 1 does not.
    QCOMPARE(lines, (QStringList{"fn=17 slave=7 tcp", "fn=3 ref=432777 count=2 slave=12 tcp",
                                 "fn=17 slave=12", "fn=3 ref=432777 count=2"}));
}

// What scripts/run --listen starts: the meters as a serial server (RTU over TCP) whose
// stream answers RTU frames, and a plant master polling them on the line.
void TestProgram::listenOverRtuTcp() {
    // The first pass sends a raw RTU frame itself; the second starts the built-in master and only
    // listens on the stream.
    for (bool master : {false, true}) {
        QStringList arguments{"--static", "--slaves", "1,7,12", "--tcp", "0", "--rtu-tcp", "0"};
        if (master) arguments << "--master";
        Program program(arguments);
        QVERIFY(program.process.canReadLine() || program.process.waitForReadyRead(5000));
        // The TCP line comes before the rtu-tcp line, and this check consumes it.
        QVERIFY(program.process.readLine().startsWith("tcp 127.0.0.1:"));
        QVERIFY(program.process.canReadLine() || program.process.waitForReadyRead(5000));
        const QString stream = QString::fromUtf8(program.process.readLine()).trimmed();
        QVERIFY2(stream.startsWith("rtu-tcp 127.0.0.1:"), qPrintable(stream));
        const int fd = connect_local(stream.section(':', 1).toInt());
        QVERIFY(fd >= 0);
        // The destructor closes the socket at the end of each pass, including when a failed check
        // returns early.
        struct Closed {
            int fd;
            ~Closed() { ::close(fd); }
        } closed{fd};
        if (!master) {
            const QByteArray request = QByteArray::fromHex("0711c38c");  // meter 7's identification
            QCOMPARE(::write(fd, request.constData(), 4), 4);
            const QByteArray answer = read_for(fd, 3000);
            // The answer is one RTU frame. Its first three bytes echo meter 7 and function 17, and
            // the 18 bytes after them are the identification text.
            QCOMPARE(answer.size(), 24);
            QCOMPARE(answer.left(3), QByteArray::fromHex("071113"));
            QStringDecoder cp1251("windows-1251");
            QCOMPARE(QString(cp1251(answer.mid(3, 18))), QString("КАЛМИР КСИ Ду80 02"));
            QByteArray log;
            QTRY_VERIFY_WITH_TIMEOUT(
                (log += program.process.readAll(), log.contains("fn=17 slave=7 rtu-tcp")), 3000);
            // Skips the master checks, which only apply to the second pass.
            continue;
        }
        // the master's reads of meter 12 and the meter's answers pass on the stream
        QByteArray heard;
        // Short 20 ms reads are appended on each retry, because the expected bytes may be split
        // across reads or arrive among other traffic.
        QTRY_VERIFY_WITH_TIMEOUT(
            (heard += read_for(fd, 20), heard.contains(QByteArray::fromHex("0c04801e00023910"))),
            5000);
        QByteArray log;
        // The program logs the master's requests tagged with the slave and "master", so the log
        // must show the read of meter 12.
        QTRY_VERIFY_WITH_TIMEOUT((log += program.process.readAll(),
                                  log.contains("fn=4 ref=332799 count=2 slave=12 master")),
                                 5000);
    }
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
