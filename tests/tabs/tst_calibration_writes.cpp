// The calibration tab's writes against a simulated meter: every button as (widget
// state -> exact requests), radio buttons and list entries picked by their visible
// text, the exact scaling of typed boundaries and operating time, values refused
// before any traffic, and the zeroing of the volumes behind its yes/no question.
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "support/fixture.h"
#include "support/question_answer.h"
#include "tabs/calibration.h"
#include "tabs/widgets.h"

namespace {

// Builds the logged form of a float write: the register, then the words float_words gives for
// `value`.
QString w(int reference, float value) {
    return QStringLiteral("W %1 %2").arg(reference).arg(float_words(value));
}

// A 32-bit write as the meter sees it: high word, low word.
QString w32(int reference, long long value) {
    // Casting to uint32_t keeps the two's-complement bits, so negative values split too. For
    // example, -1 gives "W ref 65535 65535", and 2305018 gives high word 35 and low word 11258.
    const auto bits = static_cast<uint32_t>(value);
    return QStringLiteral("W %1 %2 %3").arg(reference).arg(bits >> 16).arg(bits & 0xFFFF);
}

// Builds the logged form of a single 16-bit word write.
QString w16(int reference, int value) {
    return QStringLiteral("W %1 %2").arg(reference).arg(value);
}

}  // namespace

// The link is started once for the class, and each test gets its own tab, so the widget choices of
// one write test never reach another.
class TestCalibrationWrites : public QObject, TabOnLink<Tab6> {
    Q_OBJECT

    // "name=value" sets a field or picks a list entry by its text; "@text" clicks the
    // radio button showing `text`.
    void pick(const QStringList& setup) {
        // Items without '@' are passed to set_widgets. For '@' items, every radio button on the
        // page is checked for exactly that text, and the test fails if none or more than one
        // matches, so a click never lands on the wrong group.
        for (const QString& item : setup) {
            if (!item.startsWith('@')) {
                set_widgets(tab, {item});
                continue;
            }
            QRadioButton* found = nullptr;
            for (auto* radio : tab->findChildren<QRadioButton*>()) {
                if (radio->text() != item.mid(1)) continue;
                QVERIFY2(!found, qPrintable("two radio buttons " + item));
                found = radio;
            }
            QVERIFY2(found, qPrintable("no radio button " + item));
            found->click();
        }
    }

    // Every field text, list entry and radio mark of the page.
    QStringList snapshot() {
        // Fields and lists appear with their object names, and radio buttons with their text and 1
        // or 0 for checked. The result lets check_press prove that a press changed nothing on the
        // page.
        QStringList shown;
        for (auto* field : tab->findChildren<QLineEdit*>())
            shown << field->objectName() + "=" + field->text();
        for (auto* list : tab->findChildren<QComboBox*>())
            shown << list->objectName() + "=" + list->currentText();
        for (auto* radio : tab->findChildren<QRadioButton*>())
            shown << radio->text() + (radio->isChecked() ? "=1" : "=0");
        return shown;
    }

