// The additional settings tab against a simulated meter: read-all on the wire and
// in the widgets, failed reads, the writes of every button, fields that do not
// convert, and the masked access password.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "support/fixture.h"
#include "tabs/add_params.h"
#include "tabs/widgets.h"

namespace {

// Every request read-all makes, in order, when every read succeeds.
const QStringList readall_traffic = {"R 400147 1", "I 349207 2", "I 349217 2", "R 416414 1",
                                     "R 416415 1", "R 400145 1", "R 400146 1", "R 400172 1",
                                     "R 400185 1", "R 400134 1", "R 400192 1", "R 449467 2",
                                     "R 416424 1", "R 400158 1"};

// The tab after construction, then after the test's own choices, then after a
// successful read-all of the registers set in `meter_values`.
const QString defaults =
    "0|0.000|0.000|0|0|0|0|Не обнулять расход|Вкл|Выкл|Выкл|1000.0|0|Не спрашивать";
// What set_widgets leaves after readall's setup: the lists and radios changed, the text fields
// untouched. A failed read of a list or radio shows these values again.
const QString before = "3|0.000|0.000|0|0|0|0|Обнулять расход|Выкл|Вкл|Вкл|1000.0|0|Спрашивать";
// The values of meter_values as shown. 250 becomes "0.250" and 1800000 becomes "1800.000", both in
// thousands. 1234 becomes "234", its last three digits. 1000.25 becomes "1000.2".
const QString all_read =
    "7|0.250|1800.000|65534|150|12|9|Не обнулять расход|Вкл|Выкл|Выкл|1000.2|234|Не спрашивать";

}  // namespace

// One link serves the whole program, and every test function gets a new Tab3 on it.
class TestAddParams : public QObject, TabOnLink<Tab3> {
    Q_OBJECT

    // Lists, fields and radio groups by the text the user sees.
    QString state() {
        auto list = [&](const char* name) { return find<QComboBox>(tab, name)->currentText(); };
        auto text = [&](const char* name) { return find<QLineEdit>(tab, name)->text(); };
        auto radio = [&](const char* name) { return radio_text(tab, name); };
        return QStringList{list("const_filter_list"),
                           text("current_resist"),
                           text("reference_resist"),
                           text("empty_pipe"),
                           text("ascending"),
                           text("ns_empty_pipe"),
                           text("conductivity"),
                           radio("enabled_empty_pipe"),
                           list("enabling_measurement_list"),
                           list("algoritm_compensation_list"),
                           list("calculation_weight_list"),
                           text("density"),
                           text("password_permissin"),
                           radio("enabled_password")}
            .join('|');
    }

