// The indicator tab against a simulated meter: read-all on the wire and in the
// widgets, values with no button, failed reads, single and all writes, fields that
// do not convert, and the keypad-blocking hint driven by its watcher.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "app/main_window.h"
#include "support/fixture.h"
#include "tabs/indicator.h"
#include "tabs/widgets.h"

namespace {

// Hint the tab shows while the keyboard-blocking list stands at "Запрещена"; it is empty once the
// list reads "Разрешена", which is why all_read ends with an empty last field.
const QString manual_only = QStringLiteral("(доступна только ручная блокировка)");

// Exact requests of one read-all, in the order the tab must issue them: register 449399 is read as
// two words, every other register as one. readall compares this list on every row, including rows
// where one read fails, so a failed read must not stop the reads after it.
const QStringList readall_traffic = {"R 400139 1", "R 400140 1", "R 400141 1",
                                     "R 400191 1", "R 400193 1", "R 400142 1",
                                     "R 400143 1", "R 449399 2", "R 400189 1"};

// Radio groups show "value(visible text of the marked button)", "none" when no
// button is marked.
const QString defaults =
    "0(л/мин (кг/мин))|0(м3 (тонны))|0(КОм)|100|Низкий|0(Q)|0(Q)|0.0|Запрещена|" + manual_only;
const QString before =
    "1(м3/ч (т/ч))|1(л (кг))|1(Ом)|100|Высокий|12(M+)|7(ошибка)|0.0|Запрещена|" + manual_only;
// What read-all must show for meter_values(): 200.25 appears as 200.2, and blocking 1 selects
// "Разрешена" and empties the hint, leaving the last field blank.
const QString all_read =
    "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|110|Низкий|10(Qm)|15(Qср. польз.)|200.2|Разрешена|";

// One-register write request as the simulated meter logs it; for example w(400142, 13) gives "W
// 400142 13".
QString w(int reference, int value) { return QStringLiteral("W %1 %2").arg(reference).arg(value); }

}  // namespace

// The link is started once for the whole run in initTestCase and stopped in cleanupTestCase, while
// init and cleanup give each test function a freshly built Tab4.
class TestIndicator : public QObject, TabOnLink<Tab4> {
    Q_OBJECT

    QString state() {
        // Shows a radio group as "value(text)": value() is the group's number and radio_text the
        // visible text of the marked button, so a number with no button still appears, as in
        // "5(none)".
        auto radio = [&](const char* name) {
            auto* choice = find<RadioChoice>(tab, name);
            return QStringLiteral("%1(%2)").arg(choice->value()).arg(radio_text(tab, name));
        };
        // Combo boxes are compared by visible entry text and line edits by their raw text, so
        // formatting such as "200.2" is checked exactly.
        auto list = [&](const char* name) { return find<QComboBox>(tab, name)->currentText(); };
        auto text = [&](const char* name) { return find<QLineEdit>(tab, name)->text(); };
        // Ten fields joined by '|' in a fixed order: three unit groups, contrast, contrast range,
        // both display lines, 100 % flow, blocking and its hint. The defaults, before and all_read
        // strings follow this same order.
        return QStringList{
            radio("enabled_Flow_units"),    radio("enabled_Volume_units"),
            radio("enabled_Resist_units"),  text("contrast_indicator"),
            list("contrast_range_list"),    radio("enabled_first_string"),
            radio("enabled_second_string"), text("Q100"),
            list("block_keyboard_list"),    find<QLabel>(tab, "block_keyboard_hint")->text()}
            .join('|');
    }