    // Presses `button` with `setup` made and compares the requests; nothing is read back.
    void check_press(const QStringList& setup, const QString& button, const QStringList& traffic) {
        // The setup is made before the snapshot, so only changes caused by the press itself can
        // break the comparison.
        pick(setup);
        const QStringList before = snapshot();
        MessageBoxCatcher boxes;
        press(tab, button);
        QCOMPARE(take_traffic(meter()), traffic);
        QCOMPARE(snapshot(), before);
        QCOMPARE(boxes.seen, QStringList{});  // no write shows a message
    }

private slots:
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }
    void init() { QVERIFY(fresh_tab()); }
    void cleanup() { drop_tab(); }

    // setup: the widget choices before the press; traffic: what the meter then sees.
    void writes_data() {
        // Each row gives the widget choices, the button's object name, and the exact requests
        // expected. An empty traffic list means the value is refused before anything is sent.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("traffic");

        QTest::newRow("serial number")
            << QStringList{"serial_number_callibration=2305018"} << "entryserialnumbercallibration"
            << QStringList{w32(432777, 2305018)};
        // With no setup, the built text "10" is written.
        QTest::newRow("serial number default")
            << QStringList{} << "entryserialnumbercallibration" << QStringList{w32(432777, 10)};
        // The register is signed 32-bit, so -1 is accepted and goes out as two words of 65535.
        QTest::newRow("serial number -1 fits its signed register")
            << QStringList{"serial_number_callibration=-1"} << "entryserialnumbercallibration"
            << QStringList{w32(432777, -1)};
        // a signed register: what is written reads back as typed
        QTest::newRow("serial number 2147483647, the largest")
            << QStringList{"serial_number_callibration=2147483647"}
            << "entryserialnumbercallibration" << QStringList{w32(432777, 2147483647LL)};
        // Anything outside -2147483648 to 2147483647 is refused with no traffic, including values
        // that would fit an unsigned 32-bit register.
        QTest::newRow("serial number 2147483648 does not fit: refused")
            << QStringList{"serial_number_callibration=2147483648"}
            << "entryserialnumbercallibration" << QStringList{};
        QTest::newRow("serial number 3000000000 does not fit: refused")
            << QStringList{"serial_number_callibration=3000000000"}
            << "entryserialnumbercallibration" << QStringList{};
        QTest::newRow("serial number -2147483648, the smallest")
            << QStringList{"serial_number_callibration=-2147483648"}
            << "entryserialnumbercallibration" << QStringList{w32(432777, -2147483648LL)};
        QTest::newRow("serial number -2147483649 does not fit: refused")
            << QStringList{"serial_number_callibration=-2147483649"}
            << "entryserialnumbercallibration" << QStringList{};
        QTest::newRow("serial number 4294967295 does not fit: refused")
            << QStringList{"serial_number_callibration=4294967295"}
            << "entryserialnumbercallibration" << QStringList{};
        QTest::newRow("serial number 4294967296 does not fit: refused")
            << QStringList{"serial_number_callibration=4294967296"}
            << "entryserialnumbercallibration" << QStringList{};
        // Only whole numbers are accepted. A decimal point or an empty field sends nothing.
        QTest::newRow("serial number with a point refused")
            << QStringList{"serial_number_callibration=12.5"} << "entryserialnumbercallibration"
            << QStringList{};
        QTest::newRow("serial number empty refused")
            << QStringList{"serial_number_callibration="} << "entryserialnumbercallibration"
            << QStringList{};

        // Writing the diameter sends only its own register, never the six boundaries.
        QTest::newRow("diameter 1200, nothing else")
            << QStringList{"diameter_callibration_list=1200"} << "entrydiameter"
            << QStringList{w16(416407, 1200)};
        QTest::newRow("diameter 125") << QStringList{"diameter_callibration_list=125"}
                                      << "entrydiameter" << QStringList{w16(416407, 125)};
        QTest::newRow("diameter default 8")
            << QStringList{} << "entrydiameter" << QStringList{w16(416407, 8)};

        // With no setup, the built texts 1, 0, 1, 0 are written to the four small-range registers
        // in order.
        QTest::newRow("small range defaults")
            << QStringList{} << "entryk0"
            << QStringList{w(449363, 1), w(449365, 0), w(449367, 1), w(449369, 0)};
        QTest::newRow("medium range")
            << QStringList{"K1plusaverage=0.86", "P1plusaverage=-0.5", "K1minusaverage=1.0000001",
                           "P1minusaverage=1e-3"}
            << "entryk1"
            << QStringList{w(449371, 0.86f), w(449373, -0.5f), w(449375, 1.0000001f),
                           w(449377, 0.001f)};
        // Writes go field by field and stop at the first text that does not convert. K1+ is
        // already sent when P1+ fails, and nothing after it follows.
        QTest::newRow("medium range, P1+ no number: K1+ only")
            << QStringList{"K1plusaverage=0.9", "P1plusaverage=abc"} << "entryk1"
            << QStringList{w(449371, 0.9f)};
        QTest::newRow("large range") << QStringList{"K2plusbig=1.02", "P2plusbig=0.003",
                                                    "K2minusbig=0.98", "P2minusbig=-0.004"}
                                     << "entryk2"
                                     << QStringList{w(449379, 1.02f), w(449381, 0.003f),
                                                    w(449383, 0.98f), w(449385, -0.004f)};
        // K2- is the third field. 1e39 is beyond a float, so only the default K2+ (1) and P2+ (0)
        // are written.
        QTest::newRow("large range, K2- beyond a single: refused there")
            << QStringList{"K2minusbig=1e39"} << "entryk2"
            << QStringList{w(449379, 1), w(449381, 0)};
        // A comma is not accepted as a decimal mark, and since K0+ is the first field nothing is
        // sent.
        QTest::newRow("small range, comma in K0+: nothing")
            << QStringList{"KOplussmall=0,86"} << "entryk0" << QStringList{};

        // The list texts map to words: "Вкл." to 1 and "Выкл." to 0.
        QTest::newRow("automatic calibration on")
            << QStringList{"auto_callibration_list=Вкл."} << "entryautocallibration"
            << QStringList{w16(400174, 1)};
        QTest::newRow("automatic calibration off")
            << QStringList{"auto_callibration_list=Выкл."} << "entryautocallibration"
            << QStringList{w16(400174, 0)};
        QTest::newRow("filter constant 7") << QStringList{"const_filter_list=7"}
                                           << "entryconstfilter" << QStringList{w16(400167, 7)};
        QTest::newRow("filter constant 10") << QStringList{"const_filter_list=10"}
                                            << "entryconstfilter" << QStringList{w16(400167, 10)};
        // The standard reference goes out as a float. A number written with spaces does not
        // convert and sends nothing.
        QTest::newRow("standard reference")
            << QStringList{"reference_stage=5012345"} << "entryreferencestage"
            << QStringList{w(449401, 5012345.0f)};
        QTest::newRow("standard reference no number: nothing")
            << QStringList{"reference_stage=5 012 345"} << "entryreferencestage" << QStringList{};
        // Saving the standard reference sends one command word at once, unlike zeroing the
        // volumes, which asks first.
        QTest::newRow("save the standard reference, no question")
            << QStringList{} << "entrysavereferencestage" << QStringList{w16(400160, 1)};
        // "старт" is written as 1 and "..." as 0.
        QTest::newRow("secondary computer start")
            << QStringList{"init_vv_list=старт"} << "entryinitvv" << QStringList{w16(400090, 1)};
        QTest::newRow("secondary computer idle")
            << QStringList{"init_vv_list=..."} << "entryinitvv" << QStringList{w16(400090, 0)};
        QTest::newRow("reference parameters")
            << QStringList{"R1=62", "R2=61.5", "L1=120.25", "L2=118.5", "kus=0.987"}
            << "entryreferenceparamswrite"
            << QStringList{w(449511, 62), w(449513, 61.5f), w(449515, 120.25f), w(449517, 118.5f),
                           w(449519, 0.987f)};
        // L1 does not convert, so R1 and R2 are sent and L2 and kus are not.
        QTest::newRow("reference parameters, L1 no number: R1 and R2 only")
            << QStringList{"R1=62", "R2=61.5", "L1=x", "L2=118.5"} << "entryreferenceparamswrite"
            << QStringList{w(449511, 62), w(449513, 61.5f)};

        // With no button clicked, the group's built mark "0 мА" is written as 0. The other buttons
        // give 1, 2 and 3 in the order 4, 5 and 20 mA.
        QTest::newRow("calibration point 0 mA by default")
            << QStringList{} << "entrycallibrationcurrent" << QStringList{w16(400064, 0)};
        QTest::newRow("calibration point 4 mA")
            << QStringList{"@4 мА"} << "entrycallibrationcurrent" << QStringList{w16(400064, 1)};
        QTest::newRow("calibration point 5 mA")
            << QStringList{"@5 мА"} << "entrycallibrationcurrent" << QStringList{w16(400064, 2)};
        QTest::newRow("calibration point 20 mA")
            << QStringList{"@20 мА"} << "entrycallibrationcurrent" << QStringList{w16(400064, 3)};
        QTest::newRow("measured currents") << QStringList{"current0=0.0125", "current4=4.0031",
                                                          "current5=5.0027", "current20=19.9968"}
                                           << "entrymeasurecurrent"
                                           << QStringList{w(449199, 0.0125f), w(449203, 4.0031f),
                                                          w(449207, 5.0027f), w(449211, 19.9968f)};
        // The 5 mA text holds a comma, so the 0 mA and 4 mA values go out and the 5 mA and 20 mA
        // values do not.
        QTest::newRow("measured currents, 5 mA with a comma: two written")
            << QStringList{"current0=0.01", "current4=4", "current5=5,0", "current20=20"}
            << "entrymeasurecurrent" << QStringList{w(449199, 0.01f), w(449203, 4)};
        QTest::newRow("current-output calibration on")
            << QStringList{"callibration_current_exit_list=Вкл."} << "entrycallibrationcurrentexit"
            << QStringList{w16(400062, 1)};
        QTest::newRow("current-output calibration off")
            << QStringList{"callibration_current_exit_list=Выкл."} << "entrycallibrationcurrentexit"
            << QStringList{w16(400062, 0)};
        // One press sends the binding word first, then the test flow as a float. The binding
        // buttons "Нет", "Расход" and "Тест" give 0, 1 and 2.
        QTest::newRow("binding none, test flow default")
            << QStringList{} << "entrytestconsumption" << QStringList{w16(400056, 0), w(449431, 0)};
        QTest::newRow("binding flow")
            << QStringList{"@Расход", "test_consumption=7.5"} << "entrytestconsumption"
            << QStringList{w16(400056, 1), w(449431, 7.5f)};
        QTest::newRow("binding test")
            << QStringList{"@Тест", "test_consumption=12.5"} << "entrytestconsumption"
            << QStringList{w16(400056, 2), w(449431, 12.5f)};
        // A flow that does not convert stops after the binding word has been sent.
        QTest::newRow("binding test, flow no number: binding only")
            << QStringList{"@Тест", "test_consumption=abc"} << "entrytestconsumption"
            << QStringList{w16(400056, 2)};
    }
    void writes() {
        QFETCH(QStringList, setup);
        QFETCH(QString, button);
        QFETCH(QStringList, traffic);
        check_press(setup, button, traffic);
    }

    // Six typed boundaries -> register values; none is written unless all six convert
    // and fit. The first rows are texts a double scales one too low.
    void boundaries_data() {
        QTest::addColumn<QStringList>("typed");
        // Each expected word is the typed number times 100 with the fraction cut off. A valid row
        // writes to six consecutive registers starting at 416408.
        QTest::addColumn<QList<int>>("written");  // empty: nothing sent
        QTest::newRow("texts a double gets wrong")
            << QStringList{"0.29", "1.15", "0.57", "1.13", "2.01", "4.35"}
            << QList<int>{29, 115, 57, 113, 201, 435};
        QTest::newRow("more texts a double gets wrong")
            << QStringList{"8.7", "16.4", "0.58", "1.16", "2.3", "9.95"}
            << QList<int>{870, 1640, 58, 116, 230, 995};
        // Extra digits are dropped, not rounded: "0.299" gives 29 and "99.999" gives 9999.
        // "655.35" gives 65535, the largest word.
        QTest::newRow("truncated, not rounded")
            << QStringList{"0.299", "12.5", "0.001", "99.999", "100", "655.35"}
            << QList<int>{29, 1250, 0, 9999, 10000, 65535};
        // Blanks around the number are ignored, and a sign, an exponent or a leading point is
        // accepted: "1e1" gives 1000 and ".5" gives 50.
        QTest::newRow("blanks, sign, exponent, leading point")
            << QStringList{" 1.5 ", "1e1", "+2", "0", "0.0", ".5"}
            << QList<int>{150, 1000, 200, 0, 0, 50};
        QTest::newRow("defaults") << QStringList{"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}
                                  << QList<int>{0, 0, 0, 0, 0, 0};
        QTest::newRow("comma in the third: none")
            << QStringList{"1", "2", "3,5", "4", "5", "6"} << QList<int>{};
        QTest::newRow("empty sixth: none")
            << QStringList{"1", "2", "3", "4", "5", ""} << QList<int>{};
        // The whole set is refused when any text falls outside 0 to 655.35 or fails to convert,
        // even if earlier fields are valid.
        QTest::newRow("655.36 does not fit: none")
            << QStringList{"1", "2", "3", "4", "5", "655.36"} << QList<int>{};
        QTest::newRow("negative does not fit: none")
            << QStringList{"-0.01", "2", "3", "4", "5", "6"} << QList<int>{};
        QTest::newRow("letters in the first: none")
            << QStringList{"abc", "2", "3", "4", "5", "6"} << QList<int>{};
    }
    void boundaries() {
        QFETCH(QStringList, typed);
        QFETCH(QList<int>, written);
        QStringList setup, traffic;
        // Builds the setup for the six boundary fields, callibration_ranges1 to
        // callibration_ranges6. All six go out with the "entrydiametercallibration" button.
        for (int i = 0; i < 6; ++i)
            setup << QStringLiteral("callibration_ranges%1=").arg(i + 1) + typed[i];
        for (int i = 0; i < written.size(); ++i) traffic << w16(416408 + i, written[i]);
        check_press(setup, "entrydiametercallibration", traffic);
    }

    // Typed hours -> whole seconds (x 3600, truncated) on the wire.
    void operating_time_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("traffic");
        // The seconds come from the typed decimal text: 1.13 h is exactly 4068 s.
        QTest::newRow("1.13 h (a double gives 4067 s)") << "1.13" << QStringList{w32(432775, 4068)};
        QTest::newRow("2.01 h (a double gives 7235 s)") << "2.01" << QStringList{w32(432775, 7236)};
        QTest::newRow("1.5 h") << "1.5" << QStringList{w32(432775, 5400)};
        QTest::newRow("default 0.00") << "0.00" << QStringList{w32(432775, 0)};
        QTest::newRow("part of a second truncated") << "0.0002" << QStringList{w32(432775, 0)};
        // The "342.94" shown for 1234567 s goes back as 1234584 s, because the two decimals of
        // hours cannot hold the 17 s difference.
        QTest::newRow("342.94 h as shown for 1234567 s")
            << "342.94" << QStringList{w32(432775, 1234584)};
        // 3600000 s needs both words: high 54, low 61056.
        QTest::newRow("1000 h in both words") << "1000.00" << QStringList{w32(432775, 3600000)};
        QTest::newRow("exponent") << "1e3" << QStringList{w32(432775, 3600000)};
        // a signed register: 2147483647 s at most, 596523.2355 h
        QTest::newRow("596523.23 h, shown as the largest")
            << "596523.23" << QStringList{w32(432775, 2147483628LL)};
        QTest::newRow("596523.2355 h: 2147483647 s, the largest")
            << "596523.2355" << QStringList{w32(432775, 2147483647LL)};
        QTest::newRow("596523.2356 h: 2147483648 s, refused") << "596523.2356" << QStringList{};
        QTest::newRow("1193046.47 h, unsigned 32 bits: refused") << "1193046.47" << QStringList{};
        QTest::newRow("beyond 32 bits: refused") << "1193046.48" << QStringList{};
        QTest::newRow("1e30 h: refused") << "1e30" << QStringList{};
        // Negative hours are accepted down to -2147483648 s. -1 h goes out as -3600 s.
        QTest::newRow("negative fits the signed register")
            << "-1" << QStringList{w32(432775, -3600)};
        QTest::newRow("-596523.2358 h: -2147483648 s, the smallest")
            << "-596523.2358" << QStringList{w32(432775, -2147483648LL)};
        QTest::newRow("-596523.236 h: -2147483649 s, refused") << "-596523.236" << QStringList{};
        // A comma, an empty field, "nan" or trailing letters are all refused before any traffic.
        QTest::newRow("comma: refused") << "1,5" << QStringList{};
        QTest::newRow("empty: refused") << "" << QStringList{};
        QTest::newRow("nan: refused") << "nan" << QStringList{};
        QTest::newRow("letters: refused") << "1.5h" << QStringList{};
    }
    void operating_time() {
        QFETCH(QString, typed);
        QFETCH(QStringList, traffic);
        check_press({"time_work=" + typed}, "entrytimework", traffic);
    }

    // The zeroing asks first: only "Да" sends the command.
    void zeroing_asks_first_data() {
        // answer is the button text QuestionAnswer presses, or "" to close the box without an
        // answer. Only "Да" should lead to the zeroing command.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("traffic");
        QTest::newRow("yes") << "Да" << QStringList{w16(400159, 1)};
        QTest::newRow("no") << "Нет" << QStringList{};
        QTest::newRow("box closed") << "" << QStringList{};
    }
    void zeroing_asks_first() {
        QFETCH(QString, answer);
        QFETCH(QStringList, traffic);
        // Known volume parts make forward "1234.5678", reverse "12.2500", and total 1234.5678
        // minus 12.25, "1222.3178".
        meter().set_u32(332801, 1234);
        meter().set_float(332803, 0.5678f);
        meter().set_u32(332805, 12);
        meter().set_float(332807, 0.25f);
        press(tab, "readallcallibration");
        // Clears the read-all traffic, so only requests caused by the zeroing press are compared
        // later.
        take_traffic(meter());
        const QStringList before = snapshot();
        QVERIFY(before.contains("right_volume=1234.5678"));
        {
            // The answerer is scoped to this block, so it records this one question, its title and
            // text, and its buttons, and is gone before the next read-all.
            QuestionAnswer question(answer);
            press(tab, "entryresetvolumes");
            QCOMPARE(question.asked, QStringList{"Подтверждение|Обнулить объемы ?"});
            QCOMPARE(question.buttons, (QStringList{"Да", "Нет"}));
        }
        QCOMPARE(take_traffic(meter()), traffic);
        // Zeroing changes no field by itself, whatever the answer.
        QCOMPARE(snapshot(), before);  // the fields wait for the next read-all
        press(tab, "readallcallibration");
        // After a "Да", the next read-all is expected to show all three volumes as "0.0000".
        // Otherwise the earlier values come back.
        const bool zeroed = !traffic.isEmpty();
        QCOMPARE(find<QLineEdit>(tab, "right_volume")->text(),
                 zeroed ? QStringLiteral("0.0000") : QStringLiteral("1234.5678"));
        QCOMPARE(find<QLineEdit>(tab, "return_volume")->text(),
                 zeroed ? QStringLiteral("0.0000") : QStringLiteral("12.2500"));
        QCOMPARE(find<QLineEdit>(tab, "total_volume")->text(),
                 zeroed ? QStringLiteral("0.0000") : QStringLiteral("1222.3178"));
    }

    // The meter saves its current reference as the standard one: the next pass shows it.
    void saved_reference_shows_after_next_pass() {
        // The current reference and the standard reference start out different, so the first
        // read-all shows the standard one as "5000000".
        meter().set_float(349215, 5012345.0f);
        meter().set_float(449401, 5000000.0f);
        press(tab, "readallcallibration");
        QCOMPARE(find<QLineEdit>(tab, "reference_stage")->text(), QStringLiteral("5000000"));
        press(tab, "entrysavereferencestage");
        // The save press leaves the field as it was.
        QCOMPARE(find<QLineEdit>(tab, "reference_stage")->text(), QStringLiteral("5000000"));
        press(tab, "readallcallibration");
        // After the save, the next pass reads the former current reference, 5012345, as the
        // standard one.
        QCOMPARE(find<QLineEdit>(tab, "reference_stage")->text(), QStringLiteral("5012345"));
    }

    // What a read-all shows writes back unchanged.
    void read_values_write_back() {
        // 4000000.5f shows as "4000000" and is written back as 4000000.0f. 1234567 s shows as
        // "342.94" and is written back as 1234584 s. The boundaries and the diameter return
        // exactly as read.
        meter().set_float(449401, 4000000.5f);
        const int boundaries[6] = {200, 400, 1000, 1500, 3000, 3500};
        for (int i = 0; i < 6; ++i) meter().set_word(416408 + i, boundaries[i]);
        meter().set_u32(432775, 1234567);
        meter().set_word(416407, 50);
        press(tab, "readallcallibration");
        // Clears the read-all requests, so only the four writes are compared.
        take_traffic(meter());
        press(tab, "entryreferencestage");
        press(tab, "entrydiametercallibration");
        press(tab, "entrytimework");
        press(tab, "entrydiameter");
        // The writes appear in the order of the presses. The six boundaries come from one press,
        // between the standard reference and the operating time.
        QCOMPARE(take_traffic(meter()),
                 (QStringList{w(449401, 4000000.0f), w16(416408, 200), w16(416409, 400),
                              w16(416410, 1000), w16(416411, 1500), w16(416412, 3000),
                              w16(416413, 3500), w32(432775, 1234584), w16(416407, 50)}));
    }
};

// QTEST_MAIN supplies main() and runs every private slot of TestCalibrationWrites.
QTEST_MAIN(TestCalibrationWrites)
#include "tst_calibration_writes.moc"
