// A window manager's close of the main window ends the program within one response
// wait, whatever runs, with no box after it. An X server (Xvfb) of the program's own
// carries the close as a window manager sends it (tests/support/xclose.py): to the real
// program when idle, and to a window of this process while it polls a silent meter,
// saves the settings or reads a page, states the program cannot be driven to from
// outside.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/main_window.h"
#include "link/sequence.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/doser.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_window.h"

extern char** environ;

namespace {

constexpr int response_wait_ms = 300;
// a read on the wire lasts well past the bound unless its tries end at the close
constexpr int tries = 6;
// scheduling on a busy machine, the close's trip through the X server, the teardown
constexpr int margin_ms = 500;
// The program as started, idle: the connection tab's response wait is its default.
constexpr int default_response_wait_ms = 2000;
const QString main_title = QStringLiteral("Монитор для расходомера КАЛМИР КСИ");

pid_t xserver = 0;
QString display;  // ":N" once the server runs

// Starts Xvfb on a display it picks; false when there is none to start.
bool start_xserver() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                          "1400x1000x24", "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int failed =
        posix_spawnp(&xserver, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed) {
        xserver = 0;
        close(fds[0]);
        return false;
    }
    QByteArray number;
    pollfd ready{fds[0], POLLIN, 0};
    char c;
    while (poll(&ready, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.isEmpty()) return false;
    display = ":" + QString::fromLatin1(number);
    return true;
}

void stop_xserver() {
    if (!xserver) return;
    kill(xserver, SIGTERM);
    waitpid(xserver, nullptr, 0);
}

// The python that has python3-xlib: Debian's, not one a user put first on the path.
QString python() {
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                 : QStringLiteral("python3");
}

// Runs xclose.py on the main window of `pid`: `count` only counts it. How many windows.
int xclose(const QString& tool, qint64 pid, bool count) {
    QStringList arguments = {tool, QString::number(pid), "--title", main_title};
    if (count) arguments << "--count";
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    run.setProcessEnvironment(env);
    run.start(python(), arguments);
    if (!run.waitForFinished(20000)) return -1;
    return run.readAllStandardOutput().trimmed().toInt();
}

}  // namespace

class TestWindowClose : public QObject {
    Q_OBJECT
    QString tool;
    bool xlib = false;
    MeterLink* link = nullptr;

    void need_xserver() {
        if (!display.isEmpty() && xlib) return;
        // CI installs both (scripts/setup): there they must not pass unseen
        if (qEnvironmentVariableIsSet("CI")) QFAIL("Xvfb did not start or python3-xlib is missing");
        QSKIP("no Xvfb or python3-xlib here: scripts/setup installs them");
    }

    // A window of this process connected to the simulated meter, with short waits and
    // several tries, the meter then falling silent.
    MainWindow* silent_meter_window() {
        auto* window = new MainWindow;
        window->show();
        window->tab8->com_port->setEditText(link->port());
        window->tab8->response_timeout->setText(QString::number(response_wait_ms / 1000.0));
        window->tab8->retries->setText(QString::number(tries));
        window->connect_button->click();
        if (window->channel_state->text() != QStringLiteral("Канал открыт")) return window;
        link->meter.set_fault({sim::FaultKind::silence});
        link->meter.clear_log();
        return window;
    }

private slots:
    void initTestCase() {
        tool = QFINDTESTDATA("../support/xclose.py");
        QVERIFY(!tool.isEmpty());
        xlib = QProcess::execute(python(), {"-c", "import Xlib"}) == 0;
        link = new MeterLink;
    }
    void cleanupTestCase() { delete link; }
    void cleanup() {
        link->meter.clear_faults();
        config::reset();
    }

