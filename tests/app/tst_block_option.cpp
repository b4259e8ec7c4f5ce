// "Групповое чтение" in the main window: a checkable entry of the "Ещё" menu beside the
// strip's four buttons, off in a run that never chose it, kept in the user's settings
// for the next window, and what the reads do with it on and off.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include "app/main_window.h"
#include "app/user_settings.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/indicator.h"

class TestBlockOption : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;

    static QAction* option(MainWindow& window) {
        return window.findChild<QAction*>(QStringLiteral("block_reads"));
    }
    static QVariant kept() {
        return QSettings(settings_organisation, settings_application)
            .value(QStringLiteral("link/block_reads"));
    }

private slots:
    void initTestCase() { link = new MeterLink; }
    void cleanupTestCase() { delete link; }
    void init() {
        // every test starts from a run that never chose
        QSettings(settings_organisation, settings_application).clear();
        config::block_reads = false;
    }

    // The strip keeps its four buttons; "Ещё" beside them holds the option, unticked.
    void strip_has_the_menu() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const char* buttons[][2] = {{"open_scan", "Поиск прибора"},
                                    {"open_traffic", "Монитор обмена"},
                                    {"open_chart", "График расхода"},
                                    {"open_backup", "Настройки прибора"}};
        int right_of = -1;
        for (const auto& [name, text] : buttons) {
            auto* button = find<QPushButton>(&window, name);
            QVERIFY(button);
            QCOMPARE(button->text(), QString::fromUtf8(text));
            QVERIFY(button->isVisible());
            QVERIFY(button->x() > right_of);
            right_of = button->x();
        }
        auto* more = find<QToolButton>(&window, "more_menu");
        QVERIFY(more);
        QCOMPARE(more->text(), QStringLiteral("Ещё"));
        QVERIFY(more->isVisible());
        QVERIFY(more->x() > right_of);
        QCOMPARE(more->popupMode(), QToolButton::InstantPopup);
        QVERIFY(more->menu());
        QAction* action = option(window);
        QVERIFY(action);
        QCOMPARE(more->menu()->actions().value(0), action);  // the first entry of the menu
        QCOMPARE(action->text(), QStringLiteral("Групповое чтение"));
        QVERIFY(action->isCheckable());
        QVERIFY(!action->isChecked());
        QVERIFY(!config::block_reads);
        QVERIFY(!kept().isValid());
    }

    // Ticked, it is on at once and in the next window of a new run; unticked likewise.
    void choice_is_kept() {
        {
            MainWindow window;
            QVERIFY(!option(window)->isChecked());
            option(window)->trigger();
            QVERIFY(option(window)->isChecked());
            QVERIFY(config::block_reads);
            QCOMPARE(kept(), QVariant(true));
        }
        config::reset();  // a new run starts with everything off
        QVERIFY(!config::block_reads);
        {
            MainWindow window;
            QVERIFY(option(window)->isChecked());
            QVERIFY(config::block_reads);
            option(window)->trigger();
            QVERIFY(!config::block_reads);
            QCOMPARE(kept(), QVariant(false));
        }
        config::block_reads = true;
        MainWindow window;
        QVERIFY(!option(window)->isChecked());
        QVERIFY(!config::block_reads);
        // the settings are the user's, in the folder the test program was given
        const QString file = QSettings(settings_organisation, settings_application).fileName();
        QVERIFY2(file.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/"), qPrintable(file));
    }

    // From the menu down to the wire: the indicator's "Прочитать всё" in nine reads, or in
    // three with the option on.
    void option_reaches_the_reads() {
        MainWindow window;
        QVERIFY(link->open());
        press(window.tab4, "readall");
        QCOMPARE(take_traffic(link->meter).size(), 9);
        option(window)->trigger();
        press(window.tab4, "readall");
        QCOMPARE(take_traffic(link->meter),
                 QStringList({"R 400139 5", "R 400189 5", "R 449399 2"}));
        option(window)->trigger();
        press(window.tab4, "readall");
        QCOMPARE(take_traffic(link->meter).size(), 9);
    }
};

QTEST_MAIN(TestBlockOption)
#include "tst_block_option.moc"