    // Register 400185 at 0 shows "Вкл", while 400134 and 400192 at 0 show "Выкл". The writes table
    // confirms this: choosing "Выкл" for 400185 sends 1.
    void meter_values() {
        meter().set_word(400147, 7);
        meter().set_float(349207, 250.0f);
        meter().set_float(349217, 1800000.0f);
        meter().set_word(416414, 65534);
        meter().set_word(416415, 150);
        meter().set_word(400145, 12);
        meter().set_word(400146, 9);
        meter().set_word(400172, 0);
        meter().set_word(400185, 0);
        meter().set_word(400134, 0);
        meter().set_word(400192, 0);
        meter().set_float(449467, 1000.25f);  // a tie: one decimal rounds it to even
        meter().set_word(416424, 1234);
        meter().set_word(400158, 0);
    }

private slots:
    // If the link does not open, init's QVERIFY fails the test before a tab exists.
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }
    void init() { QVERIFY(fresh_tab()); }
    void cleanup() { drop_tab(); }

    // The log is empty after reopen, so any request here would come from building the tab.
    void builds_with_defaults_and_sends_nothing() {
        QCOMPARE(state(), defaults);
        QVERIFY(meter().log().empty());
        QCOMPARE(find<QLineEdit>(tab, "density")->accessibleName(),
                 QStringLiteral("Плотность вещества, кг/м3"));
        QCOMPARE(find<QPushButton>(tab, "entryascending")->text(), QStringLiteral("\nЗапись\n"));
    }

    // fault: the register whose reads the meter refuses (0: none; -1: every request).
    void readall_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("shown");
        // 14 is the full length of readall_traffic.
        QTest::newRow("every read answered") << 0 << 14 << all_read;
        // The list keeps "3" from `before`, and reading goes on to every later register.
        QTest::newRow("filter constant fails, list kept")
            << 400147 << 14
            << "3|0.250|1800.000|65534|150|12|9|Не обнулять расход|Вкл|Выкл|Выкл|1000.2|234|Не "
               "спрашивать";
        // Only two requests reach the wire, and the failed one is the last. The filter constant
        // read before it already shows 7, while the rest of `before` remains.
        QTest::newRow("current resistance fails, reading ends")
            << 349207 << 2
            << "7|0.000|0.000|0|0|0|0|Обнулять расход|Выкл|Вкл|Вкл|1000.0|0|Спрашивать";
        // The current resistance read first and succeeded, so 0.250 shows before reading stops.
        QTest::newRow("reference resistance fails, reading ends")
            << 349217 << 3
            << "7|0.250|0.000|0|0|0|0|Обнулять расход|Выкл|Вкл|Вкл|1000.0|0|Спрашивать";
        // A failed read into a text field shows "error" instead of keeping the old text.
        QTest::newRow("empty-pipe threshold fails")
            << 416414 << 14
            << "7|0.250|1800.000|error|150|12|9|Не обнулять расход|Вкл|Выкл|Выкл|1000.2|234|Не "
               "спрашивать";
        QTest::newRow("conductivity reaction time fails")
            << 400146 << 14
            << "7|0.250|1800.000|65534|150|12|error|Не обнулять расход|Вкл|Выкл|Выкл|1000.2|234|Не "
               "спрашивать";
        QTest::newRow("empty-pipe reaction fails, radio kept")
            << 400172 << 14
            << "7|0.250|1800.000|65534|150|12|9|Обнулять расход|Вкл|Выкл|Выкл|1000.2|234|Не "
               "спрашивать";
        QTest::newRow("conductivity check fails, list kept")
            << 400185 << 14
            << "7|0.250|1800.000|65534|150|12|9|Не обнулять расход|Выкл|Выкл|Выкл|1000.2|234|Не "
               "спрашивать";
        QTest::newRow("mass calculation fails, list kept")
            << 400192 << 14
            << "7|0.250|1800.000|65534|150|12|9|Не обнулять расход|Вкл|Выкл|Вкл|1000.2|234|Не "
               "спрашивать";
        QTest::newRow("density fails") << 449467 << 14
                                       << "7|0.250|1800.000|65534|150|12|9|Не обнулять "
                                          "расход|Вкл|Выкл|Выкл|error|234|Не спрашивать";
        // 13 requests mean 400158 is never asked. The password keeps 0, and its radio keeps
        // "Спрашивать".
        QTest::newRow("password fails, reading ends")
            << 416424 << 13
            << "7|0.250|1800.000|65534|150|12|9|Не обнулять "
               "расход|Вкл|Выкл|Выкл|1000.2|0|Спрашивать";
        QTest::newRow("password question fails, radio kept")
            << 400158 << 14
            << "7|0.250|1800.000|65534|150|12|9|Не обнулять "
               "расход|Вкл|Выкл|Выкл|1000.2|234|Спрашивать";
        // The filter read fails and keeps "3", then the current resistance fails and ends reading,
        // so `before` stands whole.
        QTest::newRow("meter answers nothing: lists and radios kept") << -1 << 2 << before;
    }
    // Setting `before` first makes a kept value visibly differ from what the meter holds. mid(0,
    // requests) takes the first `requests` entries of the expected order.
    void readall() {
        QFETCH(int, fault);
        QFETCH(int, requests);
        QFETCH(QString, shown);
        meter_values();
        set_widgets(tab, {"const_filter_list=3", "enabled_empty_pipe:Обнулять расход",
                          "enabling_measurement_list=Выкл", "algoritm_compensation_list=Вкл",
                          "calculation_weight_list=Вкл", "enabled_password:Спрашивать"});
        QCOMPARE(state(), before);
        // A positive fault refuses one register. A negative one refuses every request.
        if (fault > 0) meter().set_fault({sim::FaultKind::exception, fault, fault});
        if (fault < 0) meter().set_fault({sim::FaultKind::exception});
        press(tab, "readall");
        QCOMPARE(take_traffic(meter()), readall_traffic.mid(0, requests));
        QCOMPARE(state(), shown);
    }

    void converted_reads_data() {
        QTest::addColumn<int>("reference");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("shown");
        QTest::newRow("password 999 as read") << 416424 << 999.0f << "password_permissin"
                                              << "999";
        // 1000 keeps its last three digits, "000", shown as "0".
        QTest::newRow("password 1000 last digits") << 416424 << 1000.0f << "password_permissin"
                                                   << "0";
        QTest::newRow("password 65535 last digits") << 416424 << 65535.0f << "password_permissin"
                                                    << "535";
        QTest::newRow("resistance in kilohms, rounded to three decimals")
            << 349217 << 1234567.0f << "reference_resist"
            << "1234.567";
        // 0.5 ohm is 0.0005 kilohm, which rounds at three decimals to "0.001".
        QTest::newRow("resistance below one kilohm") << 349207 << 0.5f << "current_resist"
                                                     << "0.001";
    }
    void converted_reads() {
        QFETCH(int, reference);
        QFETCH(float, value);
        QFETCH(QString, field);
        QFETCH(QString, shown);
        // The password register holds a word, so the float is cast. The resistances are stored as
        // floats.
        if (reference == 416424)
            meter().set_word(reference, static_cast<uint16_t>(value));
        else
            meter().set_float(reference, value);
        press(tab, "readall");
        QCOMPARE(find<QLineEdit>(tab, field)->text(), shown);
    }

    // setup: the widget choices before the press; traffic: what the meter then sees.
    void writes_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("traffic");
        QTest::newRow("filter constant") << QStringList{"const_filter_list=10"}
                                         << "entrynumberobject" << QStringList{"W 400147 10"};
        QTest::newRow("start calibration")
            << QStringList{} << "entryresist" << QStringList{"W 400144 1"};
        QTest::newRow("thresholds")
            << QStringList{"empty_pipe=120", "ascending=65535"} << "entryascending"
            << QStringList{"W 416414 120", "W 416415 65535"};
        // 120 is written before "1.5" fails to convert, so only the first write reaches the meter.
        QTest::newRow("thresholds, bad second: first stands")
            << QStringList{"empty_pipe=120", "ascending=1.5"} << "entryascending"
            << QStringList{"W 416414 120"};
        QTest::newRow("thresholds, bad first: neither")
            << QStringList{"empty_pipe=abc", "ascending=7"} << "entryascending" << QStringList{};
        QTest::newRow("reaction times")
            << QStringList{"ns_empty_pipe=30", "conductivity=300"} << "entryconductivity"
            << QStringList{"W 400145 30", "W 400146 300"};
        // 65536 does not fit 16 bits, so the second write is dropped.
        QTest::newRow("reaction times, second out of range: first stands")
            << QStringList{"ns_empty_pipe=30", "conductivity=65536"} << "entryconductivity"
            << QStringList{"W 400145 30"};
        QTest::newRow("empty-pipe reaction default")
            << QStringList{} << "entryemptypipe" << QStringList{"W 400172 0"};
        QTest::newRow("empty-pipe reaction zeroes flow")
            << QStringList{"enabled_empty_pipe:Обнулять расход"} << "entryemptypipe"
            << QStringList{"W 400172 1"};
        QTest::newRow("conductivity check off")
            << QStringList{"enabling_measurement_list=Выкл"} << "entryenablingmeasurement"
            << QStringList{"W 400185 1"};
        QTest::newRow("compensation on")
            << QStringList{"algoritm_compensation_list=Вкл"} << "entryalgoritmcompensation"
            << QStringList{"W 400134 1"};
        QTest::newRow("mass calculation default off")
            << QStringList{} << "entrycalculationweight" << QStringList{"W 400192 0"};
        // The default density 1000.0 goes out as two words, "17530 0".
        QTest::newRow("density default")
            << QStringList{} << "entrydensity" << QStringList{"W 449467 " + float_words(1000.0f)};
        QTest::newRow("density") << QStringList{"density=998.5"} << "entrydensity"
                                 << QStringList{"W 449467 " + float_words(998.5f)};
        // A comma is not a decimal point here, so nothing is sent.
        QTest::newRow("density with a comma refused")
            << QStringList{"density=998,5"} << "entrydensity" << QStringList{};
        QTest::newRow("password") << QStringList{"password_permissin=123"}
                                  << "entrypasswordpermissin" << QStringList{"W 416424 123"};
        QTest::newRow("password not a number")
            << QStringList{"password_permissin=12a"} << "entrypasswordpermissin" << QStringList{};
        QTest::newRow("ask for the password") << QStringList{"enabled_password:Спрашивать"}
                                              << "entrypassword" << QStringList{"W 400158 1"};
    }
    void writes() {
        QFETCH(QStringList, setup);
        QFETCH(QString, button);
        QFETCH(QStringList, traffic);
        set_widgets(tab, setup);
        // The state is taken after setup, so the comparison sees only what the press changed.
        const QString shown = state();
        press(tab, button);
        QCOMPARE(take_traffic(meter()), traffic);
        QCOMPARE(state(), shown);  // nothing is read back
    }

    // Every radio button picked by its visible text, and the value that reaches the meter.
    void radio_text_to_wire_data() {
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        QTest::newRow("keep flow") << "enabled_empty_pipe:Не обнулять расход"
                                   << "entryemptypipe"
                                   << "W 400172 0";
        QTest::newRow("zero flow") << "enabled_empty_pipe:Обнулять расход"
                                   << "entryemptypipe"
                                   << "W 400172 1";
        QTest::newRow("do not ask") << "enabled_password:Не спрашивать"
                                    << "entrypassword"
                                    << "W 400158 0";
        QTest::newRow("ask") << "enabled_password:Спрашивать"
                             << "entrypassword"
                             << "W 400158 1";
    }
    void radio_text_to_wire() {
        QFETCH(QString, pick);
        QFETCH(QString, button);
        QFETCH(QString, request);
        // Clicking another button first makes the pick a real change before the press.
        pick_radio_afresh(tab, pick);
        press(tab, button);
        QCOMPARE(take_traffic(meter()), QStringList{request});
    }

    void password_is_masked_until_shown() {
        auto* password = find<QLineEdit>(tab, "password_permissin");
        auto* show = find<QCheckBox>(tab, "show_password");
        QCOMPARE(show->accessibleName(), QStringLiteral("Показать пароль"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        show->click();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        show->click();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // masking hides the text only: what is read is what is written
        meter().set_word(416424, 421);
        press(tab, "readall");
        press(tab, "entrypasswordpermissin");
        QCOMPARE(take_traffic(meter()).last(), QStringLiteral("W 416424 421"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
    }
};

// QTEST_MAIN builds the application and runs every private slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestAddParams)
#include "tst_add_params.moc"
