// The three tool buttons on the main strip: where they sit, the windows they open
// (their own, not modal, one each however often pressed), and the nine tabs and the
// window's size left as they were.
#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "support/fixture.h"
#include "tools/chart/chart_window.h"
#include "tools/scan/scan_window.h"
#include "tools/traffic_window.h"

class TestToolbox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { load_link_library_for_tests(); }

    void buttons_open_their_windows_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("scan") << "open_scan"
                              << "Поиск прибора"
                              << "Поиск прибора";
        QTest::newRow("traffic") << "open_traffic"
                                 << "Монитор обмена"
                                 << "Монитор обмена";
        QTest::newRow("chart") << "open_chart"
                               << "График расхода"
                               << "График расхода";
    }
    void buttons_open_their_windows() {
        QFETCH(QString, button);
        QFETCH(QString, text);
        QFETCH(QString, title);
        MainWindow window;
        window.show();
        auto* b = find<QPushButton>(&window, button);
        QVERIFY(b);
        QCOMPARE(b->text(), text);
        // right of the strip's own fields, on their row
        QVERIFY(b->geometry().left() > window.device_name->geometry().right());
        QVERIFY(b->geometry().bottom() < window.tabs->geometry().top());
        press(&window, button);
        QWidget* tool = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &window && w->isVisible() && w->windowTitle() == title) tool = w;
        QVERIFY2(tool, qPrintable("no window " + title));
        QVERIFY(!tool->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(window.isEnabled());
        press(&window, button);  // again: the same window
        int windows = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows += w->isVisible() && w->windowTitle() == title;
        QCOMPARE(windows, 1);
        QCOMPARE(window.size(), QSize(1250, 880));
        QCOMPARE(window.tabs->count(), 9);
        window.close();
        QVERIFY(!tool->isVisible());  // the tools close with the main window
    }

    void buttons_in_order() {
        MainWindow window;
        window.show();
        QList<QPushButton*> buttons;
        for (const char* name : {"open_scan", "open_traffic", "open_chart"})
            buttons << find<QPushButton>(&window, name);
        for (int i = 1; i < buttons.size(); ++i)
            QVERIFY(buttons[i]->geometry().left() > buttons[i - 1]->geometry().right());
    }
};

QTEST_MAIN(TestToolbox)
#include "tst_toolbox.moc"
