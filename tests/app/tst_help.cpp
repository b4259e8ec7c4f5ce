// The program explains itself: every write button and field of the pages names the
// registers it writes in its tooltip, every setting of the settings table among them;
// the strip's keys (Ctrl+O, F5) and Escape in the tool windows.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <set>

#include "app/main_window.h"
#include "link/sequence.h"
#include "meter/settings_table.h"
#include "support/fixture.h"
#include "tabs/add_params.h"
#include "tabs/main_params.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_window.h"
#include "tools/traffic_window.h"

namespace {

// The tooltip a user sees over `widget`: its own, else the nearest one around it.
QString tip_over(QWidget* widget, QWidget* page) {
    for (QWidget* w = widget; w && w != page->parentWidget(); w = w->parentWidget())
        if (!w->toolTip().isEmpty()) return w->toolTip();
    return {};
}

// Read buttons write nothing; the link-settings reset is a request of its own.
bool writes(const QAbstractButton* button) {
    const QString name = button->objectName();
    return !name.contains(QStringLiteral("read")) && name != QStringLiteral("resetsettings");
}

// The widgets of a page a user writes from: buttons that write, entry fields, lists and
// radio buttons (a check box that only shows a password is none).
QList<QWidget*> write_widgets(QWidget* page) {
    QList<QWidget*> found;
    for (auto* button : page->findChildren<QPushButton*>())
        if (writes(button)) found << button;
    for (auto* field : page->findChildren<QLineEdit*>())
        if (!field->isReadOnly() && !qobject_cast<QComboBox*>(field->parentWidget()))
            found << field;
    for (auto* list : page->findChildren<QComboBox*>()) found << list;
    for (auto* radio : page->findChildren<QRadioButton*>()) found << radio;
    return found;
}

}  // namespace

class TestHelp : public QObject {
    Q_OBJECT
    MainWindow* window = nullptr;

