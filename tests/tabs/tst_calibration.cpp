// The calibration tab against a simulated meter: the page as built, the read-all
// pass on the wire and in every field, each failure that stops it (one message,
// later fields untouched), the reads that only show or select, and "Прочитать".
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>

#include "support/fixture.h"
#include "tabs/calibration.h"
#include "tabs/widgets.h"

namespace {

// Every request of a read-all pass, in order, when nothing stops it.
const QStringList readall_traffic = {
    // identity, diameter, boundaries, coefficients
    "R 432777 2", "R 416407 1", "R 416408 1", "R 416409 1", "R 416410 1", "R 416411 1",
    "R 416412 1", "R 416413 1", "R 449363 2", "R 449365 2", "R 449367 2", "R 449369 2",
    "R 449371 2", "R 449373 2", "R 449375 2", "R 449377 2", "R 449379 2", "R 449381 2",
    "R 449383 2", "R 449385 2",
    // calibration against the reference
    "R 400174 1", "R 400167 1", "I 349215 2", "R 449401 2", "R 400090 1", "R 449511 2",
    "R 449513 2", "R 449515 2", "R 449517 2", "R 449519 2",
    // current output, operating time, volumes
    "R 400064 1", "R 449199 2", "R 449203 2", "R 449207 2", "R 449211 2", "R 400062 1",
    "R 400056 1", "R 449431 2", "R 432775 2", "I 332801 2", "I 332803 2", "I 332805 2",
    "I 332807 2"};

// Every field the pass fills, in the order it fills them; radio groups by the
// visible text of the marked button.
const QStringList field_names = {"serial_number_callibration",
                                 "diameter_callibration_list",
                                 "callibration_ranges1",
                                 "callibration_ranges2",
                                 "callibration_ranges3",
                                 "callibration_ranges4",
                                 "callibration_ranges5",
                                 "callibration_ranges6",
                                 "KOplussmall",
                                 "POplussmall",
                                 "KOminussmall",
                                 "POminussmall",
                                 "K1plusaverage",
                                 "P1plusaverage",
                                 "K1minusaverage",
                                 "P1minusaverage",
                                 "K2plusbig",
                                 "P2plusbig",
                                 "K2minusbig",
                                 "P2minusbig",
                                 "auto_callibration_list",
                                 "const_filter_list",
                                 "current_stage",
                                 "reference_stage",
                                 "init_vv_list",
                                 "R1",
                                 "R2",
                                 "L1",
                                 "L2",
                                 "kus",
                                 "callibration_current",
                                 "current0",
                                 "current4",
                                 "current5",
                                 "current20",
                                 "callibration_current_exit_list",
                                 "callibration_connect",
                                 "test_consumption",
                                 "time_work",
                                 "total_volume",
                                 "right_volume",
                                 "return_volume"};

// The page as built.
const QStringList defaults = {
    "10",        "8",        "0.00",     "0.00",     "0.00",     "0.00",     "0.00",
    "0.00",      "1.000000", "0.000000", "1.000000", "0.00000",  "1.000000", "0.000000",
    "1.0000000", "0.000000", "1.000000", "0.000000", "1.000000", "0.000000", "Выкл.",
    "0",         "0",        "0",        "...",      "0.0",      "0.0",      "0.0",
    "0.0",       "0.000",    "0 мА",     "0",        "0",        "0",        "0",
    "Выкл.",     "Нет",      "0.0",      "0.00",     "0.00000",  "0.00000",  "0.00000"};

// The page after a pass over the values of put_meter_values().
const QStringList all_read = {
    "-2",       "125",       "0.29",      "12.5",     "0.0",      "0.07",      "100.0",
    "655.35",   "0.860000",  "-0.012300", "1.250000", "0.500000", "0.900000",  "0.001000",
    "1.100000", "-0.250000", "1.000000",  "0.000000", "0.950000", "12.500000", "Вкл.",
    "7",        "14",        "4000000",   "старт",    "62.0",     "61.5",      "120.2",
    "118.5",    "0.987",     "5 мА",      "0.0125",   "4.0031",   "5.0027",    "19.9968",
    "Вкл.",     "Тест",      "10.2",      "1.50",     "12.5957",  "12.3457",   "-0.2500"};

// The requests up to and including `last` (a line of readall_traffic).
QStringList traffic_until(const QString& last) {
    // indexOf gives the position of `last`, and the +1 keeps that request in the result. For
    // example, traffic_until("R 416408 1") yields the first three requests: the serial number, the
    // diameter and boundary 1. `last` must be a line of readall_traffic, or the result is empty.
    return readall_traffic.mid(0, readall_traffic.indexOf(last) + 1);
}

// all_read up to field `stop` (exclusive), the defaults from there on.
QStringList read_until(const QString& stop) {
    // The two halves split at the same index, so the result keeps the 42 positions of field_names.
    // For example, read_until("callibration_ranges1") has index 2, giving "-2" and "125" from
    // all_read and then the defaults from the first boundary on. This models a pass that stops at
    // `stop` and leaves that field and every later one as built.
    const int at = field_names.indexOf(stop);
    return all_read.mid(0, at) + defaults.mid(at);
}

// `fields` with "name=text" replacements.
QStringList with(QStringList fields, const QStringList& changes) {
    // `fields` is taken by value, so the caller's list is not changed. Each change is split at its
    // first '=': the left part must be one of field_names, and everything after that '=' becomes
    // the new text.
    for (const QString& change : changes)
        fields[field_names.indexOf(change.section('=', 0, 0))] = change.section('=', 1);
    return fields;
}

// This is the single message a stopped read-all pass is expected to raise, in the form the
// message-box catcher records it.
const QString read_failed = QStringLiteral("Ошибка|Сбой при чтении данных");

}  // namespace

