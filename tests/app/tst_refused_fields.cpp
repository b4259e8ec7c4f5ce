// A text a write refuses is marked on its field, over several pages: nothing goes on
// the wire, no message box, a red frame and a tooltip (and accessible description)
// that says why, until the text changes; a negative zero goes out as +0.
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "app/main_window.h"
#include "meter/change_log_texts.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/widgets.h"

namespace {

// Display positions of the pages in the tab bar.
constexpr int main_params_page = 2;
// Each position is used both to show a page and to fetch its widget in page(), so a field is found
// only when its page sits at the same index in the tab bar.
constexpr int add_params_page = 3;
constexpr int indicator_page = 4;
constexpr int doser_page = 5;
constexpr int calibration_page = 6;
constexpr int ini_page = 7;

// Rows that type "inf", "nan", "1,5", "abc" or "12a" expect this text, so a non-finite value, a
// decimal comma and trailing letters all count as no number at all rather than as out of range.
const QString not_a_number = QStringLiteral("Не число");
// The full signed 32-bit range; both serial number fields expect it, and 2147483648 is the first
// value past its top.
const QString signed_32_range = QStringLiteral("Вне диапазона: от -2147483648 до 2147483647");

}  // namespace

// One MeterLink serves the whole run; every test function gets a fresh MainWindow, so a mark left
// by one row cannot be seen by the next.
class TestRefusedFields : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    // Made in init and deleted in cleanup; null between test functions.
    MainWindow* window = nullptr;
    // Reaches the simulated meter through the link, so it is usable only after initTestCase has
    // made the link.
    sim::Meter& meter() { return link->meter; }

    // The page at `position`, its sub-tab `sub_tab` of the main parameters' notebook
    // shown first (-1: none).
    QWidget* page(int position, int sub_tab) {
        // The page is made current before its widget is taken, so fields are looked up on the page
        // the user would see.
        window->tabs->setCurrentIndex(position);
        QWidget* shown = window->tabs->widget(position);
        // The notebook is looked up on the shown page, so a sub_tab of 0 or more goes only with
        // main_params_page; the rows use 5 for the RTS delay and 2 for F1.
        if (sub_tab >= 0) find<QTabWidget>(shown, "notebook_perifery")->setCurrentIndex(sub_tab);
        return shown;
    }