    // Tooltips of the page at `position` that do not name registers ("name: tip"), and
    // the registers every tooltip names.
    QStringList lacking(int position, std::set<int>& named) {
        QWidget* page = window->tabs->widget(position);
        static const QRegularExpression line(QStringLiteral("^(\\d{6})(, 0–[0-9.]+)?$"));
        QStringList wrong;
        for (QWidget* widget : write_widgets(page)) {
            const QString tip = tip_over(widget, page);
            bool ok = !tip.isEmpty();
            for (const QString& part : tip.split('\n')) {
                const auto match = line.match(part);
                if (match.hasMatch())
                    named.insert(match.captured(1).toInt());
                else
                    ok = false;
            }
            if (!ok) wrong << widget->objectName() + ": " + tip;
        }
        return wrong;
    }

private slots:
    void initTestCase() { load_link_library_for_tests(); }
    void init() {
        window = new MainWindow;
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanup() {
        window->close();
        delete window;
    }

    void pages_name_their_registers_data() {
        QTest::addColumn<int>("position");
        for (int position : {2, 3, 4, 5, 6, 7, 8})
            QTest::newRow(qPrintable(QStringLiteral("%1").arg(position))) << position;
    }
    // Every write button and field names its registers; every setting the table puts on
    // the page is named by one of them (the outputs' sub-tabs shown for each type).
    void pages_name_their_registers() {
        QFETCH(int, position);
        const QString title = window->tabs->tabText(position);
        window->tabs->setCurrentIndex(position);
        std::set<int> named;
        QStringList wrong = lacking(position, named);
        if (position == 2) {
            // each sub-tab of the outputs, built when shown, in every variant it has
            auto* outputs = find<QTabWidget>(window->tab2, "notebook_perifery");
            for (int shown = 0; shown < outputs->count(); ++shown) {
                outputs->setCurrentIndex(shown);
                wrong << lacking(position, named);
                for (const char* variant : {"type_uv1_%1", "type_uv2_%1", "connection_current_%1"})
                    for (int value : {1, 2, 3}) {
                        auto* radio = outputs->currentWidget()->findChild<QRadioButton*>(
                            QString::fromLatin1(variant).arg(value));
                        if (!radio) continue;
                        radio->click();
                        wrong << lacking(position, named);
                    }
            }
        }
        wrong.removeDuplicates();
        QVERIFY2(wrong.isEmpty(), qPrintable(title + ":\n" + wrong.join('\n')));
        QStringList unnamed;
        for (const Setting& setting : settings_table())
            if (setting.page == title && !named.count(setting.reference))
                unnamed << QString::number(setting.reference) + " " + setting.label;
        QVERIFY2(unnamed.isEmpty(), qPrintable(title + ":\n" + unnamed.join('\n')));
    }

    void tip_text_data() {
        QTest::addColumn<QList<int>>("references");
        QTest::addColumn<QString>("text");
        QTest::newRow("byte") << QList<int>{400147} << "400147, 0–255";
        QTest::newRow("word") << QList<int>{416385} << "416385, 0–65535";
        QTest::newRow("tenths of a per cent") << QList<int>{400135} << "400135, 0–25.5";
        QTest::newRow("float") << QList<int>{449467} << "449467";
        QTest::newRow("command") << QList<int>{400144} << "400144";
        QTest::newRow("two") << QList<int>{416414, 416415} << "416414, 0–65535\n416415, 0–65535";
    }
    void tip_text() {
        QFETCH(QList<int>, references);
        QFETCH(QString, text);
        QCOMPARE(register_tip_text({references.begin(), references.end()}), text);
    }

    // Ctrl+O is "Соединение"/"Закрыть", F5 the open page's "Прочитать всё".
    void strip_keys() {
        MessageBoxCatcher boxes;  // no meter: the connection and the reading fail aloud
        QSignalSpy link(window->connect_button, &QAbstractButton::clicked);
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(link.size(), 1);
        QVERIFY(window->connect_button->toolTip().contains(QStringLiteral("Ctrl+O")));

        window->tabs->setCurrentIndex(3);  // "Доп. настройки"
        auto* readall = window->tab3->findChild<QPushButton*>(QStringLiteral("readall"));
        QSignalSpy read(readall, &QAbstractButton::clicked);
        QTest::keyClick(window, Qt::Key_F5);
        QCOMPARE(read.size(), 1);
        QVERIFY(readall->toolTip().contains(QStringLiteral("F5")));
        window->tabs->setCurrentIndex(0);  // the connection tab has none: F5 does nothing
        QTest::keyClick(window, Qt::Key_F5);
        QCOMPARE(read.size(), 1);
    }

    // Escape is "Отмена" of a read under way, in the main window and in a tool window (which
    // then stays open): the sequence ends at its wait, long before its reads would.
    void escape_cancels_a_sequence() {
        MeterLink link;
        QVERIFY(link.open(900));
        link.meter.set_fault({sim::FaultKind::silence});
        MessageBoxCatcher boxes;
        window->tabs->setCurrentIndex(3);
        QTimer::singleShot(500, window, [this] { QTest::keyClick(window, Qt::Key_Escape); });
        QElapsedTimer took;
        took.start();
        press(window->tab3, "readall");  // 14 reads of 0.9 s each, unanswered
        QTRY_VERIFY_WITH_TIMEOUT(!sequence_running(), 3000);
        QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));

        press(window, "open_backup");
        BackupWindow* backup = window->backup_window;
        QVERIFY(QTest::qWaitForWindowActive(backup));
        backup->ask = [](const QString&, const QString&) { return true; };
        QTemporaryDir dir;
        QTimer::singleShot(500, backup, [backup] { QTest::keyClick(backup, Qt::Key_Escape); });
        took.restart();
        QVERIFY(!backup->save_to(dir.filePath("settings.json")));
        QVERIFY2(took.elapsed() < 4000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(backup->isVisible());
        QVERIFY(!QFile::exists(dir.filePath("settings.json")));
    }

    // Escape closes a tool window.
    void escape_closes_a_tool_window() {
        press(window, "open_traffic");
        QWidget* tool = window->traffic_window;
        QVERIFY(QTest::qWaitForWindowActive(tool));
        QTest::keyClick(tool, Qt::Key_Escape);
        QTRY_VERIFY(!tool->isVisible());
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