    // Twenty closes of the real program, idle and without a link, each at another
    // moment after its window shows: every one ends it, at once and cleanly.
    void idle_program_ends() {
        need_xserver();
        const QString build = qEnvironmentVariable("KALMIR_BUILD_DIR", ".");
        const QString program = qEnvironmentVariable("KALMIR_MONITOR", build + "/kalmir-monitor");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        for (int round = 0; round < 20; ++round) {
            QProcess monitor;
            monitor.setProcessEnvironment(env);
            monitor.setWorkingDirectory(build);
            monitor.setProcessChannelMode(QProcess::ForwardedChannels);
            monitor.start(program, {});
            QVERIFY(monitor.waitForStarted(20000));
            QElapsedTimer showing;
            showing.start();
            while (xclose(tool, monitor.processId(), true) != 1 && showing.elapsed() < 30000)
                QTest::qWait(20);
            // the close comes at another moment of the window's first two seconds each round
            QTest::qWait(round * 101 % 2000);
            QCOMPARE(xclose(tool, monitor.processId(), false), 1);
            QElapsedTimer since_close;
            since_close.start();
            const bool ended = monitor.waitForFinished(default_response_wait_ms + margin_ms);
            const qint64 took = since_close.elapsed();
            if (!ended) {
                monitor.kill();
                monitor.waitForFinished(5000);
            }
            QVERIFY2(ended, qPrintable(QStringLiteral("round %1: still running").arg(round)));
            QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
            QCOMPARE(monitor.exitCode(), 0);
            qDebug("round %d: ended %lld ms after the close", round, took);
        }
    }

    // The window's close while it talks to a silent meter: a few rounds each, the close
    // coming at another moment of the exchange.
    void busy_window_closes_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("polling on Измерения") << "measure";
        QTest::newRow("polling on Дозатор") << "doser";
        QTest::newRow("Сохранить в файл") << "backup";
        QTest::newRow("Прочитать всё on Доп. настройки") << "readall";
    }
    void busy_window_closes() {
        QFETCH(QString, state);
        need_xserver();
        QTemporaryDir folder;
        for (int round = 0; round < 3; ++round) {
            MessageBoxCatcher catcher;
            // gone at the end of the round, a failed one too, so the next finds one window
            std::unique_ptr<MainWindow> window(silent_meter_window());
            QCOMPARE(window->channel_state->text(), QStringLiteral("Канал открыт"));
            // the states that run a handler hold this test in their local loop until
            // it ends: what follows is driven from the loop by timers
            if (state == "measure") {
                window->tabs->setCurrentIndex(1);
                press(window->tab1, "startread");
            } else if (state == "doser") {
                window->tabs->setCurrentIndex(doser_tab_position);
                press(window->tab5, "startread");
            } else if (state == "backup") {
                press(window.get(), "open_backup");
                auto* backup = window->findChild<BackupWindow*>();
                QVERIFY(backup);
                const QString path = folder.filePath(QStringLiteral("%1.json").arg(round));
                QTimer::singleShot(0, backup, [backup, path] {
                    run_guarded([backup, path] { backup->save_to(path); });
                });
            } else {
                window->tabs->setCurrentIndex(3);
                press(window->tabs->widget(3), "readall");
            }
            QElapsedTimer since_close;
            qint64 took = -1;
            QTimer driver;
            connect(&driver, &QTimer::timeout, this, [&] {
                if (!since_close.isValid() && !link->meter.log().empty()) {
                    QTest::qSleep(round * 80);  // into the exchange on the wire
                    QCOMPARE(xclose(tool, QCoreApplication::applicationPid(), false), 1);
                    since_close.start();
                } else if (since_close.isValid() && took < 0 && !window->isVisible()) {
                    took = since_close.elapsed();
                } else if (since_close.isValid() && took < 0 && since_close.elapsed() > 5000) {
                    cancel_sequence();  // an ignored close: end the round, not all 122 reads
                }
            });
            driver.start(5);
            QTRY_VERIFY_WITH_TIMEOUT(
                took >= 0 || (since_close.isValid() && since_close.elapsed() > 10000), 20000);
            driver.stop();
            QVERIFY2(took >= 0, "the window stayed");
            // the program's end: the window's objects go, the workers joined already
            QElapsedTimer teardown;
            teardown.start();
            window.reset();
            took += teardown.elapsed();
            QTest::qWait(300);  // a box after the close would come up here
            QCOMPARE(catcher.seen, QStringList());
            qDebug("%s, round %d: ended %lld ms after the close", qPrintable(state), round, took);
            QVERIFY2(took <= response_wait_ms + margin_ms,
                     qPrintable(QStringLiteral("%1 ms").arg(took)));
            link->meter.clear_faults();
            config::reset();
        }
    }
};

int main(int argc, char** argv) {
    if (start_xserver()) {
        qputenv("DISPLAY", display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int status;
    {
        QApplication app(argc, argv);
        TestWindowClose test;
        QTEST_SET_MAIN_SOURCE_PATH
        status = QTest::qExec(&test, argc, argv);
    }
    stop_xserver();
    return status;
}

#include "tst_window_close.moc"