// The link is started once for the whole class. Each test gets its own tab from init(), and
// cleanup() drops it, so no test sees widget state left by another.
class TestCalibration : public QObject, TabOnLink<Tab6> {
    Q_OBJECT

    QStringList state() {
        // Widgets are looked up by object name, first as a line edit, then as a combo box, then as
        // a radio group. A missing widget still adds a "(no widget ...)" entry, so the list never
        // shifts against field_names and the comparison fails at the exact position.
        QStringList shown;
        for (const QString& name : field_names) {
            if (auto* field = tab->findChild<QLineEdit*>(name))
                shown << field->text();
            else if (auto* list = tab->findChild<QComboBox*>(name))
                shown << list->currentText();
            else if (auto* choice = tab->findChild<RadioChoice*>(name))
                shown << (choice->group()->checkedButton()
                              ? choice->group()->checkedButton()->text()
                              : QStringLiteral("(none)"));
            else
                shown << QStringLiteral("(no widget %1)").arg(name);
        }
        // The result lines up index for index with field_names, so it can be compared directly
        // with defaults, all_read or a list built by with() and read_until().
        return shown;
    }

    // Fills every register a pass reads with values that make each field differ from its built
    // default. The comments below trace each value to its text in all_read.
    void put_meter_values() {
        // Read as a signed 32-bit number, 0xFFFFFFFE is -2, the first entry of all_read.
        meter().set_u32(432777, 0xFFFFFFFE);  // a signed serial number
        // The diameter word selects the list entry whose text is "125".
        meter().set_word(416407, 125);
        // The boundary words are shown divided by 100: 29 as "0.29", 1250 as "12.5", 0 as "0.0", 7
        // as "0.07", 10000 as "100.0" and 65535, the largest word, as "655.35".
        const int boundaries[6] = {29, 1250, 0, 7, 10000, 65535};
        for (int i = 0; i < 6; ++i) meter().set_word(416408 + i, boundaries[i]);
        // The twelve coefficients go to float registers two apart, starting at 449363. They are
        // shown with six decimals, so -0.0123f becomes "-0.012300" and 12.5f becomes "12.500000".
        const float coefficients[12] = {0.86f, -0.0123f, 1.25f, 0.5f, 0.9f,  0.001f,
                                        1.1f,  -0.25f,   1.0f,  0.0f, 0.95f, 12.5f};
        for (int i = 0; i < 12; ++i) meter().set_float(449363 + 2 * i, coefficients[i]);
        // A value of 1 selects "Вкл." in the automatic-calibration list, and 7 selects entry "7"
        // in the filter-constant list.
        meter().set_word(400174, 1);
        meter().set_word(400167, 7);
        meter().set_float(349215, 13.5f);       // an exact half: to the even 14
        meter().set_float(449401, 4000000.5f);  // an exact half: to the even 4000000
        // A value of 1 selects "старт" in init_vv_list.
        meter().set_word(400090, 1);
        // The five reference parameters go to float registers two apart and are shown with one
        // decimal. 120.25f appears as "120.2" and 0.987f appears unscaled in kus as "0.987".
        const float params[5] = {62.0f, 61.5f, 120.25f, 118.5f, 0.987f};
        for (int i = 0; i < 5; ++i) meter().set_float(449511 + 2 * i, params[i]);
        // A value of 2 marks the third calibration-point button, "5 мА".
        meter().set_word(400064, 2);
        // The measured currents sit four registers apart (449199, 449203, 449207, 449211) and are
        // shown with four decimals.
        const float currents[4] = {0.0125f, 4.0031f, 5.0027f, 19.9968f};
        for (int i = 0; i < 4; ++i) meter().set_float(449199 + 4 * i, currents[i]);
        // A value of 1 selects "Вкл." for the current-output switch, and a value of 2 marks the
        // binding button "Тест".
        meter().set_word(400062, 1);
        meter().set_word(400056, 2);
        // The test flow is shown with one decimal, so 10.25f appears as "10.2".
        meter().set_float(449431, 10.25f);
        // The operating time is stored in seconds and shown in hours with two decimals: 5400 s is
        // "1.50".
        meter().set_u32(432775, 5400);
        // Forward is 12 + 0.34567, shown as "12.3457". Reverse is 0 + -0.25, shown as "-0.2500".
        // The total is forward minus reverse: 12.34567 + 0.25 gives "12.5957".
        meter().set_u32(332801, 12);
        meter().set_float(332803, 0.34567f);
        meter().set_u32(332805, 0);
        meter().set_float(332807, -0.25f);
    }

private slots:
    // The link is set up once for all tests of this class.
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }
    // Each test starts on a newly built tab, and the test fails at once if that tab cannot be
    // made.
    void init() { QVERIFY(fresh_tab()); }
    void cleanup() { drop_tab(); }

    // Beyond matching the defaults, building the page must send no request at all. The two lists
    // must hold their full entry counts, with "1200" as the last diameter.
    void builds_with_defaults_and_sends_nothing() {
        QCOMPARE(state(), defaults);
        QVERIFY(meter().log().empty());
        QCOMPARE(find<QComboBox>(tab, "diameter_callibration_list")->count(), 34);
        QCOMPARE(find<QComboBox>(tab, "diameter_callibration_list")->itemText(33),
                 QStringLiteral("1200"));
        QCOMPARE(find<QComboBox>(tab, "const_filter_list")->count(), 11);
        QCOMPARE(find<QLineEdit>(tab, "kus")->accessibleName(), QStringLiteral("Кус"));
        QCOMPARE(find<QLineEdit>(tab, "current5")->accessibleName(), QStringLiteral("Ток 5 мАм"));
        QCOMPARE(find<QLineEdit>(tab, "right_volume")->accessibleName(),
                 QStringLiteral("Прямой объем, м3"));
        // The current reference and the total volume can only be read, while the standard
        // reference can also be typed for writing.
        QVERIFY(find<QLineEdit>(tab, "current_stage")->isReadOnly());
        QVERIFY(find<QLineEdit>(tab, "total_volume")->isReadOnly());
        QVERIFY(!find<QLineEdit>(tab, "reference_stage")->isReadOnly());
    }

    // Each row pairs a button's object name with its visible text. Read-all and the write tests
    // rely on these names through press().
    void buttons_are_named_after_their_handlers_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("text");
        const std::pair<const char*, const char*> buttons[] = {
            {"readallcallibration", "Прочитать всё"},
            {"entryserialnumbercallibration", "Запись"},
            {"entrydiameter", "Запись"},
            {"entrydiametercallibration", "Ввод"},
            {"entryk0", "Запись"},
            {"entryk1", "Запись"},
            {"entryk2", "Запись"},
            {"entryautocallibration", "Запись"},
            {"entryconstfilter", "Запись"},
            {"entryreferencestage", "Запись"},
            {"entrysavereferencestage", "Сохранить эталонную опору"},
            {"entryinitvv", "Запись"},
            {"entryreferenceparamsread", "Прочитать"},
            {"entryreferenceparamswrite", "Записать"},
            {"entrycallibrationcurrent", "Запись"},
            {"entrymeasurecurrent", "Запись"},
            {"entrycallibrationcurrentexit", "Запись"},
            {"entrytestconsumption", "Запись"},
            {"entrytimework", "Запись"},
            {"entryresetvolumes", "Обнулить объемы"}};
        // The rows are named after the handler, so a failing row names the button.
        for (const auto& [handler, text] : buttons) QTest::newRow(handler) << handler << text;
    }
    void buttons_are_named_after_their_handlers() {
        QFETCH(QString, handler);
        QFETCH(QString, text);
        // The button is found by object name. A null result fails at the QVERIFY rather than at
        // the text comparison.
        auto* button = find<QPushButton>(tab, handler);
        QVERIFY(button);
        QCOMPARE(button->text(), text);
    }

    // fault: the register whose reads the meter refuses (-1: every request);
    // nan: a float register that holds a not-a-number.
    void readall_data() {
        // For each row, traffic is the exact list of requests the pass sends, shown is the page
        // afterwards in field_names order, and stopped says whether the pass ends early with
        // read_failed.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("nan");
        QTest::addColumn<QStringList>("traffic");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("stopped");

        // The baseline row: nothing refused, so the full traffic, every field from all_read, and
        // no message.
        QTest::newRow("every read answered") << 0 << 0 << readall_traffic << all_read << false;

        // reads that only show or select: the pass goes on
        const std::pair<int, const char*> going_on[] = {
            {432777, "serial_number_callibration=error"},
            {416407, "diameter_callibration_list=8"},
            {449363, "KOplussmall=error"},
            {449377, "P1minusaverage=error"},
            {449385, "P2minusbig=error"},
            {400174, "auto_callibration_list=Выкл."},
            {400167, "const_filter_list=0"},
            {400090, "init_vv_list=..."},
            {449511, "R1=error"},
            {449519, "kus=error"},
            {400064, "callibration_current=0 мА"},
            {449207, "current5=error"},
            {400062, "callibration_current_exit_list=Выкл."},
            {400056, "callibration_connect=Нет"},
            {449431, "test_consumption=error"},
        };
        // When one of these registers is refused, its line edit shows "error" or its list or radio
        // group keeps the built default. Every request is still sent, and no message appears.
        for (const auto& [reference, change] : going_on)
            QTest::addRow("%d fails, pass goes on", reference)
                << reference << 0 << readall_traffic << with(all_read, {change}) << false;

        // reads the pass computes with: it stops there
        QTest::newRow("boundary 1 fails") << 416408 << 0 << traffic_until("R 416408 1")
                                          << read_until("callibration_ranges1") << true;
        // Boundaries 1 to 3 show their read values. Boundary 4 and every later field keep the
        // defaults, and traffic ends with the refused request.
        QTest::newRow("boundary 4 fails") << 416411 << 0 << traffic_until("R 416411 1")
                                          << read_until("callibration_ranges4") << true;
        QTest::newRow("boundary 6 fails") << 416413 << 0 << traffic_until("R 416413 1")
                                          << read_until("callibration_ranges6") << true;
        // The pass stops at the current reference, so none of the current-output, operating-time
        // or volume requests are sent.
        QTest::newRow("current reference fails, no current output read")
            << 349215 << 0 << traffic_until("I 349215 2") << read_until("current_stage") << true;
        // A not-a-number in the current reference stops the pass exactly like a refused read: same
        // traffic, same fields, same message.
        QTest::newRow("current reference is no number")
            << 0 << 349215 << traffic_until("I 349215 2") << read_until("current_stage") << true;
        QTest::newRow("standard reference fails")
            << 449401 << 0 << traffic_until("R 449401 2") << read_until("reference_stage") << true;
        QTest::newRow("operating time fails")
            << 432775 << 0 << traffic_until("R 432775 2") << read_until("time_work") << true;
        // The fraction of the forward volume is still requested after its integer part fails, and
        // the pass then stops. Total, forward and reverse all keep their defaults.
        QTest::newRow("forward integer part fails: its fraction is still read")
            << 332801 << 0 << traffic_until("I 332803 2") << read_until("total_volume") << true;
        QTest::newRow("forward fraction fails")
            << 332803 << 0 << traffic_until("I 332803 2") << read_until("total_volume") << true;
        // Failures in the reverse parts come after every request has been sent. All three volume
        // fields still stay at their defaults, so none of them is filled until all four parts have
        // been read.
        QTest::newRow("reverse integer part fails")
            << 332805 << 0 << readall_traffic << read_until("total_volume") << true;
        QTest::newRow("reverse fraction fails")
            << 332807 << 0 << readall_traffic << read_until("total_volume") << true;
        QTest::newRow("reverse fraction is no number")
            << 0 << 332807 << readall_traffic << read_until("total_volume") << true;
        // With every read refused, the serial number is marked "error" and the diameter read is
        // passed over. The pass stops at the first boundary, so only three requests go out and the
        // diameter keeps its default "8".
        QTest::newRow("meter answers nothing: serial number, then the first boundary")
            << -1 << 0 << traffic_until("R 416408 1")
            << with(defaults, {"serial_number_callibration=error"}) << true;
    }
    // The order of setup matters. The meter values come first, then a not-a-number overwrites one
    // of them, then a refused range is set. A positive fault refuses only that one register, and a
    // negative one refuses every request.
    void readall() {
        QFETCH(int, fault);
        QFETCH(int, nan);
        QFETCH(QStringList, traffic);
        QFETCH(QStringList, shown);
        QFETCH(bool, stopped);
        put_meter_values();
        if (nan) meter().set_float(nan, std::nanf(""));
        if (fault > 0) meter().set_fault({sim::FaultKind::exception, fault, fault});
        if (fault < 0) meter().set_fault({sim::FaultKind::exception});
        // The catcher must exist before the press to record any message box the press raises.
        MessageBoxCatcher boxes;
        press(tab, "readallcallibration");
        QCOMPARE(take_traffic(meter()), traffic);
        QCOMPARE(state(), shown);
        // A stopped pass raises exactly one message, and a finished pass raises none.
        QCOMPARE(boxes.seen, stopped ? QStringList{read_failed} : QStringList{});
    }

    // A pass that stops leaves what an earlier pass showed in the later fields.
    void stopped_pass_keeps_earlier_values() {
        // The first pass fills every field. Then boundaries 1 and 2 and the calibration point are
        // changed, and boundary 3 is refused.
        put_meter_values();
        press(tab, "readallcallibration");
        QCOMPARE(state(), all_read);
        meter().set_word(416408, 100);
        meter().set_word(416409, 200);
        meter().set_word(400064, 0);
        meter().set_fault({sim::FaultKind::exception, 416410, 416410});
        MessageBoxCatcher boxes;
        press(tab, "readallcallibration");
        // Boundaries 1 and 2 show the new values 100 and 200 as "1.0" and "2.0". Everything after
        // boundary 3 keeps the first pass's text, including "5 мА", even though register 400064
        // now holds 0.
        QCOMPARE(state(), with(all_read, {"callibration_ranges1=1.0", "callibration_ranges2=2.0"}));
        QCOMPARE(boxes.seen, QStringList{read_failed});
    }

    // register, value put into it (a float for float registers), field, text shown
    void read_values_data() {
        // Each row writes one register over put_meter_values(), so after a full pass only `field`
        // differs from all_read.
        QTest::addColumn<int>("reference");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("shown");
        QTest::newRow("diameter 8") << 416407 << 8.0 << "diameter_callibration_list"
                                    << "8";
        QTest::newRow("diameter 1200") << 416407 << 1200.0 << "diameter_callibration_list"
                                       << "1200";
        // A diameter with no matching entry leaves the list at its built "8", not at the "125" of
        // put_meter_values().
        QTest::newRow("diameter 130 has no entry")
            << 416407 << 130.0 << "diameter_callibration_list"
            << "8";
        QTest::newRow("diameter 0 has no entry") << 416407 << 0.0 << "diameter_callibration_list"
                                                 << "8";
        // Boundaries are divided by 100 and shown with one or two decimals: 1 is "0.01", 10 is
        // "0.1", 110 is "1.1" and 1205 is "12.05".
        QTest::newRow("boundary 1") << 416408 << 1.0 << "callibration_ranges1"
                                    << "0.01";
        QTest::newRow("boundary 10") << 416408 << 10.0 << "callibration_ranges1"
                                     << "0.1";
        QTest::newRow("boundary 110") << 416408 << 110.0 << "callibration_ranges1"
                                      << "1.1";
        QTest::newRow("boundary 1205") << 416408 << 1205.0 << "callibration_ranges1"
                                       << "12.05";
        QTest::newRow("serial number") << 432777 << 2305017.0 << "serial_number_callibration"
                                       << "2305017";
        QTest::newRow("filter constant 10") << 400167 << 10.0 << "const_filter_list"
                                            << "10";
        // Filter constant 10 is the last of the 11 entries, so 11 finds no entry and the list
        // keeps "0".
        QTest::newRow("filter constant 11 has no entry") << 400167 << 11.0 << "const_filter_list"
                                                         << "0";
        QTest::newRow("automatic calibration 2 has no entry")
            << 400174 << 2.0 << "auto_callibration_list"
            << "Выкл.";
        QTest::newRow("secondary computer 2 has no entry") << 400090 << 2.0 << "init_vv_list"
                                                           << "...";
        QTest::newRow("calibration switch 2 has no entry")
            << 400062 << 2.0 << "callibration_current_exit_list"
            << "Выкл.";
        // The calibration-point buttons map 0, 1, 2 and 3 to "0 мА", "4 мА", "5 мА" and "20 мА".
        // Any other value leaves the group at "0 мА".
        QTest::newRow("calibration point 20 mA") << 400064 << 3.0 << "callibration_current"
                                                 << "20 мА";
        QTest::newRow("calibration point 4 mA") << 400064 << 1.0 << "callibration_current"
                                                << "4 мА";
        QTest::newRow("calibration point 4 has no button")
            << 400064 << 4.0 << "callibration_current"
            << "0 мА";
        QTest::newRow("binding flow") << 400056 << 1.0 << "callibration_connect"
                                      << "Расход";
        QTest::newRow("binding 3 has no button") << 400056 << 3.0 << "callibration_connect"
                                                 << "Нет";
        // The current reference is rounded to a whole number, with exact halves going to the even
        // neighbour. So 12.5 gives "12" while 12.51 gives "13", and -0.4 shows as "0".
        QTest::newRow("reference 12.50 to even") << 349215 << 12.5 << "current_stage"
                                                 << "12";
        QTest::newRow("reference 12.51 up") << 349215 << 12.51 << "current_stage"
                                            << "13";
        QTest::newRow("reference 4000000.50") << 349215 << 4000000.5 << "current_stage"
                                              << "4000000";
        QTest::newRow("reference 5012345") << 349215 << 5012345.0 << "current_stage"
                                           << "5012345";
        QTest::newRow("small negative reference shows 0") << 349215 << -0.4 << "current_stage"
                                                          << "0";
        // The standard reference follows the same half-to-even rule: 2.5 gives "2" and 3.5 gives
        // "4".
        QTest::newRow("standard reference 2.50 to even") << 449401 << 2.5 << "reference_stage"
                                                         << "2";
        QTest::newRow("standard reference 3.50 to even") << 449401 << 3.5 << "reference_stage"
                                                         << "4";
        // Seconds are divided by 3600 and rounded to two decimals. 3599 s is 0.99972 h, shown as
        // "1.00", and 1234567 s is about 342.935 h, shown as "342.94".
        QTest::newRow("operating time 3599 s") << 432775 << 3599.0 << "time_work"
                                               << "1.00";
        QTest::newRow("operating time 0 s") << 432775 << 0.0 << "time_work"
                                            << "0.00";
        QTest::newRow("operating time 1234567 s") << 432775 << 1234567.0 << "time_work"
                                                  << "342.94";
        // The decimal count depends on the field: six for coefficients, four for currents, one for
        // the test flow and the reference parameters. So 99.96 rounds up to "100.0".
        QTest::newRow("coefficient six decimals") << 449371 << 1.0000004 << "K1plusaverage"
                                                  << "1.000000";
        QTest::newRow("current four decimals") << 449211 << 20.00006 << "current20"
                                               << "20.0001";
        QTest::newRow("test flow one decimal") << 449431 << -3.25 << "test_consumption"
                                               << "-3.2";
        QTest::newRow("R2 one decimal") << 449513 << 99.96 << "R2"
                                        << "100.0";
    }
    void read_values() {
        QFETCH(int, reference);
        QFETCH(double, value);
        QFETCH(QString, field);
        QFETCH(QString, shown);
        put_meter_values();
        // The register kind decides how the value is stored. The two 32-bit registers take an
        // unsigned cast. Registers from 449000 up, and the current reference 349215, take a float.
        // All other registers take a 16-bit word.
        if (reference == 432777 || reference == 432775)
            meter().set_u32(reference, static_cast<uint32_t>(value));
        else if (reference >= 449000 || reference == 349215)
            meter().set_float(reference, static_cast<float>(value));
        else
            meter().set_word(reference, static_cast<uint16_t>(value));
        MessageBoxCatcher boxes;
        press(tab, "readallcallibration");
        QCOMPARE(state(), with(all_read, {field + "=" + shown}));
        // None of these values stops the pass or raises a message.
        QCOMPARE(boxes.seen, QStringList{});
    }

    // forward and reverse as integer part and fraction -> the three volume fields
    void volumes_data() {
        // The integer part gives the sign. When it is not zero, the fraction's size is added in
        // that direction, so -2 with 0.125 is -2.125. When it is zero, the fraction keeps its own
        // sign, so 0 with -0.25 is -0.25.
        QTest::addColumn<int>("forward_int");
        QTest::addColumn<float>("forward_fraction");
        QTest::addColumn<int>("reverse_int");
        QTest::addColumn<float>("reverse_fraction");
        QTest::addColumn<QStringList>("shown");  // total, forward, reverse
        QTest::newRow("12 + 0.34567, none back")
            << 12 << 0.34567f << 0 << 0.0f << QStringList{"12.3457", "12.3457", "0.0000"};
        QTest::newRow("10.5 forward, 0.25 back")
            << 10 << 0.5f << 0 << 0.25f << QStringList{"10.2500", "10.5000", "0.2500"};
        QTest::newRow("negative fraction with integer 0")
            << 0 << -0.25f << 0 << 0.0f << QStringList{"-0.2500", "-0.2500", "0.0000"};
        QTest::newRow("negative integer and fraction")
            << -3 << -0.5f << 1 << 0.75f << QStringList{"-5.2500", "-3.5000", "1.7500"};
        QTest::newRow("integer part's sign rules the fraction")
            << 123456 << 0.5f << -2 << 0.125f
            << QStringList{"123458.6250", "123456.5000", "-2.1250"};
        // The total is forward minus reverse with four decimals: 2000000000.1235 minus
        // 1999999999.5 gives "0.6235".
        QTest::newRow("large totals")
            << 2000000000 << 0.12345f << 1999999999 << 0.5f
            << QStringList{"0.6235", "2000000000.1235", "1999999999.5000"};
    }
    void volumes() {
        QFETCH(int, forward_int);
        QFETCH(float, forward_fraction);
        QFETCH(int, reverse_int);
        QFETCH(float, reverse_fraction);
        QFETCH(QStringList, shown);
        put_meter_values();
        meter().set_u32(332801, static_cast<uint32_t>(forward_int));
        meter().set_float(332803, forward_fraction);
        meter().set_u32(332805, static_cast<uint32_t>(reverse_int));
        meter().set_float(332807, reverse_fraction);
        press(tab, "readallcallibration");
        // total_volume, right_volume and return_volume are the last three names of field_names, so
        // the slice from total_volume holds exactly total, forward and reverse.
        QCOMPARE(state().mid(field_names.indexOf("total_volume")), shown);
    }

    // The read button of the reference parameters sends only its five requests and fills only its
    // five fields. Every other field keeps its default, and no message appears.
    void reference_params_read_alone() {
        put_meter_values();
        MessageBoxCatcher boxes;
        press(tab, "entryreferenceparamsread");
        QCOMPARE(take_traffic(meter()), (QStringList{"R 449511 2", "R 449513 2", "R 449515 2",
                                                     "R 449517 2", "R 449519 2"}));
        QCOMPARE(state(),
                 with(defaults, {"R1=62.0", "R2=61.5", "L1=120.2", "L2=118.5", "kus=0.987"}));
        QCOMPARE(boxes.seen, QStringList{});
    }

    // Without a link, the five fields show "error", nothing reaches the meter, and no message is
    // raised. Compare readall_without_link, which does raise the message.
    void reference_params_read_without_link() {
        link->close();
        MessageBoxCatcher boxes;
        press(tab, "entryreferenceparamsread");
        QCOMPARE(state(),
                 with(defaults, {"R1=error", "R2=error", "L1=error", "L2=error", "kus=error"}));
        QVERIFY(meter().log().empty());
        QCOMPARE(boxes.seen, QStringList{});
    }

    // Without a link, the read-all pass marks the serial number "error" and then stops with one
    // message, as in the row where the meter answers nothing.
    void readall_without_link() {
        link->close();
        MessageBoxCatcher boxes;
        press(tab, "readallcallibration");
        QCOMPARE(state(), with(defaults, {"serial_number_callibration=error"}));
        QCOMPARE(boxes.seen, QStringList{read_failed});
    }
};

// QTEST_MAIN supplies main() and runs every private slot of TestCalibration.
QTEST_MAIN(TestCalibration)
#include "tst_calibration.moc"
