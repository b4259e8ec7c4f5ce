// The main parameters page against a simulated meter: read-all on the wire and in
// every field, list and radio group, its stop points, failed reads that do not stop
// it, and the conversions of what is read.
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "state/config.h"
#include "support/fixture.h"
#include "tabs/main_params.h"

namespace {

// Every request read-all makes, in order, with output 1 of impulse type and
// output 2 of frequency type.
const QStringList readall_traffic = {
    // identity, lists, cut-offs, user range
    "R 432777 2", "R 432779 2", "R 416407 1", "R 400137 1", "R 400138 1", "R 400194 1",
    "R 400135 1", "R 400136 1", "R 449437 2", "R 449433 2", "R 449439 2", "R 449435 2",
    // output 1, impulse: type, period, KP, KPm, flow, link
    "R 400154 1", "R 416417 1", "R 449389 2", "R 449469 2", "R 449387 2", "R 400155 1",
    // output 2, frequency: type, frequencies, period, KP, KPm, flow, link
    "R 400156 1", "R 416418 1", "R 416423 1", "R 416419 1", "R 449395 2", "R 449471 2",
    "R 449393 2", "R 400157 1",
    // output test
    "R 400168 1", "R 416420 1", "R 416421 1",
    // current output
    "R 400058 1", "R 400056 1", "R 400060 1", "R 449191 2", "R 449195 2", "R 449489 2",
    "R 449491 2", "I 300022 1", "R 449191 2", "R 449195 2", "R 449431 2",
    // control input, link, HART
    "R 400149 1", "R 400001 1", "R 400002 1", "R 400003 1", "R 416385 1", "R 400069 1",
    "R 400195 1", "R 400196 1", "R 449493 2", "R 449495 2", "R 449499 2", "R 449497 2",
    "R 400197 1", "R 449501 2"};

// What the page shows, in the order read-all fills it: widget name, text before any
// read, text after a read of the values in meter_values().
struct Shown {
    const char* name;
    const char* before;
    const char* read;
};
// The order must follow the order in which read-all fills fields, because expected() counts the
// first `filled` entries as read and leaves the rest at their pre-read text. Each `read` text is
// what the matching value in meter_values() becomes: for example, 25 at the falling cut-off shows
// "2.5", and 60.0 l/min shows "3.600" m3/h.
const Shown page_fields[] = {
    {"serial_number", "1", "7654321"},
    {"number_object", "1", "-5"},
    {"diameter", "8", "150"},
    {"const_main_filter_list", "0", "7"},
    {"number_fast_filter_list", "3", "5 + доп."},
    {"time_qsr_list", "1 мин", "10 мин"},
    {"descending", "0.0", "2.5"},
    {"ascending", "0.0", "0.5"},
    {"min_consumption", "0.0", "12.5"},
    {"m3ch", "0.0", "3.600"},
    {"max_consumption", "0.0", "87.2"},
    {"m3ch2", "0.0", "70.686"},
    {"type_uv1", "Отключен", "Импульсный"},
    {"level_uv1", "Низкий", "Высокий"},
    {"period_impulse_uv1", "0", "250"},
    {"koe_kp_uv1", "1.0000", "12.3457"},
    {"koe_kpm_uv1", "1.0000", "0.5000"},
    {"max_consumption_lmin_uv1", "0.0000", "333.2500"},
    {"impulse_link_uv1", "value 0", "Имп. окончания дозирования"},
    {"event_uv1", "value 0", "value 0"},
    {"freq_link_uv1", "value 0", "value 0"},
    {"type_uv2", "Отключен", "Частотный"},
    {"level_uv2", "Низкий", "Низкий"},
    {"max_frequence_uv2", "0", "4000"},
    {"emergency_frequence_uv2", "0", "4400"},
    {"period_impulse_uv2", "0", "75"},
    {"freq_koe_kp_uv2", "1.0000", "7.5000"},
    {"freq_koe_kpm_uv2", "1.0000", "8.2500"},
    {"freq_max_consumption_lmin_uv2", "0.0000", "150.0000"},
    {"freq_link_uv2", "value 0", "Отрицательный расход"},
    {"event_uv2", "value 0", "value 0"},
    {"impulse_link_uv2", "value 0", "value 0"},
    {"test_mode_list", "выкл.", "вкл."},
    {"f1", "0", "12.5"},
    {"f2", "0", "0.7"},
    {"range_work", "0-5 mA", "0-20 mA"},
    {"connection_current", "Нет", "Расход"},
    {"smoothing_constant", "0.0", "17"},
    {"high_limit", "0.0", "321.5"},
    {"low_limit", "0.0", "2.2"},
    {"high_limitkg", "0.0", "45.8"},
    {"low_limitkg", "0.0", "1.0"},
    {"current_status", "Без ошибок", "Знач.<НГ"},
    {"high_limit_test", "0.0", "321.5"},
    {"low_limit_test", "0.0", "2.2"},
    {"consumption_test", "0.0", "33.3"},
    {"active_level", "Высокий", "Низкий"},
    {"address_connection", "1", "1"},
    {"rts", "50", "120"},
    {"rate_list", "19200", "115200"},
    {"delay", "0", "300"},
    {"protocol_list", "RTU", "ASCII"},
    {"short_adress", "0", "15"},
    {"current_formulation_list", "выкл.", "вкл."},
    {"time_current", "0.00", "0.250"},
    {"fix_current", "0.000", "12.500"},
    {"q_low", "0.000", "1.125"},
    {"q_high", "0.000", "99.500"},
    {"test_mode_hart_list", "выкл.", "вкл."},
    {"test_consumption", "0.000", "2.750"},
};
// Number of entries in page_fields, used as `filled` when read-all runs to its end.
constexpr int field_count = sizeof page_fields / sizeof page_fields[0];

// The page as read-all leaves it when it stops after `filled` fields, with
// `changes` ("name=text") over that.
QStringList expected(int filled, const QStringList& changes = {}) {
    // A field gets its read text if its index is below `filled`, otherwise its pre-read text. For
    // example, expected(6) shows the serial number through the averaging list as read and
    // "descending" still at "0.0".
    QStringList shown;
    for (int i = 0; i < field_count; ++i)
        shown << QStringLiteral("%1=%2").arg(
            page_fields[i].name, i < filled ? page_fields[i].read : page_fields[i].before);
    for (const QString& change : changes) {
        // The name is the text before the first '=', so a change such as "serial_number=error"
        // replaces the whole "serial_number=..." line.
        const QString name = change.section('=', 0, 0);
        bool found = false;
        // Every line with that name is replaced; names in page_fields are unique, so only one line
        // is hit.
        for (QString& line : shown)
            if (line.section('=', 0, 0) == name) line = change, found = true;
        // A change that names no field aborts the run, so a mistyped override cannot pass
        // unnoticed.
        if (!found) qFatal("no field %s", qPrintable(name));
    }
    return shown;
}

}  // namespace

