// The monitor's command line and the facts it gives about itself: --help, --version
// (the version the connection tab shows), a refused argument, a start without a
// display (one line, status 1, no abort), and "Ещё" → "О программе".
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "app/main_window.h"
#include "support/fixture.h"
#include "tabs/program_params.h"

namespace {

// The defaults, status -1 and CrashExit, stay when the run times out, so a hung monitor fails the
// NormalExit check.
struct Finished {
    int status = -1;
    QProcess::ExitStatus how = QProcess::CrashExit;
    QString out;
    QString err;
};

// Runs the monitor program with `arguments`; `env` entries "NAME=value" set a variable,
// "NAME=" removes it.
Finished run_monitor(const QStringList& arguments, const QStringList& env = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : env) {
        // section(1) takes everything after the first '=', so a value that itself holds '=' is
        // kept whole; an empty value cannot be set, only removed.
        const QString name = entry.section('=', 0, 0);
        const QString value = entry.section('=', 1);
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    QProcess monitor;
    monitor.setProcessEnvironment(environment);
    // The program path comes from KALMIR_MONITOR, which initTestCase requires to be set.
    monitor.start(qEnvironmentVariable("KALMIR_MONITOR"), arguments);
    Finished done;
    // After 20 seconds the process is killed and waited for, so no monitor outlives the test, and
    // the defaults are returned.
    if (!monitor.waitForFinished(20000)) {
        monitor.kill();
        monitor.waitForFinished();
        return done;
    }
    done.status = monitor.exitCode();
    done.how = monitor.exitStatus();
    done.out = QString::fromUtf8(monitor.readAllStandardOutput());
    done.err = QString::fromUtf8(monitor.readAllStandardError());
    return done;
}

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("KALMIR_MONITOR"),
                 "KALMIR_MONITOR names the monitor program (CTest sets it)");
        // Test mode keeps the settings these tests make out of the user's own standard locations.
        QStandardPaths::setTestModeEnabled(true);
        load_link_library_for_tests();
    }

    // out_starts is matched as a prefix of standard output, and an empty one demands no output at
    // all; an empty err_has demands an empty standard error.
    void answers_and_exits_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out_starts");
        QTest::addColumn<QString>("err_has");
        const QString version = QStringLiteral("kalmir-monitor " KALMIR_VERSION "\n");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: kalmir-monitor"
                                << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "Usage: kalmir-monitor"
                            << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << version << "";
        // A refused argument exits with status 2, while help and version exit with 0.
        QTest::newRow("unknown") << QStringList{"--port=/dev/ttyUSB0"} << 2 << ""
                                 << "unknown argument '--port=/dev/ttyUSB0'";
        QTest::newRow("stray word") << QStringList{"ttyUSB0"} << 2 << ""
                                    << "unknown argument 'ttyUSB0'";
        // A valid --lang is taken, and the --version after it is still answered.
        QTest::newRow("--lang en taken")
            << QStringList{"--lang", "en", "--version"} << 0 << version << "";
        QTest::newRow("--lang ru taken")
            << QStringList{"--lang", "ru", "--version"} << 0 << version << "";
        QTest::newRow("--lang de") << QStringList{"--lang", "de"} << 2 << ""
                                   << "--lang takes ru or en";
        // --lang with no value is refused with the same message as a wrong value.
        QTest::newRow("--lang alone") << QStringList{"--lang"} << 2 << ""
                                      << "--lang takes ru or en";
    }
    void answers_and_exits() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out_starts);
        QFETCH(QString, err_has);
        const Finished done = run_monitor(arguments);
        QCOMPARE(done.how, QProcess::NormalExit);
        QCOMPARE(done.status, status);
        // a refusal writes nothing on standard output
        QVERIFY2(out_starts.isEmpty() ? done.out.isEmpty() : done.out.startsWith(out_starts),
                 qPrintable(done.out));
        if (err_has.isEmpty()) {
            QCOMPARE(done.err, QString());
        } else {
            QVERIFY2(done.err.contains(err_has), qPrintable(done.err));
            // A refusal is exactly one line on standard error.
            QCOMPARE(done.err.count('\n'), 1);
        }
    }

    // The help names every option it answers.
    void help_names_its_options() {
        const Finished done = run_monitor({"--help"});
        // KALMIR_EXTRA_PORTS is an environment variable, not an option, yet the help must mention
        // it too.
        for (const char* option : {"--help", "--version", "--lang", "KALMIR_EXTRA_PORTS"})
            QVERIFY2(done.out.contains(option), option);
    }

    // The connection tab shows the version --version prints.
    void tab_shows_the_same_version() {
        // The tab is built with no parent and never shown; only its labels' texts are read.
        Tab8 tab(nullptr);
        QStringList shown;
        for (auto* label : tab.findChildren<QLabel*>()) shown << label->text();
        QVERIFY2(shown.contains(QStringLiteral("Версия ПО: " KALMIR_VERSION)),
                 qPrintable(shown.join('|')));
    }

    // Where Qt would print two lines and abort: one line naming the way out, status 1.
    void without_display_data() {
        QTest::addColumn<QStringList>("env");
        // Each row clears the variables that would give a display: no platform chosen, xcb with no
        // DISPLAY, and wayland with DISPLAY set but no WAYLAND_DISPLAY.
        QTest::newRow("default platform")
            << QStringList{"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="};
        QTest::newRow("xcb") << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="};
        QTest::newRow("wayland") << QStringList{"QT_QPA_PLATFORM=wayland", "DISPLAY=:0",
                                                "WAYLAND_DISPLAY="};
    }
    void without_display() {
        QFETCH(QStringList, env);
        // The monitor is started with no arguments, so it goes straight to opening its window.
        const Finished done = run_monitor({}, env);
        QCOMPARE(done.how, QProcess::NormalExit);
        QCOMPARE(done.status, 1);
        // Exactly one line and status 1 with a normal exit, rather than a crash or abort.
        QCOMPARE(done.err.count('\n'), 1);
        QVERIFY2(done.err.contains("no display") && done.err.contains("ssh -X"),
                 qPrintable(done.err));
    }

    // "О программе": the version, the link library and the libraries' versions, and
    // where settings and saves are kept; Escape closes it.
    void about_box() {
        MainWindow window;
        window.show();
        window.about_action->trigger();
        // The box is found by its objectName among the window's children.
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("about"));
        QVERIFY(box);
        // QTRY polls, since the box may appear only after events are processed.
        QTRY_VERIFY(box->isVisible());
        const QString text = box->text();
        for (const QString& part :
             {QStringLiteral("Версия " KALMIR_VERSION), QStringLiteral("c_files/main.so"),
              QStringLiteral("libmodbus 3."), QStringLiteral("Qt ") + qVersion(),
              QStringLiteral("kalmir-monitor.conf"), QStringLiteral("КАЛМИР")})
            QVERIFY2(text.contains(part), qPrintable(part + " in:\n" + text));
        QTest::keyClick(box, Qt::Key_Escape);
        // After Escape the box must no longer be among the window's children, not merely hidden.
        QTRY_VERIFY(!window.findChild<QMessageBox*>(QStringLiteral("about")));
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_command_line.moc"
