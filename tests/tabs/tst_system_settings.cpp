// The meter's communication settings tab against a simulated meter: reading the four
// settings, failed reads, writes, and the error message for a value that is refused.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "support/fixture.h"
#include "tabs/system_settings.h"

namespace {

// The four one-register reads a press of "readparameters" sends, in this order; the data rows tie
// them to the address, rate, pause and delay fields in turn.
const QStringList read_traffic = {"R 400001 1", "R 400003 1", "R 416385 1", "R 400002 1"};
// Title and text of the box a refused write shows, joined by '|' in the form the catcher's list
// holds them.
const QString refused = QStringLiteral("Ошибка|Ошибка записи данных");

}  // namespace

class TestSystemSettings : public QObject, TabOnLink<Tab9> {
    Q_OBJECT

    QString state() {
        // Joining the four fields with '|' lets one comparison check them all; the defaults give
        // "1|19200|0|50".
        return QStringList{find<QLineEdit>(tab, "adress_settings")->text(),
                           find<QComboBox>(tab, "rate_settings_list")->currentText(),
                           find<QLineEdit>(tab, "pause")->text(),
                           find<QLineEdit>(tab, "delay")->text()}
            .join('|');
    }

private slots:
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }
    // Each test gets a new tab; the address register is reset to 1 because some tests write it.
    void init() {
        QVERIFY(fresh_tab());
        meter().set_word(400001, 1);
    }
    void cleanup() { drop_tab(); }

    void builds_with_defaults_and_sends_nothing() {
        QCOMPARE(state(), QStringLiteral("1|19200|0|50"));
        // An empty log shows that building the tab reads nothing from the meter.
        QVERIFY(meter().log().empty());
        QCOMPARE(find<QComboBox>(tab, "rate_settings_list")->accessibleName(),
                 QStringLiteral("Скорость, бод"));
    }

    // A register set to `value` (-1: its read fails) over address 1, rate index 7,
    // pause 25 and delay 60.
    void readparameters_data() {
        QTest::addColumn<int>("reference");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        // Reference 0 makes the test skip set_or_fail, so every register keeps its base word.
        QTest::newRow("every read answered") << 0 << 0 << "1|115200|25|60";
        QTest::newRow("address fails") << 400001 << -1 << "error|115200|25|60";
        // A failed rate read leaves the list on its earlier entry, 19200, rather than showing
        // "error".
        QTest::newRow("rate fails, list kept") << 400003 << -1 << "1|19200|25|60";
        QTest::newRow("rate 0") << 400003 << 0 << "1|1200|25|60";
        // With 7 giving 115200 and 0 giving 1200, the word is the list index; 8 lies past the list
        // and leaves it unchanged.
        QTest::newRow("rate 8 leaves the list") << 400003 << 8 << "1|19200|25|60";
        QTest::newRow("pause fails") << 416385 << -1 << "1|115200|error|60";
        QTest::newRow("delay fails") << 400002 << -1 << "1|115200|25|error";
    }
    void readparameters() {
        QFETCH(int, reference);
        QFETCH(int, value);
        QFETCH(QString, shown);
        // The base words are set before the row's override, so set_or_fail can then replace one of
        // them.
        meter().set_word(400003, 7);
        meter().set_word(416385, 25);
        meter().set_word(400002, 60);
        if (reference) set_or_fail(meter(), reference, value);
        press(tab, "readparameters");
        // The same four reads go out even when one fails: a failed read does not stop the later
        // ones.
        QCOMPARE(take_traffic(meter()), read_traffic);
        QCOMPARE(state(), shown);
    }

    // setup: "field=text" or "rate_settings_list=entry"; message: the box shown, if any.
    void writes_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("traffic");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("address") << "adress_settings=17"
                                 << "writeadress" << QStringList{"W 400001 17"} << QStringList{};
        QTest::newRow("address with a decimal point")
            << "adress_settings=1.5"
            << "writeadress" << QStringList{} << QStringList{refused};
        QTest::newRow("address empty") << "adress_settings="
                                       << "writeadress" << QStringList{} << QStringList{refused};
        QTest::newRow("rate 115200") << "rate_settings_list=115200"
                                     << "writerate" << QStringList{"W 400003 7"} << QStringList{};
        QTest::newRow("rate 1200") << "rate_settings_list=1200"
                                   << "writerate" << QStringList{"W 400003 0"} << QStringList{};
        QTest::newRow("pause") << "pause=10"
                               << "writepause" << QStringList{"W 416385 10"} << QStringList{};
        QTest::newRow("pause 300 out of range")
            << "pause=300"
            << "writepause" << QStringList{} << QStringList{refused};
        QTest::newRow("delay") << "delay=255"
                               << "writedelay" << QStringList{"W 400002 255"} << QStringList{};
        QTest::newRow("delay negative") << "delay=-1"
                                        << "writedelay" << QStringList{} << QStringList{refused};
    }
    void writes() {
        QFETCH(QString, setup);
        QFETCH(QString, button);
        QFETCH(QStringList, traffic);
        QFETCH(QStringList, messages);
        // "adress_settings=17" splits into the name and "17"; section(1) keeps everything after
        // the first '=', so "adress_settings=" gives an empty value.
        const QString name = setup.section('=', 0, 0), value = setup.section('=', 1);
        // A list is set by its text, and its index is what is written: "1200" is index 0 and gives
        // "W 400003 0".
        if (auto* list = tab->findChild<QComboBox*>(name))
            list->setCurrentIndex(list->findText(value));
        else
            type_into(tab, name, value);
        // Taken before the press, so the last comparison shows that the write leaves every field
        // as typed.
        const QString shown = state();
        // The catcher must exist before the press to record a box shown during it.
        MessageBoxCatcher catcher;
        press(tab, button);
        QCOMPARE(catcher.seen, messages);
        QCOMPARE(take_traffic(meter()), traffic);
        QCOMPARE(state(), shown);  // nothing is read back
    }

    // A write the meter refuses is not reported.
    void failed_write_is_silent() {
        // The fault covers only the delay register; the field still holds its default 50, which is
        // what gets sent.
        meter().set_fault({sim::FaultKind::exception, 400002, 400002});
        MessageBoxCatcher catcher;
        press(tab, "writedelay");
        QCOMPARE(take_traffic(meter()), QStringList{"W 400002 50"});
        QCOMPARE(catcher.seen, QStringList{});
    }

    // The link keeps the address it was opened with: the meter still answers at 1.
    void new_address_leaves_the_link() {
        type_into(tab, "adress_settings", "17");
        press(tab, "writeadress");
        press(tab, "readparameters");
        // Every request in the log, including the reads made after the new address was written,
        // still goes to slave 1.
        for (const auto& request : meter().log()) QCOMPARE(request.slave, uint8_t(1));
        QCOMPARE(take_traffic(meter()), QStringList{"W 400001 17"} + read_traffic);
        QCOMPARE(find<QLineEdit>(tab, "adress_settings")->text(), QStringLiteral("17"));
        // The meter now holds 17, yet it answered at 1 throughout.
        QCOMPARE(meter().word(400001), 17);
    }
};

// The moc include is needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(TestSystemSettings)
#include "tst_system_settings.moc"
