// The main window: its tabs and strip, the link-state mirror between the two
// connect buttons, tab_num, and a start-up without the link library.
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/add_params.h"
#include "tabs/calibration.h"
#include "tabs/doser.h"
#include "tabs/indicator.h"
#include "tabs/ini.h"
#include "tabs/main_params.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tabs/system_settings.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_window.h"

class TestMainWindow : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    MainWindow* window = nullptr;

    void prepare_connection_fields() {
        window->tab8->com_port->setEditText(link->port());
        window->tab8->response_timeout->setText("0.2");
    }
    // Both buttons, the channel state and the device name, in one line.
    QString strip() const {
        return QStringList{window->connect_button->text(), window->tab8->button->text(),
                           window->channel_state->text(), window->device_name->text()}
            .join('|');
    }

private slots:
    void initTestCase() { link = new MeterLink; }
    void cleanupTestCase() { delete link; }
    void init() {
        link->close();
        load_link_library_for_tests();
        window = new MainWindow;
        window->show();
        prepare_connection_fields();
        link->meter.clear_log();
    }
    void cleanup() { delete window; }

    void start_state() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Монитор для расходомера КАЛМИР КСИ"));
        QCOMPARE(window->size(), QSize(1250, 880));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->tabs->size(), QSize(1210, 780));
        const QStringList texts = {"Параметры программы", "Измерения",     "Основные параметры",
                                   "Доп. настройки",      "Индикатор",     "Дозатор",
                                   "Калибровка",          "Инициализация", "Настройки связи"};
        QCOMPARE(window->tabs->count(), texts.size());
        for (int i = 0; i < texts.size(); ++i) QCOMPARE(window->tabs->tabText(i), texts[i]);
        const QList<QWidget*> pages = {window->tab8, window->tab1, window->tab2,
                                       window->tab3, window->tab4, window->tab5,
                                       window->tab6, window->tab7, window->tab9};
        for (int i = 0; i < pages.size(); ++i) QCOMPARE(window->tabs->widget(i), pages[i]);
        QCOMPARE(window->tabs->currentIndex(), 0);
        QCOMPARE(config::tab_num.load(), 0);
        QCOMPARE(strip(), QStringLiteral("Соединение|Соединение||"));
        QVERIFY(link->meter.log().empty());  // building the window sends nothing
    }

    void tab_num_is_the_display_position() {
        window->tabs->setCurrentIndex(5);
        QCOMPARE(config::tab_num.load(), 5);
        window->tabs->setCurrentIndex(8);
        QCOMPARE(config::tab_num.load(), 8);
        QTest::mouseClick(window->tabs->tabBar(), Qt::LeftButton, {},
                          window->tabs->tabBar()->tabRect(1).center());
        QCOMPARE(config::tab_num.load(), 1);
    }

    void connect_close_from_either_button() {
        const QString open = "Закрыть|Закрыть|Канал открыт|КАЛМИР КСИ Ду50 01";
        const QString closed = "Соединение|Соединение|Канал закрыт|";
        window->tab8->button->click();  // connect from the connection tab
        QCOMPARE(strip(), open);
        window->connect_button->click();  // close from the main window
        QCOMPARE(strip(), closed);
        QCOMPARE(window->tab8->answer_label->text(), QStringLiteral("Соединение\nзакрыто"));
        window->connect_button->click();  // connect from the main window
        QCOMPARE(strip(), open);
        window->tab8->button->click();  // close from the connection tab
        QCOMPARE(strip(), closed);
        window->connect_button->click();
        QCOMPARE(strip(), open);
        window->connect_button->click();
        QCOMPARE(strip(), closed);
        QCOMPARE(take_traffic(link->meter),
                 QStringList({"R 400001 1", "ID", "R 432777 2", "R 400001 1", "ID", "R 432777 2",
                              "R 400001 1", "ID", "R 432777 2"}));
    }

    void failed_attempt_changes_nothing_data() {
        QTest::addColumn<bool>("from_main");
        QTest::addColumn<bool>("validation");
        QTest::newRow("main, validation") << true << true;
        QTest::newRow("tab, validation") << false << true;
        QTest::newRow("main, no answer") << true << false;
        QTest::newRow("tab, no answer") << false << false;
    }
    void failed_attempt_changes_nothing() {
        QFETCH(bool, from_main);
        QFETCH(bool, validation);
        if (validation)
            window->tab8->device_address->setText("256");
        else
            link->meter.set_fault({sim::FaultKind::silence});
        (from_main ? static_cast<QPushButton*>(window->connect_button)
                   : static_cast<QPushButton*>(window->tab8->button))
            ->click();
        link->meter.clear_faults();
        QCOMPARE(strip(), QStringLiteral("Соединение|Соединение||"));
        QVERIFY(!window->tab8->answer_label->text().isEmpty());
    }

    void failed_attempt_keeps_an_open_strip() {
        window->connect_button->click();
        QCOMPARE(window->channel_state->text(), QStringLiteral("Канал открыт"));
        window->tab8->device_address->setText("x");
        QVERIFY(!window->tab8->submit());
        QCOMPARE(strip(), QStringLiteral("Закрыть|Закрыть|Канал открыт|КАЛМИР КСИ Ду50 01"));
    }

    // The user's "Закрыть" on the strip while "Измерения" polls, a read on the wire:
    // polling ends, its buttons are idle's, and no error box blames the close's reads.
    void strip_close_while_polling_shows_no_box_data() {
        QTest::addColumn<int>("kind");  // what the read on the wire gets: a sim::FaultKind
        QTest::newRow("answer on its way") << int(sim::FaultKind::late);
        QTest::newRow("no answer") << int(sim::FaultKind::silence);
    }
    void strip_close_while_polling_shows_no_box() {
        QFETCH(int, kind);
        MessageBoxCatcher catcher;
        window->connect_button->click();
        QCOMPARE(window->channel_state->text(), QStringLiteral("Канал открыт"));
        window->tabs->setCurrentIndex(1);
        link->meter.clear_log();
        // the 14th read of the cycle (the dose), answered within the 0.2 s wait or never
        link->meter.set_fault(
            {sim::FaultKind(kind), 332809, 332809, std::chrono::milliseconds(150), 2, 1});
        press(window->tab1, "startread");
        QVERIFY(link->meter.wait_for_requests(14, std::chrono::seconds(5)));
        window->connect_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->tab1->polling(), 5000);
        QTest::qWait(300);  // a box for the close's failed reads would be up by now
        link->meter.clear_faults();
        QCOMPARE(catcher.seen, QStringList());
        QVERIFY(find<QPushButton>(window->tab1, "startread")->isEnabled());
        QVERIFY(!find<QPushButton>(window->tab1, "stopread")->isEnabled());
        QCOMPARE(strip(), QStringLiteral("Соединение|Соединение|Канал закрыт|"));
    }

    // "Настройки прибора" opens one non-modal window of its own, and sends nothing.
    void settings_backup_window() {
        press(window, "open_backup");
        auto* backup = window->findChild<BackupWindow*>();
        QVERIFY(backup);
        QVERIFY(backup->isVisible() && backup->isWindow());
        QCOMPARE(backup->windowModality(), Qt::NonModal);
        QCOMPARE(backup->windowTitle(), QStringLiteral("Настройки прибора"));
        press(window, "open_backup");
        QCOMPARE(window->findChildren<BackupWindow*>().size(), 1);
        QVERIFY(link->meter.log().empty());
        QVERIFY(window->tabs->isEnabled());  // the main window stays usable beside it
    }

    // Without c_files/main.so in the working directory or beside the program, the
    // program ends before any window, with a reason.
    void start_without_link_library() {
        const QString program = qEnvironmentVariable("KALMIR_MONITOR");
        QVERIFY2(!program.isEmpty(), "KALMIR_MONITOR names the monitor program (CTest sets it)");
        QTemporaryDir empty;
        QTemporaryDir alone;  // a copy of the program with no library beside it
        const QString copy = alone.path() + "/kalmir-monitor";
        QVERIFY(QFile::copy(program, copy));
        QProcess monitor;
        monitor.setWorkingDirectory(empty.path());
        monitor.start(copy, {});
        QVERIFY(monitor.waitForFinished(20000));
        QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
        QVERIFY(monitor.exitCode() != 0);
        QString error = QString::fromUtf8(monitor.readAllStandardError()).trimmed();
        QVERIFY2(error.contains("c_files/main.so"), qPrintable(error));
        QVERIFY2(error.contains(alone.path() + "/c_files/main.so"), qPrintable(error));
        QCOMPARE(error.count('\n'), 0);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