// The fixture base supplies `tab`, the simulated `meter()` and link start/stop; init() gives each
// test function a freshly built page.
class TestMainParams : public QObject, TabOnLink<Tab2> {
    Q_OBJECT

    QTabWidget* notebook() { return find<QTabWidget>(tab, "notebook_perifery"); }

    // The kept value of a field whose widget its sub-tab does not show for the type
    // or link selected now.
    const KeptEntry* kept(const QString& name) {
        // The candidates are the test and current-output entries plus nine per-output entries from
        // each of uv1 and uv2. The match uses KeptEntry::name(), not the member name.
        QList<const KeptEntry*> fields = {
            &tab->high_limit_test,    &tab->low_limit_test, &tab->consumption_test,
            &tab->smoothing_constant, &tab->high_limit,     &tab->low_limit,
            &tab->high_limitkg,       &tab->low_limitkg,    &tab->current_status};
        for (const UniversalOutput* uv : {&tab->uv1, &tab->uv2})
            fields << &uv->period_impulse << &uv->koe_kp << &uv->koe_kpm
                   << &uv->max_consumption_lmin << &uv->max_frequence << &uv->emergency_frequence
                   << &uv->freq_koe_kp << &uv->freq_koe_kpm << &uv->freq_max_consumption_lmin;
        for (const KeptEntry* field : fields)
            if (field->name() == name) return field;
        // nullptr lets shown() fall through to "no field".
        return nullptr;
    }

