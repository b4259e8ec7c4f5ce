// kalmir-sim, the simulator program, as scripts/run starts it: its switches and its log.
#include <modbus/modbus.h>

#include <QFile>
#include <QProcess>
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

qint64 size_of(const QString& path) { return QFile(path).size(); }

// The program started with `arguments`; its first line of output, the port, read.
struct Program {
    QProcess process;
    QString port;
    explicit Program(const QStringList& arguments) {
        process.start(simulator(), arguments);
        if (!process.waitForStarted(5000)) qFatal("cannot start %s", qPrintable(simulator()));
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

}  // namespace

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void logFileRotates_data();
    void logFileRotates();
    void requestLogStaysUnderItsLimit();
    void unknownSwitchShowsUsage();
};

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
    QVERIFY(program.port.startsWith("/dev/pts/"));
    modbus_t* ctx = modbus_new_rtu(qPrintable(program.port), 19200, 'N', 8, 1);
    modbus_set_slave(ctx, 1);
    QCOMPARE(modbus_connect(ctx), 0);
    constexpr int writes = 40;
    for (int i = 1; i <= writes; ++i) QCOMPARE(modbus_write_register(ctx, 136, uint16_t(i)), 1);
    modbus_close(ctx);
    modbus_free(ctx);

    const QString last =
        QStringLiteral("fn=6 ref=400137 values=0x%1").arg(writes, 4, 16, QChar('0'));
    QTRY_COMPARE_WITH_TIMEOUT(lines_of(path).value(lines_of(path).size() - 1), last, 3000);
    QVERIFY(size_of(path) <= 300);
    QVERIFY(size_of(path + ".1") <= 300);
    const QStringList kept = lines_of(path + ".1") + lines_of(path);
    QVERIFY2(kept.size() >= 300 / 29 && kept.size() < writes, qPrintable(kept.join('|')));
    for (int k = 0; k < kept.size(); ++k) {
        const int value = writes - int(kept.size()) + 1 + k;
        QCOMPARE(kept[k],
                 QStringLiteral("fn=6 ref=400137 values=0x%1").arg(value, 4, 16, QChar('0')));
    }
    QVERIFY(program.process.readAll().isEmpty());  // nothing but the port on the output

    program.process.terminate();
    QVERIFY(program.process.waitForFinished(5000));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
}

void TestProgram::unknownSwitchShowsUsage() {
    QProcess process;
    process.start(simulator(), {"--no-such-switch"});
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 2);
    const QString usage = QString::fromUtf8(process.readAllStandardError());
    for (const char* option :
         {"--slave", "--second-slave", "--baud", "--throttle", "--no-answer-delay",
          "--adapter-tick", "--holes", "--static", "--port-file", "--log-file", "--log-limit"})
        QVERIFY2(usage.contains(option), option);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