private slots:
    // The meter behind the link lives through every test, so its faults and log carry over unless
    // init and the tests clear them.
    void initTestCase() { link = new MeterLink; }
    void cleanupTestCase() { delete link; }
    void init() {
        // Faults are cleared before the window is made, so a silent or refusing meter set up by
        // one row does not reach the next test's connect.
        meter().clear_faults();
        window = new MainWindow;
        window->show();
        // The link is opened after the window shows; a failed open fails the test before any field
        // is touched.
        QVERIFY(link->open());
        // With tab_num at 0 nothing reads in the background, so the only traffic checked below is
        // what a press sends.
        config::tab_num = 0;  // no worker polls on the pages below
    }
    void cleanup() {
        window->close();
        // Closed before it is deleted.
        delete window;
    }

    // position, sub_tab: where the field is; text: what is typed; button: the write;
    // why: the field's tooltip after the press.
    void refused_text_marks_its_field_data() {
        // The first two columns are the arguments to page().
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("sub_tab");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("why");
        QTest::newRow("density inf") << add_params_page << -1 << "density"
                                     << "inf"
                                     << "entrydensity" << not_a_number;
        QTest::newRow("density nan") << add_params_page << -1 << "density"
                                     << "nan"
                                     << "entrydensity" << not_a_number;
        // 1e39 parses as a double but lies past the largest single, so the range message names the
        // single's limits.
        QTest::newRow("density 1e39: beyond a single")
            << add_params_page << -1 << "density"
            << "1e39"
            << "entrydensity"
            << "Вне диапазона: от -3.402823e+38 до 3.402823e+38";
        // 1e400 overflows even a double, yet the expected text is the range message, not the one
        // for no number.
        QTest::newRow("density 1e400: beyond even a double")
            << add_params_page << -1 << "density"
            << "1e400"
            << "entrydensity"
            << "Вне диапазона: от -3.402823e+38 до 3.402823e+38";
        QTest::newRow("contrast 1,5") << indicator_page << -1 << "contrast_indicator"
                                      << "1,5"
                                      << "entrycontrastindicator" << not_a_number;
        QTest::newRow("contrast 256") << indicator_page << -1 << "contrast_indicator"
                                      << "256"
                                      << "entrycontrastindicator"
                                      << "Вне диапазона: от 0 до 255";
        QTest::newRow("contrast -1") << indicator_page << -1 << "contrast_indicator"
                                     << "-1"
                                     << "entrycontrastindicator"
                                     << "Вне диапазона: от 0 до 255";
        QTest::newRow("Q100 abc") << indicator_page << -1 << "Q100"
                                  << "abc"
                                  << "entryq100" << not_a_number;
        // The falling cut-off is written by the button named entryascending. In tenths, 25.5 is
        // 255, the largest byte; 25.6 would be 256.
        QTest::newRow("falling cut-off 25.6 %: in tenths beyond a byte")
            << main_params_page << -1 << "descending"
            << "25.6"
            << "entryascending"
            << "Вне диапазона: от 0.0 до 25.5";
        // Twenty nines overflow any integer the text could convert to, and still the expected
        // tooltip gives the field's range.
        QTest::newRow("RTS delay 99999999999999999999") << main_params_page << 5 << "rts"
                                                        << "99999999999999999999"
                                                        << "entryrts"
                                                        << "Вне диапазона: от 0 до 255";
        QTest::newRow("F1 inf") << main_params_page << 2 << "f1"
                                << "inf"
                                << "entryf12" << not_a_number;
        // In tenths, 6553.5 is 65535, the largest 16-bit value; 6553.6 would be 65536.
        QTest::newRow("F1 6553.6 Hz: in tenths beyond 16 bits")
            << main_params_page << 2 << "f1"
            << "6553.6"
            << "entryf12"
            << "Вне диапазона: от 0.0 до 6553.5";
        QTest::newRow("dose 1 abc") << doser_page << -1 << "dose1"
                                    << "abc"
                                    << "entrychooseddose1" << not_a_number;
        QTest::newRow("serial number 3000000000")
            << calibration_page << -1 << "serial_number_callibration"
            << "3000000000"
            << "entryserialnumbercallibration" << signed_32_range;
        // The range is symmetric about zero; 1193046.47 lies past its top, and 1e30 in the next
        // row lies far past it.
        QTest::newRow("operating time 1193046.47 h") << calibration_page << -1 << "time_work"
                                                     << "1193046.47"
                                                     << "entrytimework"
                                                     << "Вне диапазона: от -596523.23 до 596523.23";
        QTest::newRow("operating time 1e30 h") << calibration_page << -1 << "time_work"
                                               << "1e30"
                                               << "entrytimework"
                                               << "Вне диапазона: от -596523.23 до 596523.23";
        QTest::newRow("K0+ 1e39") << calibration_page << -1 << "KOplussmall"
                                  << "1e39"
                                  << "entryk0"
                                  << "Вне диапазона: от -3.402823e+38 до 3.402823e+38";
        // As with F1 but in hundredths: 655.35 is 65535, and 655.36 would be 65536.
        QTest::newRow("boundary 3 at 655.36 %") << calibration_page << -1 << "callibration_ranges3"
                                                << "655.36"
                                                << "entrydiametercallibration"
                                                << "Вне диапазона: от 0.00 до 655.35";
        QTest::newRow("initialization, serial number 2147483648")
            << ini_page << -1 << "serial"
            << "2147483648"
            << "entryinitialize" << signed_32_range;
        QTest::newRow("initialization, serial number 12a") << ini_page << -1 << "serial"
                                                           << "12a"
                                                           << "entryinitialize" << not_a_number;
    }
    // Types the text, presses the write and checks that the only result is the mark on the field;
    // then checks that only a user's edit removes that mark.
    void refused_text_marks_its_field() {
        QFETCH(int, position);
        QFETCH(int, sub_tab);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(QString, why);
        // Records any message box that shows while it lives; the test expects none at all.
        MessageBoxCatcher boxes;
        QWidget* shown = page(position, sub_tab);
        auto* entry = find<QLineEdit>(shown, field);
        QVERIFY(entry);
        // A fresh window starts unmarked, so the mark checked after the press comes from the
        // press.
        QVERIFY(!refusal_marked(entry));
        type_into(shown, field, text);
        // The log is cleared after typing and before the press, so only the press's requests are
        // compared.
        meter().clear_log();
        press(shown, button);
        // An empty list means the refused text sent no request, not even one for another register.
        QCOMPARE(take_traffic(meter()), QStringList{});
        QVERIFY(refusal_marked(entry));
        QCOMPARE(entry->toolTip(), why);
        QCOMPARE(entry->accessibleDescription(), why);
        QVERIFY2(entry->styleSheet().contains("border"), qPrintable(entry->styleSheet()));
        // The refused text stays in the field for the user to correct.
        QCOMPARE(entry->text(), text);
        QCOMPARE(boxes.seen, QStringList{});

        // the same text again leaves the mark; the user's edit takes it away
        entry->setText(text);
        QVERIFY(refusal_marked(entry));
        entry->setFocus();
        QTest::keyClick(entry, Qt::Key_End);
        // A keystroke by the user changes the text; after it the tooltip, the description and the
        // frame all return to empty.
        QTest::keyClick(entry, Qt::Key_Backspace);
        QVERIFY(!refusal_marked(entry));
        QCOMPARE(entry->toolTip(), QString());
        QCOMPARE(entry->accessibleDescription(), QString());
        QCOMPARE(entry->styleSheet(), QString());
    }

    // A read that fills the field with the meter's value takes the mark away: the
    // mark spoke of the refused text.
    void read_takes_the_mark_away() {
        // Refuses 256, then reads the meter, and checks that the read replaces both the text and
        // the mark.
        QWidget* shown = page(indicator_page, -1);
        auto* entry = find<QLineEdit>(shown, "contrast_indicator");
        type_into(shown, "contrast_indicator", "256");
        press(shown, "entrycontrastindicator");
        QVERIFY(refusal_marked(entry));
        // 400191 is the contrast register, the one the accepted write in
        // accepted_text_writes_unmarked goes to.
        meter().set_word(400191, 77);
        press(shown, "readall");
        QCOMPARE(entry->text(), QStringLiteral("77"));
        QVERIFY(!refusal_marked(entry));
        QCOMPARE(entry->toolTip(), QString());
    }

    // Of six boundaries, every one refused is marked and none is written.
    void every_refused_boundary_is_marked() {
        // Six boundaries are written by one button: "x" is not a number and "-0.01" lies below
        // 0.00, while the other four convert.
        QWidget* shown = page(calibration_page, -1);
        const QStringList typed = {"1", "x", "3", "-0.01", "5", "6"};
        for (int i = 0; i < typed.size(); ++i)
            type_into(shown, QStringLiteral("callibration_ranges%1").arg(i + 1), typed[i]);
        meter().clear_log();
        press(shown, "entrydiametercallibration");
        // Four valid boundaries are not sent either: one refused boundary holds back the whole
        // write.
        QCOMPARE(take_traffic(meter()), QStringList{});
        QStringList marks;
        for (int i = 0; i < typed.size(); ++i) {
            auto* entry =
                find<QLineEdit>(shown, QStringLiteral("callibration_ranges%1").arg(i + 1));
            // "-" stands for an unmarked field, so the list shows which fields are marked and the
            // tooltip of each.
            marks << (refusal_marked(entry) ? entry->toolTip() : QStringLiteral("-"));
        }
        QCOMPARE(marks,
                 QStringList({"-", "Не число", "-", "Вне диапазона: от 0.00 до 655.35", "-", "-"}));
    }

    // A field that converts writes and carries no mark, also after a refusal was edited away.
    void accepted_text_writes_unmarked() {
        QWidget* shown = page(indicator_page, -1);
        auto* entry = find<QLineEdit>(shown, "contrast_indicator");
        // 300 lies past 255 and is refused first, so the test starts from a marked field.
        type_into(shown, "contrast_indicator", "300");
        press(shown, "entrycontrastindicator");
        QVERIFY(refusal_marked(entry));
        entry->setFocus();
        entry->selectAll();
        // With the text selected, typing "30" replaces it; this counts as the user's edit, so the
        // mark goes before the second press.
        QTest::keyClicks(entry, "30");
        QVERIFY(!refusal_marked(entry));
        meter().clear_log();
        press(shown, "entrycontrastindicator");
        // Exactly one write of 30 to 400191, with no read before or after it.
        QCOMPARE(take_traffic(meter()), QStringList{"W 400191 30"});
        QVERIFY(!refusal_marked(entry));
    }

    // An exception answer is the meter's refusal: asked once, named in the change log and
    // marked on the field; an unanswered write is tried again and leaves no mark.
    void meter_refusal_marks_its_field_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("wire");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("outcome");
        // The same write goes out once for each try the press makes.
        const QString write = QStringLiteral("W 400191 30");
        QTest::newRow("exception 4") << int(sim::FaultKind::exception) << 4 << QStringList{write}
                                     << "Прибор отказал, исключение 4"
                                     << "не записано: прибор отказал, исключение 4";
        QTest::newRow("exception 3") << int(sim::FaultKind::exception) << 3 << QStringList{write}
                                     << "Прибор отказал, исключение 3"
                                     << "не записано: прибор отказал, исключение 3";
        // A silent meter is asked three times, once for each try, and the field stays unmarked,
        // since the meter may have taken the value.
        QTest::newRow("no answer")
            << int(sim::FaultKind::silence) << 0 << QStringList{write, write, write} << QString()
            << "не подтверждено: нет ответа";  // sent: the meter may hold it
    }
    void meter_refusal_marks_its_field() {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QStringList, wire);
        QFETCH(QString, mark);
        QFETCH(QString, outcome);
        MessageBoxCatcher boxes;
        // Three tries are set before the press, which uses them; the no-answer row's three writes
        // come from this count.
        config::number_of_retries = 3;
        QWidget* shown = page(indicator_page, -1);
        auto* entry = find<QLineEdit>(shown, "contrast_indicator");
        type_into(shown, "contrast_indicator", "30");
        sim::Fault fault{sim::FaultKind(kind)};
        fault.exception_code = uint8_t(code);
        // The fault is limited to write functions, so only the write meets the exception or the
        // silence.
        fault.function = sim::write_functions;
        meter().set_fault(fault);
        meter().clear_log();
        press(shown, "entrycontrastindicator");
        // Set back to one try right after the press, so later tests make only one request for each
        // exchange.
        config::number_of_retries = 1;
        QCOMPARE(take_traffic(meter()), wire);
        QCOMPARE(refusal_marked(entry), !mark.isEmpty());
        // unmarked, the field keeps its register's tooltip
        QCOMPARE(entry->toolTip(), mark.isEmpty() ? QStringLiteral("400191, 0–255") : mark);
        QCOMPARE(entry->accessibleDescription(), mark);
        QCOMPARE(entry->text(), QStringLiteral("30"));
        // The last entry names the contrast register, and its outcome text tells a refusal apart
        // from a write that was never confirmed.
        const auto entries = change_log::entries();
        QVERIFY(!entries.empty());
        QCOMPARE(entries.back().reference, 400191);
        QCOMPARE(change_texts(entries.back()).outcome, outcome);
        QCOMPARE(boxes.seen, QStringList{});
    }

    // "-0" is what a user types for zero: the meter gets +0, not a negative zero.
    void negative_zero_goes_out_as_zero_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("wire");
        // The write carries two words, each zero for +0; a negative zero would set a bit in one of
        // them.
        QTest::newRow("density -0") << add_params_page << "density"
                                    << "-0"
                                    << "entrydensity"
                                    << "W 449467 0 0";
        QTest::newRow("Q100 -0.0") << indicator_page << "Q100"
                                   << "-0.0"
                                   << "entryq100"
                                   << "W 449399 0 0";
        // -1e-50 is below the smallest single, so as a single it becomes a negative zero; it too
        // must go out as +0.
        QTest::newRow("density -1e-50, a negative zero as a single") << add_params_page << "density"
                                                                     << "-1e-50"
                                                                     << "entrydensity"
                                                                     << "W 449467 0 0";
        QTest::newRow("actual volume -0") << doser_page << "fact_value"
                                          << "-0"
                                          << "entryfactvalue"
                                          << "W 449459 0 0";
    }
    void negative_zero_goes_out_as_zero() {
        QFETCH(int, position);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(QString, wire);
        QWidget* shown = page(position, -1);
        type_into(shown, field, text);
        meter().clear_log();
        press(shown, button);
        QCOMPARE(take_traffic(meter()), QStringList{wire});
        // A negative zero is taken without a mark, so the field stays unmarked after the write.
        QVERIFY(!refusal_marked(find<QLineEdit>(shown, field)));
    }
};

// Makes the application object and runs every private slot, each _data row as its own test.
QTEST_MAIN(TestRefusedFields)
#include "tst_refused_fields.moc"