    // What the user sees of a field: the text of a field or list, the visible text of
    // the marked radio button. A field or radio group its sub-tab does not show now
    // gives its kept text or "value N".
    QString shown(const QString& name) {
        // Widgets are tried first, so a kept value is consulted only when the current sub-tab has
        // no widget of that name.
        if (auto* field = tab->findChild<QLineEdit*>(name)) return field->text();
        if (auto* list = tab->findChild<QComboBox*>(name)) return list->currentText();
        if (auto* choice = tab->findChild<RadioChoice*>(name)) {
            // A radio group without buttons is one its sub-tab does not show for the current
            // selection. Its stored value is shown as "value N", which is why page_fields expects
            // "value 0" for event_uv1 when output 1 is impulse.
            if (choice->group()->buttons().isEmpty())
                return QStringLiteral("value %1").arg(choice->value());
            return radio_text(tab, name);
        }
        // Reached only when no widget of that name exists, for example koe_kp_uv1 while output 1
        // shows its frequency group.
        if (const KeptEntry* field = kept(name)) return field->text();
        // Marker text for a name the page lacks, so the comparison with expected() fails on it.
        return QStringLiteral("no field");
    }

    // Every field of the page, each sub-tab visited (so built from the values).
    QStringList page() {
        // Selecting sub-tabs 1 to 6 builds any that are still empty; ending on 0 leaves "УВ1"
        // selected before the fields are collected.
        for (int index : {1, 2, 3, 4, 5, 6, 0}) notebook()->setCurrentIndex(index);
        QStringList all;
        // The output keeps page_fields order so it compares line by line with expected().
        for (const Shown& field : page_fields)
            all << QStringLiteral("%1=%2").arg(field.name, shown(field.name));
        return all;
    }