    // Loads the meter with one value per register that read-all reads. Each value differs from the
    // tab's defaults and from `before`, so every field must visibly change.
    void meter_values() {
        meter().set_word(400139, 0);
        meter().set_word(400140, 2);
        meter().set_word(400141, 0);
        meter().set_word(400191, 110);
        meter().set_word(400193, 0);
        meter().set_word(400142, 10);
        meter().set_word(400143, 15);
        meter().set_float(449399, 200.25f);  // a tie: one decimal rounds it to even
        meter().set_word(400189, 1);
    }

private slots:
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }
    void init() { QVERIFY(fresh_tab()); }
    void cleanup() { drop_tab(); }

    // A freshly built tab must match `defaults` and must not have put a single request on the
    // link.
    void builds_with_defaults_and_sends_nothing() {
        QCOMPARE(state(), defaults);
        QVERIFY(meter().log().empty());
        // the first line has buttons for 0-3 and 10-13 only
        for (int code = 0; code <= 15; ++code) {
            const bool first = code <= 3 || (code >= 10 && code <= 13);
            // findChild returns null for a missing button, so the absence of codes 4-9, 14 and 15
            // on the first line can be compared directly.
            QCOMPARE(tab->findChild<QRadioButton*>(
                         QStringLiteral("enabled_first_string_%1").arg(code)) != nullptr,
                     first);
            // The second line has a button for every code from 0 to 15.
            QVERIFY(find<QRadioButton>(tab, QStringLiteral("enabled_second_string_%1").arg(code)));
        }
        // Code 15 on the second line is the button the readall and writes rows identify by this
        // visible text.
        QCOMPARE(find<QRadioButton>(tab, "enabled_second_string_15")->text(),
                 QStringLiteral("Qср. польз."));
    }

    // A register set to `value` (-1: its read fails) over the meter values above.
    void readall_data() {
        // A reference of 0 changes no register. A value of -1 makes that register's read fail
        // through set_or_fail, and any other value replaces what meter_values() stored.
        QTest::addColumn<int>("reference");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        // Baseline row: every field moves from `before` to all_read.
        QTest::newRow("every read answered") << 0 << 0 << all_read;
        // A failed read keeps the earlier selection 1 while every later read still applies.
        QTest::newRow("flow units fail")
            << 400139 << -1
            << "1(м3/ч (т/ч))|2(дл (дк))|0(КОм)|110|Низкий|10(Qm)|15(Qср. польз.)|200.2|Разрешена|";
        // 3 matches none of the buttons 0-2, so the group keeps its earlier 1 instead of showing
        // "3(none)".
        QTest::newRow("volume units 3 has no button")
            << 400140 << 3
            << "0(л/мин (кг/мин))|1(л (кг))|0(КОм)|110|Низкий|10(Qm)|15(Qср. "
               "польз.)|200.2|Разрешена|";
        // A failed contrast read writes "error" into the field rather than keeping 100.
        QTest::newRow("contrast fails")
            << 400191 << -1
            << "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|error|Низкий|10(Qm)|15(Qср. "
               "польз.)|200.2|Разрешена|";
        // 2 is not an entry of the list, so the list keeps "Высокий", which was chosen before the
        // read.
        QTest::newRow("contrast range 2 leaves the list")
            << 400193 << 2
            << "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|110|Высокий|10(Qm)|15(Qср. "
               "польз.)|200.2|Разрешена|";
        // Codes with no first-line button, such as 5 and 14, are still accepted: the group takes
        // the number and leaves every button unmarked.
        QTest::newRow("first line 5 marks no button")
            << 400142 << 5
            << "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|110|Низкий|5(none)|15(Qср. "
               "польз.)|200.2|Разрешена|";
        QTest::newRow("first line 14 marks no button")
            << 400142 << 14
            << "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|110|Низкий|14(none)|15(Qср. "
               "польз.)|200.2|Разрешена|";
        // 15 is treated like a failed read and keeps 12(M+). Together with the 14 row, this puts
        // the last accepted first-line code at 14.
        QTest::newRow("first line 15 leaves the selection")
            << 400142 << 15
            << "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|110|Низкий|12(M+)|15(Qср. "
               "польз.)|200.2|Разрешена|";
        QTest::newRow("first line fails")
            << 400142 << -1
            << "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|110|Низкий|12(M+)|15(Qср. "
               "польз.)|200.2|Разрешена|";
        QTest::newRow("second line 19 marks no button")
            << 400143 << 19
            << "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|110|Низкий|10(Qm)|19(none)|200.2|Разрешена|";
        QTest::newRow("second line 20 leaves the selection")
            << 400143 << 20
            << "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|110|Низкий|10(Qm)|7(ошибка)|200.2|Разрешена|";
        // A failed float read shows "error" in the 100 % flow field.
        QTest::newRow("100 % flow fails")
            << 449399 << -1
            << "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|110|Низкий|10(Qm)|15(Qср. "
               "польз.)|error|Разрешена|";
        // 0 selects "Запрещена" and brings the hint back, so a read moves the hint as well as a
        // user's choice does.
        QTest::newRow("blocking off restores the hint")
            << 400189 << 0
            << "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|110|Низкий|10(Qm)|15(Qср. "
               "польз.)|200.2|Запрещена|" +
                   manual_only;
        // A failed blocking read and an out-of-list 2 both leave the list at "Запрещена" with its
        // hint.
        QTest::newRow("blocking fails, list and hint kept")
            << 400189 << -1
            << "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|110|Низкий|10(Qm)|15(Qср. "
               "польз.)|200.2|Запрещена|" +
                   manual_only;
        QTest::newRow("blocking 2, list and hint kept")
            << 400189 << 2
            << "0(л/мин (кг/мин))|2(дл (дк))|0(КОм)|110|Низкий|10(Qm)|15(Qср. "
               "польз.)|200.2|Запрещена|" +
                   manual_only;
    }
    void readall() {
        QFETCH(int, reference);
        QFETCH(int, value);
        QFETCH(QString, shown);
        // meter_values() runs before set_or_fail so that the row's value overrides the stored
        // value of just one register.
        meter_values();
        // Entries give a radio group and a button's visible text after ':', or a field or list and
        // its value after '='.
        set_widgets(tab, {"enabled_Flow_units:м3/ч (т/ч)", "enabled_Volume_units:л (кг)",
                          "enabled_Resist_units:Ом", "contrast_range_list=Высокий",
                          "enabled_first_string:M+", "enabled_second_string:ошибка"});
        // Checks the starting point first; otherwise a field the read left alone could pass by
        // already holding the expected value.
        QCOMPARE(state(), before);
        // Rows with reference 0 leave every register as meter_values() set it.
        if (reference) set_or_fail(meter(), reference, value);
        press(tab, "readall");
        // The same nine reads go out whichever register fails or holds an odd value.
        QCOMPARE(take_traffic(meter()), readall_traffic);
        QCOMPARE(state(), shown);
    }

    // Every radio button picked by its visible text, and the value that reaches the meter.
    void radio_text_to_wire_data() {
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        struct Group {
            const char* name;
            const char* button;
            int reference;
            QList<std::pair<int, QString>> buttons;
        };
        // Buttons that both display lines share: codes 0-3 and 10-13.
        const QList<std::pair<int, QString>> lines = {{0, "Q"},   {1, "Vsum"}, {2, "V-"},
                                                      {3, "V+"},  {10, "Qm"},  {11, "Msum"},
                                                      {12, "M+"}, {13, "M-"}};
        // The second line adds codes 4-9, 14 and 15 to the shared ones, 16 buttons in all.
        QList<std::pair<int, QString>> second_lines = lines;
        second_lines << std::pair<int, QString>{4, "Нет"}
                     << std::pair<int, QString>{5, "время наработки"}
                     << std::pair<int, QString>{6, "% расход"}
                     << std::pair<int, QString>{7, "ошибка"}
                     << std::pair<int, QString>{8, "R измеренное"}
                     << std::pair<int, QString>{9, "V набр. дозы"}
                     << std::pair<int, QString>{14, "M набр. дозы"}
                     << std::pair<int, QString>{15, "Qср. польз."};
        // Each group gives its widget name, the name of its write button and the register that
        // button writes.
        const Group groups[] = {
            {"enabled_Flow_units",
             "entryFlowunits",
             400139,
             {{0, "л/мин (кг/мин)"}, {1, "м3/ч (т/ч)"}}},
            {"enabled_Volume_units",
             "entryVolumeunits",
             400140,
             {{0, "м3 (тонны)"}, {1, "л (кг)"}, {2, "дл (дк)"}}},
            {"enabled_Resist_units", "entryResisteunits", 400141, {{0, "КОм"}, {1, "Ом"}}},
            {"enabled_first_string", "entryfirststring", 400142, lines},
            {"enabled_second_string", "entrysecondstring", 400143, second_lines},
        };
        // Rows are named by group and button text. That makes 2 + 3 + 2 + 8 + 16 = 31 distinct
        // rows.
        for (const Group& g : groups)
            for (const auto& [value, text] : g.buttons)
                QTest::newRow(qPrintable(QString(g.name) + " " + text))
                    << QString(g.name) + ":" + text << QString(g.button) << w(g.reference, value);
    }
    void radio_text_to_wire() {
        QFETCH(QString, pick);
        QFETCH(QString, button);
        QFETCH(QString, request);
        pick_radio_afresh(tab, pick);
        press(tab, button);
        // A group's write button sends exactly one write, for its own register, and reads nothing
        // back.
        QCOMPARE(take_traffic(meter()), QStringList{request});
    }

    // A display-line code with no button of its own is written back as read.
    void code_without_button_written_back_data() {
        QTest::addColumn<int>("reference");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("button");
        // Codes that read-all accepts without a button: 5 and 14 on the first line, 18 on the
        // second (below the 20 that readall shows refused).
        QTest::newRow("first line 5") << 400142 << 5 << "entryfirststring";
        QTest::newRow("first line 14") << 400142 << 14 << "entryfirststring";
        QTest::newRow("second line 18") << 400143 << 18 << "entrysecondstring";
    }
    void code_without_button_written_back() {
        QFETCH(int, reference);
        QFETCH(int, code);
        QFETCH(QString, button);
        // Only this register changes; the other registers keep whatever earlier tests left in the
        // meter.
        meter().set_word(reference, code);
        press(tab, "readall");
        // The log is cleared after the read so that only the write's request is compared.
        meter().clear_log();
        press(tab, button);
        // The code goes back as the same number, although no button shows it.
        QCOMPARE(take_traffic(meter()), QStringList{w(reference, code)});
    }

    // An empty traffic list means the tab refuses the value and nothing reaches the link.
    void writes_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("traffic");
        QTest::newRow("flow units m3/h") << QStringList{"enabled_Flow_units:м3/ч (т/ч)"}
                                         << "entryFlowunits" << QStringList{w(400139, 1)};
        QTest::newRow("volume units dl") << QStringList{"enabled_Volume_units:дл (дк)"}
                                         << "entryVolumeunits" << QStringList{w(400140, 2)};
        QTest::newRow("resistance units ohm") << QStringList{"enabled_Resist_units:Ом"}
                                              << "entryResisteunits" << QStringList{w(400141, 1)};
        QTest::newRow("contrast") << QStringList{"contrast_indicator=255"}
                                  << "entrycontrastindicator" << QStringList{w(400191, 255)};
        // 300 is refused while the previous row's 255 goes out unchanged.
        QTest::newRow("contrast out of range refused")
            << QStringList{"contrast_indicator=300"} << "entrycontrastindicator" << QStringList{};
        QTest::newRow("contrast not a whole number")
            << QStringList{"contrast_indicator=1.5"} << "entrycontrastindicator" << QStringList{};
        QTest::newRow("contrast range high") << QStringList{"contrast_range_list=Высокий"}
                                             << "entrycontrastrange" << QStringList{w(400193, 1)};
        QTest::newRow("first line M-") << QStringList{"enabled_first_string:M-"}
                                       << "entryfirststring" << QStringList{w(400142, 13)};
        QTest::newRow("second line user average")
            << QStringList{"enabled_second_string:Qср. польз."} << "entrysecondstring"
            << QStringList{w(400143, 15)};
        // The 100 % flow value is written as the two words float_words gives for it, in one
        // request to 449399.
        QTest::newRow("100 % flow") << QStringList{"Q100=150.5"} << "entryq100"
                                    << QStringList{"W 449399 " + float_words(150.5f)};
        QTest::newRow("100 % flow not a number")
            << QStringList{"Q100=abc"} << "entryq100" << QStringList{};
        QTest::newRow("blocking allowed") << QStringList{"block_keyboard_list=Разрешена"}
                                          << "entryblockkeyboard" << QStringList{w(400189, 1)};
        // Write-all with untouched defaults sends nine writes in the same register order as
        // read-all; 0.0 goes out as the words "0 0".
        QTest::newRow("write all, defaults")
            << QStringList{} << "writeall"
            << QStringList{w(400139, 0), w(400140, 0), w(400141, 0),   w(400191, 100), w(400193, 0),
                           w(400142, 0), w(400143, 0), "W 449399 0 0", w(400189, 0)};
        // -2.5 is 0xC0200000 as an IEEE single, so its words are 49184 (0xC020) and 0. "Msum" is
        // code 11 and "V набр. дозы" code 9.
        QTest::newRow("write all, chosen")
            << QStringList{"enabled_Flow_units:м3/ч (т/ч)",
                           "enabled_Volume_units:дл (дк)",
                           "enabled_Resist_units:Ом",
                           "contrast_indicator=42",
                           "contrast_range_list=Высокий",
                           "enabled_first_string:Msum",
                           "enabled_second_string:V набр. дозы",
                           "Q100=-2.5",
                           "block_keyboard_list=Разрешена"}
            << "writeall" << QStringList{w(400139, 1),  w(400140, 2),       w(400141, 1),
                                         w(400191, 42), w(400193, 1),       w(400142, 11),
                                         w(400143, 9),  "W 449399 49184 0", w(400189, 1)};
        // Write-all stops at the first field that does not convert. Contrast is the fourth write,
        // so only the three unit writes before it go out.
        QTest::newRow("write all, bad contrast: the units stand")
            << QStringList{"contrast_indicator=x"} << "writeall"
            << QStringList{w(400139, 0), w(400140, 0), w(400141, 0)};
        // An empty 100 % flow stops the run after seven writes, so blocking, which comes after it,
        // is never sent.
        QTest::newRow("write all, bad 100 % flow: blocking not written")
            << QStringList{"Q100="} << "writeall"
            << QStringList{w(400139, 0), w(400140, 0), w(400141, 0), w(400191, 100),
                           w(400193, 0), w(400142, 0), w(400143, 0)};
    }
    void writes() {
        QFETCH(QStringList, setup);
        QFETCH(QString, button);
        QFETCH(QStringList, traffic);
        set_widgets(tab, setup);
        // State is captured after setup, so the final compare shows that a write changes no
        // widget.
        const QString shown = state();
        press(tab, button);
        QCOMPARE(take_traffic(meter()), traffic);
        QCOMPARE(state(), shown);  // nothing is read back
    }

    // The hint follows every change of the list once the main window has attached
    // its watcher, before anything is written.
    void blocking_hint_follows_the_list() {
        // A whole window is built because only its own Tab4 has the watcher; the fixture's tab
        // would leave the hint unchanged.
        MainWindow window;
        Tab4* shown_tab = window.tab4;
        auto* list = find<QComboBox>(shown_tab, "block_keyboard_list");
        auto* hint = find<QLabel>(shown_tab, "block_keyboard_hint");
        QCOMPARE(hint->text(), manual_only);
        // The combo box needs focus for the key clicks to move its current entry.
        list->setFocus();
        // Down moves from the first entry "Запрещена" to "Разрешена".
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentText(), QStringLiteral("Разрешена"));
        QCOMPARE(hint->text(), QString());
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentText(), QStringLiteral("Запрещена"));
        QCOMPARE(hint->text(), manual_only);
        // Read-all with blocking 1 changes the list through code, not through the keyboard; the
        // watcher must clear the hint in this case too.
        meter().set_word(400189, 1);
        press(shown_tab, "readall");
        QCOMPARE(hint->text(), QString());
        // Neither the key presses nor the read may have produced a single "W " request.
        QVERIFY(!take_traffic(meter()).filter("W ").size());  // choosing writes nothing
    }
};

QTEST_MAIN(TestIndicator)
#include "tst_indicator.moc"
