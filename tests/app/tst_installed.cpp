// The installed tree (cmake --install with DESTDIR): its files are in place, and the
// program started from any working directory finds the link library beside itself,
// while one in the working directory still comes first.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestInstalled : public QObject {
    Q_OBJECT
    QTemporaryDir destdir;
    QString root;  // destdir + the prefix /usr

    QString installed(const QString& path) const { return root + "/" + path; }

    static QString file_text(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Starts the installed program in `working_dir`, the loader reporting each library
    // it loads on standard error.
    void start(QProcess& monitor, const QString& working_dir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LD_DEBUG", "files");
        monitor.setProcessEnvironment(env);
        monitor.setWorkingDirectory(working_dir);
        monitor.setReadChannel(QProcess::StandardError);
        monitor.start(installed("bin/kalmir-monitor"), {});
        QVERIFY(monitor.waitForStarted(20000));
    }

private slots:
    void initTestCase() {
        const QString build = qEnvironmentVariable("KALMIR_BUILD_DIR");
        const QString cmake = qEnvironmentVariable("CMAKE_COMMAND");
        QVERIFY2(!build.isEmpty() && !cmake.isEmpty(),
                 "KALMIR_BUILD_DIR and CMAKE_COMMAND name the build folder and cmake (CTest "
                 "sets them)");
        QVERIFY(destdir.isValid());
        root = destdir.path() + "/usr";
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DESTDIR", destdir.path());
        install.setProcessEnvironment(env);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(cmake, {"--install", build, "--prefix", "/usr"});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    }

    void files_in_place() {
        QVERIFY(QFileInfo(installed("bin/kalmir-monitor")).isExecutable());
        QVERIFY(QFileInfo(installed("bin/kalmir-cli")).isExecutable());
        QVERIFY(QFileInfo::exists(installed("lib/kalmir-monitor/c_files/main.so")));
        const QString icon = installed("share/icons/hicolor/scalable/apps/kalmir-monitor.svg");
        QVERIFY(file_text(icon).contains("<svg"));
        // the menu entry starts the installed program by name and shows that icon
        const QStringList entry =
            file_text(installed("share/applications/kalmir-monitor.desktop")).split('\n');
        QVERIFY(entry.contains("[Desktop Entry]"));
        QVERIFY(entry.contains("Type=Application"));
        QVERIFY(entry.contains("Exec=kalmir-monitor"));
        QVERIFY(entry.contains("Icon=kalmir-monitor"));
        // named in the menu in Russian on a Russian desktop, and by what it is elsewhere
        QVERIFY(entry.contains(QStringLiteral("Name[ru]=Монитор КАЛМИР КСИ")));
        QVERIFY(entry.contains(QStringLiteral("GenericName=Flow meter service tool")));
        // the manual page where man finds it, of this version
        QProcess gunzip;
        gunzip.start("gzip", {"-dc", installed("share/man/man1/kalmir-monitor.1.gz")});
        QVERIFY(gunzip.waitForFinished(10000));
        const QString page = QString::fromUtf8(gunzip.readAllStandardOutput());
        QVERIFY2(page.startsWith(".TH KALMIR-MONITOR 1 ") && page.contains(KALMIR_VERSION),
                 qPrintable(page.left(200)));
        gunzip.start("gzip", {"-dc", installed("share/man/man1/kalmir-cli.1.gz")});
        QVERIFY(gunzip.waitForFinished(10000));
        const QString cli_page = QString::fromUtf8(gunzip.readAllStandardOutput());
        QVERIFY2(cli_page.startsWith(".TH KALMIR-CLI 1 ") && cli_page.contains(KALMIR_VERSION),
                 qPrintable(cli_page.left(200)));
        const QString rule = file_text(installed("lib/udev/rules.d/99-kalmir-rs485.rules"));
        QVERIFY(rule.contains(R"(DRIVER=="ftdi_sio", ATTR{latency_timer}="1")"));
    }

    void starts_from_another_directory() {
        QTemporaryDir elsewhere;
        QProcess monitor;
        start(monitor, elsewhere.path());
        const QString library = QDir::cleanPath(installed("lib/kalmir-monitor/c_files/main.so"));
        QByteArray seen;
        while (!seen.contains(library.toUtf8()) && monitor.waitForReadyRead(60000))
            seen += monitor.readAllStandardError();
        QVERIFY2(seen.contains(library.toUtf8()), seen.right(2000).constData());
        // with its library loaded the program goes on to its window and stays up
        QVERIFY2(!monitor.waitForFinished(3000), monitor.readAllStandardError().right(2000));
        monitor.kill();
        monitor.waitForFinished(20000);
    }

    // The installed command line finds the same library from any folder: with it loaded,
    // a port that is not there is named as such (without it, the load's failure would be).
    void command_line_from_another_directory() {
        QTemporaryDir elsewhere;
        QProcess cli;
        cli.setWorkingDirectory(elsewhere.path());
        cli.start(installed("bin/kalmir-cli"), {"--port", "/dev/ttyUSB-none", "identify"});
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 2);
        const QString said = QString::fromUtf8(cli.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("нет порта /dev/ttyUSB-none")), qPrintable(said));
    }

    // A library in the working directory is the one taken, before the installed one:
    // here a broken one, so the program ends naming it.
    void working_directory_comes_first() {
        QTemporaryDir here;
        QVERIFY(QDir(here.path()).mkdir("c_files"));
        QFile decoy(here.path() + "/c_files/main.so");
        QVERIFY(decoy.open(QIODevice::WriteOnly));
        decoy.write("not a library\n");
        decoy.close();
        QProcess monitor;
        start(monitor, here.path());
        QVERIFY(monitor.waitForFinished(20000));
        QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(monitor.exitCode(), 1);
        const QStringList lines = QString::fromUtf8(monitor.readAllStandardError()).split('\n');
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith("cannot load link library ./c_files/main.so");
        }));
    }
};

QTEST_MAIN(TestInstalled)
#include "tst_installed.moc"