    // These meter contents produce the `read` column of page_fields. Several values check a
    // conversion: uint32_t(-5) at the object number shows "-5", 1178.1 l/min at the upper flow
    // shows "70.686" m3/h, and 87.25 shows "87.2".
    void meter_values() {
        meter().set_u32(432777, 7654321);
        meter().set_u32(432779, uint32_t(-5));
        meter().set_word(416407, 150);
        meter().set_word(400137, 7);
        meter().set_word(400138, 4);
        meter().set_word(400194, 9);
        meter().set_word(400135, 25);
        meter().set_word(400136, 5);
        meter().set_float(449437, 12.5f);
        meter().set_float(449433, 60.0f);
        meter().set_float(449439, 87.25f);  // a tie: one decimal rounds it to even
        meter().set_float(449435, 1178.1f);
        // 130 is the type word expected to show "Импульсный" with level "Высокий", which is what
        // readall_traffic assumes for output 1.
        meter().set_word(400154, 130);
        meter().set_word(400155, 3);
        meter().set_word(416417, 250);
        meter().set_float(449389, 12.34567f);
        meter().set_float(449469, 0.5f);
        meter().set_float(449387, 333.25f);
        // 3 shows output 2 as "Частотный", matching the frequency part of readall_traffic.
        meter().set_word(400156, 3);
        meter().set_word(400157, 2);
        meter().set_word(416418, 4000);
        meter().set_word(416423, 4400);
        meter().set_word(416419, 75);
        meter().set_float(449395, 7.5f);
        meter().set_float(449471, 8.25f);
        meter().set_float(449393, 150.0f);
        meter().set_word(400168, 1);
        // F1 and F2 are in tenths: 125 shows "12.5" and 7 shows "0.7".
        meter().set_word(416420, 125);
        meter().set_word(416421, 7);
        meter().set_word(400058, 1);
        meter().set_word(400056, 1);
        meter().set_word(400060, 17);
        // Read-all reads these two registers twice, so they fill both the flow limits and the
        // test-link limits; 2.25 shows "2.2", a tie rounded to even.
        meter().set_float(449191, 321.5f);
        meter().set_float(449195, 2.25f);
        meter().set_float(449489, 45.75f);
        meter().set_float(449491, 1.0f);
        // An input register; 2 shows "Знач.<НГ".
        meter().set_word(300022, 2);
        meter().set_float(449431, 33.3f);
        meter().set_word(400149, 1);
        meter().set_word(400001, 1);
        meter().set_word(400002, 120);
        // 7 is expected to show "115200" in rate_list.
        meter().set_word(400003, 7);
        meter().set_word(416385, 300);
        meter().set_word(400069, 1);
        meter().set_word(400195, 15);
        meter().set_word(400196, 1);
        meter().set_float(449493, 0.25f);
        meter().set_float(449495, 12.5f);
        meter().set_float(449499, 1.125f);
        meter().set_float(449497, 99.5f);
        meter().set_word(400197, 1);
        meter().set_float(449501, 2.75f);
    }

private slots:
    // One link serves the whole run; each test function only resets config and rebuilds the page.
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }
    void init() {
        // Config is reset before the page is built, so flags such as flag_uv2 set by an earlier
        // read-all do not carry into the new page.
        config::reset();
        QVERIFY(fresh_tab());
    }
    void cleanup() { drop_tab(); }

    // A new page must show only default texts and send nothing, even once page() has built every
    // sub-tab.
    void builds_with_defaults_and_sends_nothing() {
        QStringList titles;
        for (int i = 0; i < notebook()->count(); ++i) titles << notebook()->tabText(i);
        QCOMPARE(titles, (QStringList{"УВ1", "УВ2", "Тест УВ", "Токовый выход", "Вход управл.",
                                      "Связь", "HART"}));
        // "УВ1" is built with the page; the others stay empty until selected
        QCOMPARE(radio_text(tab, "type_uv1"), QStringLiteral("Отключен"));
        // Widgets of later sub-tabs do not exist before those sub-tabs are selected.
        QVERIFY(!tab->findChild<QLineEdit*>("f1"));
        QVERIFY(!tab->findChild<QComboBox*>("rate_list"));
        QCOMPARE(config::flag_uv2, 0);
        QCOMPARE(config::flag_current_exit, 0);
        // page() selects every sub-tab, so this also builds them; the log check after it shows
        // that building reads nothing from the meter.
        QCOMPARE(page(), expected(0));
        QVERIFY(meter().log().empty());
        // Button captions include their surrounding newlines and are compared exactly.
        QCOMPARE(find<QPushButton>(tab, "entryfilter")->text(), QStringLiteral("\n\nЗапись\n\n"));
        QCOMPARE(find<QPushButton>(tab, "entryascending")->text(), QStringLiteral("\nЗапись\n"));
        QCOMPARE(find<QPushButton>(tab, "writeparams")->text(),
                 QStringLiteral("\n\n\nЗапись\n\n\n"));
        QCOMPARE(find<QLineEdit>(tab, "descending")->accessibleName(),
                 QStringLiteral("По убыванию"));
        QCOMPARE(find<QLineEdit>(tab, "q_low")->accessibleName(),
                 QStringLiteral("Qнижн. (для 4 мА), м3/ч"));
        // "Токовый выход" is index 3; choosing the link "Тест" creates consumption_test, so its
        // accessible name can be checked.
        notebook()->setCurrentIndex(3);
        set_widgets(tab, {"connection_current:Тест"});
        QCOMPARE(find<QLineEdit>(tab, "consumption_test")->accessibleName(),
                 QStringLiteral("Теcтовый расход, л/мин"));  // the c is Latin
    }

    // fault: the register whose reads fail (-1: every request); requests: how many
    // read-all makes; filled: how many fields (in read order) it fills; changes: fields
    // that then show something else; rebuilt: whether the sub-tabs were built anew.
    void readall_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("filled");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<bool>("rebuilt");
        // When every read is answered, all 54 requests go out, every field is filled and the
        // sub-tabs are built anew.
        QTest::newRow("every read answered") << 0 << 54 << field_count << QStringList{} << true;

        // stop points: a read the sequence computes with ends it there
        QTest::newRow("falling cut-off fails: stops") << 400135 << 7 << 6 << QStringList{} << false;
        // In each stop row the failed request is the last one sent and nothing after it is filled.
        // For example, 400136 is request 8, which leaves 7 fields read.
        QTest::newRow("rising cut-off fails: stops") << 400136 << 8 << 7 << QStringList{} << false;
        QTest::newRow("lower m3/h fails: stops") << 449433 << 10 << 9 << QStringList{} << false;
        QTest::newRow("upper m3/h fails: stops") << 449435 << 12 << 11 << QStringList{} << false;
        QTest::newRow("output 1 type fails: stops") << 400154 << 13 << 12 << QStringList{} << false;
        // Output 2's type is request 19 and fails, yet 21 fields are filled: the twelve identity
        // fields and the nine output 1 fields, all read before it.
        QTest::newRow("output 2 type fails: stops") << 400156 << 19 << 21 << QStringList{} << false;
        // F1 is request 28, after 12 identity, 6 output 1 and 8 output 2 requests plus the test
        // mode; 33 fields precede f1 in page_fields.
        QTest::newRow("F1 fails: stops") << 416420 << 28 << 33 << QStringList{} << false;
        QTest::newRow("F2 fails: stops") << 416421 << 29 << 34 << QStringList{} << false;
        // With every request failing, the three number fields show "error", the lists keep their
        // defaults, and the falling cut-off still ends the run at request 7.
        QTest::newRow("meter answers nothing: errors, lists kept, stops at the cut-off")
            << -1 << 7 << 0
            << QStringList{"serial_number=error", "number_object=error", "diameter=error"} << false;

        // failed reads the sequence does not compute with
        QTest::newRow("serial number fails")
            << 432777 << 54 << field_count << QStringList{"serial_number=error"} << true;
        // A failed list read keeps the list's default "0" rather than showing "error", and the run
        // still makes all 54 requests.
        QTest::newRow("main filter fails: list kept")
            << 400137 << 54 << field_count << QStringList{"const_main_filter_list=0"} << true;
        QTest::newRow("lower per cent fails")
            << 449437 << 54 << field_count << QStringList{"min_consumption=error"} << true;
        QTest::newRow("output 1 link fails: group kept")
            << 400155 << 54 << field_count
            << QStringList{"impulse_link_uv1=Объем (масса) по модулю"} << true;
        QTest::newRow("output 2 KP fails")
            << 449395 << 54 << field_count << QStringList{"freq_koe_kp_uv2=error"} << true;
        QTest::newRow("output test mode fails: list kept")
            << 400168 << 54 << field_count << QStringList{"test_mode_list=выкл."} << true;
        QTest::newRow("current range fails: group kept")
            << 400058 << 54 << field_count << QStringList{"range_work=0-5 mA"} << true;
        // Both reads of this register fail, so the upper limit shows "error" in the flow link
        // group and in the test link group.
        QTest::newRow("shared upper limit fails in both link groups")
            << 449191 << 54 << field_count
            << QStringList{"high_limit=error", "high_limit_test=error"} << true;
        // A failed state read leaves the default text instead of "error".
        QTest::newRow("current state fails: text kept")
            << 300022 << 54 << field_count << QStringList{"current_status=Без ошибок"} << true;
        QTest::newRow("control input fails: group kept")
            << 400149 << 54 << field_count << QStringList{"active_level=Высокий"} << true;
        QTest::newRow("bit rate fails: list kept")
            << 400003 << 54 << field_count << QStringList{"rate_list=19200"} << true;
        QTest::newRow("inter-byte delay fails")
            << 416385 << 54 << field_count << QStringList{"delay=error"} << true;
        QTest::newRow("flow for 20 mA fails")
            << 449497 << 54 << field_count << QStringList{"q_high=error"} << true;
        QTest::newRow("HART test mode fails: list kept")
            << 400197 << 54 << field_count << QStringList{"test_mode_hart_list=выкл."} << true;
    }
    void readall() {
        QFETCH(int, fault);
        QFETCH(int, requests);
        QFETCH(int, filled);
        QFETCH(QStringList, changes);
        QFETCH(bool, rebuilt);
        meter_values();
        // A positive fault makes reads of that one register answer with an exception.
        if (fault > 0) meter().set_fault({sim::FaultKind::exception, fault, fault});
        // With no register given, the exception fault applies to every request.
        if (fault < 0) meter().set_fault({sim::FaultKind::exception});
        press(tab, "readall");
        // The traffic must be exactly the first `requests` entries of readall_traffic, so an
        // extra, missing or reordered read fails here.
        QCOMPARE(take_traffic(meter()), readall_traffic.mid(0, requests));
        // the end of the sequence builds "УВ1", "УВ2" and "Токовый выход" anew
        QCOMPARE(tab->findChild<QLineEdit*>("period_impulse_uv1") != nullptr, rebuilt);
        QCOMPARE(tab->findChild<QLineEdit*>("max_frequence_uv2") != nullptr, rebuilt);
        QCOMPARE(tab->findChild<QLineEdit*>("high_limit") != nullptr, rebuilt);
        QCOMPARE(config::flag_uv2, int(rebuilt));
        QCOMPARE(config::flag_current_exit, int(rebuilt));
        // Compared after the rebuild checks, because page() itself builds every sub-tab.
        QCOMPARE(page(), expected(filled, changes));
        QVERIFY(meter().log().empty());  // showing the page reads nothing
    }

    // What single register values are shown as.
    void read_conversions_data() {
        // "reference=word", "=f:float", "=u:u32" or "=fail" (the meter refuses its reads)
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("shown");
        // The cut-offs show the whole word in tenths: 0 shows "0.0" and 255 shows "25.5".
        QTest::newRow("cut-offs 0 and 255") << QStringList{"400135=0", "400136=255"}
                                            << QStringList{"descending=0.0", "ascending=25.5"};
        // l/min times 0.06 gives m3/h to three decimals: 1 shows "0.060" and -16.6667 shows
        // "-1.000".
        QTest::newRow("m3/h from l/min, three decimals")
            << QStringList{"449433=f:1", "449435=f:-16.6667"}
            << QStringList{"m3ch=0.060", "m3ch2=-1.000"};
        // A main-filter value with no list entry leaves the list at its default "0".
        QTest::newRow("main filter 11 has no entry")
            << QStringList{"400137=11"} << QStringList{"const_main_filter_list=0"};
        QTest::newRow("fast filters and averaging at their ends")
            << QStringList{"400138=0", "400194=0"}
            << QStringList{"number_fast_filter_list=3", "time_qsr_list=1 мин"};
        // Both 32-bit values are shown signed: 4294967295 becomes "-1", while 2147483647 stays
        // positive.
        QTest::newRow("object number and serial number, signed 32 bits")
            << QStringList{"432779=u:2147483647", "432777=u:4294967295"}
            << QStringList{"number_object=2147483647", "serial_number=-1"};
        // 124 and 128 both read as off; they differ only in the level radio group.
        QTest::newRow("type 124: off and low, nothing more read")
            << QStringList{"400154=124"} << QStringList{"type_uv1=Отключен", "level_uv1=Низкий"};
        QTest::newRow("type 128: off and high")
            << QStringList{"400154=128"} << QStringList{"type_uv1=Отключен", "level_uv1=Высокий"};
        QTest::newRow("logic output, event 3")
            << QStringList{"400154=1", "400155=3"}
            << QStringList{"type_uv1=Логический", "level_uv1=Низкий", "event_uv1=Реле дозатора"};
        // 10 lies one past the last event, 9, so the event group keeps its prior selection.
        QTest::newRow("logic output, event 10 just past the last: event kept")
            << QStringList{"400154=1", "400155=10"}
            << QStringList{"type_uv1=Логический", "event_uv1=Обратное направление потока"};
        QTest::newRow("logic output, event 9, the last")
            << QStringList{"400154=1", "400155=9"}
            << QStringList{"type_uv1=Логический", "event_uv1=Q > Qмакс. польз."};
        // A failed event read changes only the event; read_conversions still checks that the run
        // reaches its final HART read.
        QTest::newRow("logic output, event read fails: event kept, read-all goes on")
            << QStringList{"400154=1", "400155=fail"}
            << QStringList{"type_uv1=Логический", "event_uv1=Обратное направление потока"};
        QTest::newRow("logic output 2, event read fails: event kept, read-all goes on")
            << QStringList{"400156=1", "400157=fail"}
            << QStringList{"type_uv2=Логический", "event_uv2=Обратное направление потока"};
        QTest::newRow("logic output, event 12 keeps the event")
            << QStringList{"400154=129", "400155=12"}
            << QStringList{"type_uv1=Логический", "level_uv1=Высокий",
                           "event_uv1=Обратное направление потока"};
        QTest::newRow("frequency output, link 3 keeps the link")
            << QStringList{"400156=3", "400157=3"}
            << QStringList{"type_uv2=Частотный", "freq_link_uv2=Расход по модулю"};
        // 65535 tenths shows "6553.5", the top of the word range.
        QTest::newRow("F1 and F2 in tenths")
            << QStringList{"416420=0", "416421=65535"} << QStringList{"f1=0.0", "f2=6553.5"};
        QTest::newRow("current state 0 and link test")
            << QStringList{"300022=0", "400056=2"}
            << QStringList{"current_status=Без ошибок", "connection_current=Тест"};
        QTest::newRow("current state 1")
            << QStringList{"300022=1"} << QStringList{"current_status=Знач.>ВГ"};
        // Only the low byte counts: 258 is 0x0102, giving 2 and "Знач.<НГ", as in meter_values().
        QTest::newRow("current state 0x0102: the low byte, 2")
            << QStringList{"300022=258"} << QStringList{"current_status=Знач.<НГ"};
        // A state value with no text keeps the previous "Без ошибок".
        QTest::newRow("current state 3 keeps the text")
            << QStringList{"300022=3"} << QStringList{"current_status=Без ошибок"};
        QTest::newRow("control input 0 is high")
            << QStringList{"400149=0"} << QStringList{"active_level=Высокий"};
        // Rate 4 shows 19200; protocol 2 has no entry, so "RTU" is kept.
        QTest::newRow("rate 4 is 19200, protocol 2 kept")
            << QStringList{"400003=4", "400069=2"}
            << QStringList{"rate_list=19200", "protocol_list=RTU"};
        QTest::newRow("HART lists 2 kept")
            << QStringList{"400196=2", "400197=2"}
            << QStringList{"current_formulation_list=выкл.", "test_mode_hart_list=выкл."};
    }
    // Each row's words override meter_values(); then one read-all runs, and only the listed fields
    // are checked.
    void read_conversions() {
        QFETCH(QStringList, words);
        QFETCH(QStringList, shown);
        meter_values();
        // Both outputs start as type 0, so each reads only its type word unless a row sets 400154
        // or 400156 itself.
        meter().set_word(400154, 0);
        meter().set_word(400156, 0);
        // Each entry is "reference=value". The prefix selects float or 32-bit storage, and a plain
        // value is stored as one 16-bit word.
        for (const QString& word : words) {
            const int reference = word.section('=', 0, 0).toInt();
            const QString value = word.section('=', 1);
            // "fail" puts an exception fault on that register alone, so every other read is still
            // answered.
            if (value == "fail")
                meter().add_fault({sim::FaultKind::exception, reference, reference});
            else if (value.startsWith("f:"))
                meter().set_float(reference, value.mid(2).toFloat());
            else if (value.startsWith("u:"))
                meter().set_u32(reference, value.mid(2).toUInt());
            else
                meter().set_word(reference, value.toUShort());
        }
        press(tab, "readall");
        const QStringList traffic = take_traffic(meter());
        QVERIFY(!traffic.isEmpty());
        // The last request being the final HART read shows that no row ended read-all early, so
        // every listed field was reached.
        QCOMPARE(traffic.last(), QStringLiteral("R 449501 2"));  // read to the end
        const QStringList all = page();
        // The failure message prints the whole page, to show what the field held instead.
        for (const QString& expect : shown)
            QVERIFY2(all.contains(expect), qPrintable(expect + " not in " + all.join(" | ")));
    }

    // An output read as off reads nothing more; a logic one reads only its event.
    void output_reads_by_type_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("requests");
        // An output read as off sends only its type request.
        QTest::newRow("off") << 0 << QStringList{"R 400154 1"};
        QTest::newRow("logic") << 1 << QStringList{"R 400154 1", "R 400155 1"};
        // Impulse makes the same six requests as in readall_traffic, starting at index 12.
        QTest::newRow("impulse") << 2 << readall_traffic.mid(12, 6);
        // Frequency reads two frequency words, then the same period, KP, KPm, flow and link
        // registers as impulse.
        QTest::newRow("frequency")
            << 3 << QStringList{"R 400154 1", "R 416416 1", "R 416422 1", "R 416417 1",
                                "R 449389 2", "R 449469 2", "R 449387 2", "R 400155 1"};
    }
    void output_reads_by_type() {
        QFETCH(int, type);
        QFETCH(QStringList, requests);
        meter_values();
        meter().set_word(400154, type);
        press(tab, "readall");
        const QStringList traffic = take_traffic(meter());
        // Index 12 is the first request after the twelve identity requests.
        QCOMPARE(traffic.mid(12, requests.size()), requests);
        // The request right after output 1's reads must be output 2's type, so output 1 read
        // nothing more.
        QCOMPARE(traffic.at(12 + requests.size()), QStringLiteral("R 400156 1"));
    }

    // Writing KP in the frequency group changes what the impulse group reads.
    void shared_registers_of_the_output_types() {
        // The frequency type is selected so that freq_koe_kp_uv1 exists to type into.
        set_widgets(tab, {"type_uv1:Частотный"});
        type_into(tab, "freq_koe_kp_uv1", "42.125");
        // Writes the typed KP through the frequency group's button.
        press(tab, "freqentrykoekpuv1");
        // The meter now reports impulse type, so read-all fills the impulse group of output 1.
        meter().set_word(400154, 2);
        // Discards the write's traffic; only the values shown afterwards are checked.
        take_traffic(meter());
        press(tab, "readall");
        // Returns to "УВ1" so its widgets can be read directly.
        notebook()->setCurrentIndex(0);
        QCOMPARE(radio_text(tab, "type_uv1"), QStringLiteral("Импульсный"));
        // The value written through freq_koe_kp_uv1 comes back in koe_kp_uv1 with four decimals,
        // because both groups read the same register.
        QCOMPARE(find<QLineEdit>(tab, "koe_kp_uv1")->text(), QStringLiteral("42.1250"));
    }
};

// The QtTest entry point creates the application and runs every private slot. The moc include
// supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(TestMainParams)
#include "tst_main_params.moc"
