// The doser tab against a simulated meter: the polling cycle on the wire, read-all,
// the selected dose and its lamps, preset and command writes, the delays while
// reading, and the life of the worker (tab switch, restart, a lost link, window close).
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

#include "app/main_window.h"
#include "link/traffic.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/doser.h"
#include "tabs/widgets.h"

using namespace std::chrono_literals;

namespace {

// One polling cycle as the meter sees it.
const QStringList full_cycle = {"R 449441 2", "I 349235 2", "I 332809 2",
                                "I 349233 2", "I 332793 2", "I 300050 1"};

// Builds the expected log line for a float write: "W", the register, then the words that
// float_words makes of the value. The write tests compare whole lines built this way, so the
// value's encoding never has to be spelled out by hand.
QString w(int reference, float value) {
    return QStringLiteral("W %1 %2").arg(reference).arg(float_words(value));
}

// Every request is the next one of a polling cycle, from the first.
bool whole_cycles_in_order(const QStringList& traffic) {
    // The index wraps with the cycle length. The thirteenth request (i = 12) must be full_cycle[0]
    // again, "R 449441 2". An empty list passes, so callers also check that the size is a multiple
    // of six.
    for (int i = 0; i < traffic.size(); ++i)
        if (traffic[i] != full_cycle[i % full_cycle.size()]) return false;
    return true;
}

}  // namespace

// The tab, the link, the meter and the helpers press, find, type_into and take_traffic are used
// here without being declared. Each test gets a fresh Tab5 from init() and loses it in cleanup().
class TestDoser : public QObject, TabOnLink<Tab5> {
    Q_OBJECT

    QPushButton* button(const QString& name) { return find<QPushButton>(tab, name); }
    QLineEdit* field(const QString& name) { return find<QLineEdit>(tab, name); }
    QComboBox* list(const QString& name) { return find<QComboBox>(tab, name); }
    // Index of the one green lamp; -1 when none is green, -2 when several are.
    int green_lamp() {
        // The result is zero-based so it can be compared with the combo box index: lamp_dose12
        // green alone gives 11.
        int green = -1;
        for (int n = 1; n <= 16; ++n) {
            auto* lamp = find<Lamp>(tab, QStringLiteral("lamp_dose%1").arg(n));
            if (lamp->color() != LampColor::green) continue;
            // The first green lamp records its index. Any later green lamp turns the result to -2,
            // and it stays -2. For example, lamps 3 and 12 green give 2, then -2.
            green = green == -1 ? n - 1 : -2;
        }
        return green;
    }
    // Sets every lamp green first, so a test can tell that the code under test switched off the
    // lamps it did not choose.
    void light_all_lamps() {
        for (auto* lamp : tab->findChildren<Lamp*>()) lamp->setColor(LampColor::green);
    }
    bool reading_buttons() {
        // Both buttons are enabled on a fresh tab, so neither this helper nor idle_buttons holds
        // before the first start or stop.
        return !button("startread")->isEnabled() && button("stopread")->isEnabled();
    }
    bool idle_buttons() {
        return button("startread")->isEnabled() && !button("stopread")->isEnabled();
    }
    void start_reading() {
        // The doser must be the current tab before the press. Leaving the tab ends reading, as
        // leaving_the_tab_ends_reading shows.
        config::tab_num = doser_tab_position;
        press(tab, "startread");
        // The worker appears only after the half-second start delay, hence the wait rather than a
        // direct check.
        QTRY_COMPARE_WITH_TIMEOUT(tab->workers(), 1, 5000);
        QVERIFY(reading_buttons());
        QCOMPARE(config::flag_read_doser.load(), 1);
    }
    void stop_reading() {
        press(tab, "stopread");
        // Waiting for zero workers means the cycle in progress has ended, so the traffic taken
        // afterwards holds whole cycles.
        QTRY_COMPARE_WITH_TIMEOUT(tab->workers(), 0, 5000);
        QCoreApplication::sendPostedEvents();  // what the last cycle handed over
    }
    // Converts the meter's log to request lines and looks for an exact line.
    bool seen(const QString& line) { return wire(meter().log()).contains(line); }
    // The most doser workers seen running at once over `ms`.
    int most_workers_during(int ms) {
        // A single check of tab->workers() could miss a second worker that lives briefly. Sampling
        // every 5 ms with qWait keeps the event loop running, so starts and stops still happen
        // while counting.
        int most = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            most = std::max(most, tab->workers());
            QTest::qWait(5);
        }
        return most;
    }

private slots:
    // One simulated meter and link serve the whole test case. init() only reopens the link for
    // each test.
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }
    void init() {
        QVERIFY(reopen());
        // tab_num 0 keeps the doser tab from being current until a test chooses it. The read flag
        // starts cleared, so leftovers from the previous test cannot start or hold a reading.
        config::tab_num = 0;
        config::flag_read_doser = 0;
        // The tab has no parent, so cleanup must release it through drop_tab.
        tab = new Tab5(nullptr);
    }
    void cleanup() {
        // The worker is shut down before the tab is dropped. Clearing the faults keeps one test's
        // faults out of the next test.
        tab->shutdown();
        drop_tab();
        meter().clear_faults();
    }

    void creation_data() {
        // Each row names a field, its text on a fresh tab and its accessible name. Doses 1 to 8
        // are in m3 and doses 9 to 16 in t.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("set dose m3") << "given_dose_m3"
                                     << "0.00000"
                                     << "Заданная доза: м3";
        QTest::newRow("set dose t") << "given_dose_t"
                                    << "0.00000"
                                    << "Заданная доза: т";
        QTest::newRow("delivered m3") << "dialed_dose_m3"
                                      << "0.00000"
                                      << "Набранная доза: м3";
        QTest::newRow("delivered t") << "dialed_dose_t"
                                     << "0.00000"
                                     << "Набранная доза: т";
        QTest::newRow("time") << "accumulation_time"
                              << "0.00000"
                              << "Время накопления: с";
        QTest::newRow("state") << "accumulation_time_status"
                               << "Стоп дозирования"
                               << "Состояние дозирования:";
        QTest::newRow("dose 1") << "dose1"
                                << "0.00000"
                                << "Доза №1, м3";
        QTest::newRow("dose 8") << "dose8"
                                << "0.00000"
                                << "Доза №8, м3";
        QTest::newRow("dose 9") << "dose9"
                                << "0.00000"
                                << "Доза №9, т";
        QTest::newRow("dose 16") << "dose16"
                                 << "0.00000"
                                 << "Доза №16, т";
        QTest::newRow("actual volume") << "fact_value"
                                       << "0.00000"
                                       << "Фактический объем,м3";
    }
    void creation() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, accessible);
        QCOMPARE(field(name)->text(), text);
        QCOMPARE(field(name)->accessibleName(), accessible);
        // Only dose1 to dose16 and fact_value are editable. dialed_dose_m3 contains "dose" but
        // does not start with it, so it stays read-only.
        QCOMPARE(field(name)->isReadOnly(), !name.startsWith("dose") && name != "fact_value");
    }

    void lists_lamps_and_buttons() {
        // The meter log must be empty here because no request may be sent while the tab is being
        // built.
        QVERIFY(meter().log().empty());  // building the tab sends nothing
        QVERIFY(button("startread")->isEnabled() && button("stopread")->isEnabled());
        QCOMPARE(green_lamp(), -1);
        QStringList entries;
        // Collects every entry of the dose list so the whole list can be compared at once, in
        // order.
        for (int i = 0; i < list("choosed_dose")->count(); ++i)
            entries << list("choosed_dose")->itemText(i);
        QCOMPARE(entries,
                 QStringList({"Доза №1 (V)", "Доза №2 (V)", "Доза №3 (V)", "Доза №4 (V)",
                              "Доза №5 (V)", "Доза №6 (V)", "Доза №7 (V)", "Доза №8 (V)",
                              "Доза №9 (M)", "Доза №10 (M)", "Доза №11 (M)", "Доза №12 (M)",
                              "Доза №13 (M)", "Доза №14 (M)", "Доза №15 (M)", "Доза №16 (M)"}));
        QCOMPARE(list("choosed_dose")->currentIndex(), 0);
        QCOMPARE(list("calibration")->itemText(0), QStringLiteral("Стоп"));
        QCOMPARE(list("calibration")->itemText(1), QStringLiteral("Старт"));
        QCOMPARE(list("calibration")->count(), 2);
        QCOMPARE(list("calibration")->currentIndex(), 0);
        // The lamp's accessible name matches the list entry of the same dose.
        QCOMPARE(find<Lamp>(tab, "lamp_dose12")->accessibleName(), QStringLiteral("Доза №12 (M)"));
        const QStringList buttons = {"startread|Старт чтения",        "stopread|Стоп чтения",
                                     "entrychooseddose|Запись",       "entryreadall|Прочитать всё",
                                     "entrychooseddose1|Запись",      "entrychooseddose2|Запись",
                                     "startdosing|Старт дозирования", "stopdosing|Стоп дозирования",
                                     "entrycalibration|Запись",       "entryfactvalue|Запись"};
        // Each spec is "object name|caption", split at the bar.
        for (const QString& b : buttons)
            QCOMPARE(button(b.section('|', 0, 0))->text(), b.section('|', 1));
    }

    // The worker reads its six registers in order, cycle after cycle; a stop lets the
    // cycle in progress end.
    void polling_cycle_on_the_wire() {
        // Each register gets a different value, so a value shown in the wrong field would fail a
        // compare.
        meter().set_float(449441, 1.5f);
        meter().set_float(349235, 0.75f);
        meter().set_float(332809, 0.25f);
        meter().set_float(349233, 0.125f);
        // The accumulation time is read as an unsigned 32-bit value and shown without decimals, as
        // "3725".
        meter().set_u32(332793, 3725);
        // State 2 is expected to show "Идет дозирование".
        meter().set_word(300050, 2);
        start_reading();
        // Thirteen requests are two full cycles plus the start of a third, so the stop arrives in
        // the middle of a cycle.
        QVERIFY(meter().wait_for_requests(13, 5000ms));
        stop_reading();
        QVERIFY(idle_buttons());
        QCOMPARE(config::flag_read_doser.load(), 0);
        const QStringList traffic = take_traffic(meter());
        // A size that is a multiple of six, with every request in cycle order, shows that the
        // interrupted cycle ran to its end rather than being cut short.
        QVERIFY2(traffic.size() % 6 == 0 && whole_cycles_in_order(traffic),
                 qPrintable(traffic.join(", ")));
        // Floats are shown with five decimals: 1.5 becomes "1.50000".
        QCOMPARE(field("given_dose_m3")->text(), QStringLiteral("1.50000"));
        QCOMPARE(field("given_dose_t")->text(), QStringLiteral("0.75000"));
        QCOMPARE(field("dialed_dose_m3")->text(), QStringLiteral("0.25000"));
        QCOMPARE(field("dialed_dose_t")->text(), QStringLiteral("0.12500"));
        QCOMPARE(field("accumulation_time")->text(), QStringLiteral("3725"));
        QCOMPARE(field("accumulation_time_status")->text(), QStringLiteral("Идет дозирование"));
        // take_traffic emptied the log above, so any request sent after the stop would show up
        // here.
        QTest::qWait(200);
        QVERIFY(meter().log().empty());  // stopped for good
    }

    void dosing_state_data() {
        // Each row gives the state word in 300050, which register fails, and the expected state
        // text and given dose.
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("failing");  // -1 none, 0 every read, else that register's
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("dose");
        // States 0 to 2 each have a text. State 3 has none, so the row seeded with "был" expects
        // that text to stay.
        QTest::newRow("0") << 0 << -1 << "Стоп дозирования"
                           << "2.00000";
        QTest::newRow("1") << 1 << -1 << "Старт дозирования"
                           << "2.00000";
        QTest::newRow("2") << 2 << -1 << "Идет дозирование"
                           << "2.00000";
        QTest::newRow("3 leaves the text") << 3 << -1 << "был"
                                           << "2.00000";
        // the state was not read, but the meter answered: the text read last stands
        QTest::newRow("failed state read") << 1 << 300050 << "был"
                                           << "2.00000";
        QTest::newRow("whole cycle failed") << 1 << 0 << "нет ответа"
                                            << "error";
    }
    void dosing_state() {
        QFETCH(int, state);
        QFETCH(int, failing);
        QFETCH(QString, shown);
        QFETCH(QString, dose);
        // The given dose, the accumulation time and the delivered mass get fixed values so that
        // each row can check them against "error".
        meter().set_word(300050, state);
        meter().set_float(449441, 2.0f);
        meter().set_u32(332793, 9);
        meter().set_float(349233, 0.0f);
        // A fault range from register 0 to 0 fails every read. A range of one register fails only
        // that register.
        if (failing >= 0) meter().set_fault({sim::FaultKind::exception, failing, failing});
        // Seeds the state text so that rows which must leave it alone can prove it.
        field("accumulation_time_status")->setText("был");
        start_reading();
        // Six requests are one whole cycle, so each field has been read once before the stop.
        QVERIFY(meter().wait_for_requests(6, 5000ms));
        stop_reading();
        QCOMPARE(field("accumulation_time_status")->text(), shown);
        QCOMPARE(field("given_dose_m3")->text(), dose);
        // Register 349233 holds 0.0. Only the row where every read fails shows "error" here.
        QCOMPARE(field("dialed_dose_t")->text(), failing == 0 ? "error" : "0.00000");
        QCOMPARE(field("accumulation_time")->text(), failing == 0 ? "error" : "9");
    }

    // The meter falls silent while the worker polls: once a whole cycle went unanswered
    // the state is no longer "Идет дозирование", polling goes on, and the first answer
    // shows the state again.
    void silent_meter_leaves_the_state_unknown() {
        // State 2 first, so that the later change to "нет ответа" can be seen.
        meter().set_word(300050, 2);
        start_reading();
        QTRY_COMPARE(field("accumulation_time_status")->text(), QStringLiteral("Идет дозирование"));
        // The silence fault makes the meter stop answering, while the line stays open.
        meter().set_fault({sim::FaultKind::silence});
        QTRY_COMPARE_WITH_TIMEOUT(field("accumulation_time_status")->text(),
                                  QStringLiteral("нет ответа"), 5000);
        // Unlike a hang-up, silence does not end the worker, and the buttons still show a reading
        // in progress.
        QCOMPARE(tab->workers(), 1);
        QVERIFY(reading_buttons());
        // Once the faults are cleared, the next answered cycle must bring the state text back
        // without a restart.
        meter().clear_faults();
        QTRY_COMPARE_WITH_TIMEOUT(field("accumulation_time_status")->text(),
                                  QStringLiteral("Идет дозирование"), 5000);
    }

    // The line hangs up while the worker polls: the worker stops and makes no more
    // tries, the buttons are those of a stopped reading, and the dosing state says the
    // link is gone instead of "Идет дозирование" from before.
    void lost_link_stops_polling() {
        meter().set_word(300050, 2);
        start_reading();
        // Seven requests mean one cycle is complete and the next one has begun, so the state has
        // already been shown.
        QVERIFY(meter().wait_for_requests(full_cycle.size() + 1, 5000ms));
        QTRY_COMPARE(field("accumulation_time_status")->text(), QStringLiteral("Идет дозирование"));
        // Only traffic after this mark is examined, so the requests from before the hang-up are
        // left out.
        const uint64_t mark = traffic::last_number();
        // The hang-up fault is placed on 332809, the third register of a cycle, so the line drops
        // in the middle of a cycle.
        meter().set_fault({sim::FaultKind::hang_up, 332809, 332809});
        QTRY_COMPARE_WITH_TIMEOUT(tab->workers(), 0, 5000);
        // After the worker count reaches zero, this wait gives a worker that was still polling
        // time to try again, and its tries would show in the traffic.
        QTest::qWait(1200);  // a worker still polling would have tried twice by now
        QCoreApplication::sendPostedEvents();
        int tries_after_the_loss = 0;
        bool hung_up = false;
        bool lost = false;
        // Only entries from the doser thread are counted. The increment happens before lost is
        // updated, so the try that found the line gone is not counted as a try after the loss.
        for (const auto& entry : traffic::entries_after(mark)) {
            if (entry.thread != traffic::ThreadKind::doser) continue;
            if (lost) ++tries_after_the_loss;
            hung_up = hung_up || entry.reference == 332809;
            // the try that found the line gone; a slow machine may first see the closing
            // line as a try with no answer
            lost = lost || (hung_up && entry.outcome == traffic::Outcome::not_sent);
        }
        QVERIFY(lost);
        QCOMPARE(tries_after_the_loss, 0);
        QVERIFY(idle_buttons());
        QCOMPARE(config::flag_read_doser.load(), 0);
        // A lost link shows "нет связи", while a silent meter shows "нет ответа".
        QCOMPARE(field("accumulation_time_status")->text(), QStringLiteral("нет связи"));
        // 332809 is the register whose read hit the hang-up, so its field shows "error".
        QCOMPARE(field("dialed_dose_m3")->text(), QStringLiteral("error"));
        // a new line for the tests after this one
        meter().stop();
        meter().clear_faults();
        QVERIFY(meter().start());
    }

    void read_all_data() {
        // chosen is written to 400186 as the meter's selected dose. Rows 16 and 300 are out of
        // range and must leave the list and the lamps alone.
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("calibration");
        QTest::addColumn<QString>("list_text");
        QTest::addColumn<int>("green");
        QTest::addColumn<QString>("calibration_text");
        QTest::newRow("dose 12") << 11 << 0 << "Доза №12 (M)" << 11 << "Стоп";
        QTest::newRow("dose 1") << 0 << 1 << "Доза №1 (V)" << 0 << "Старт";
        QTest::newRow("dose 8") << 7 << 0 << "Доза №8 (V)" << 7 << "Стоп";
        QTest::newRow("dose 9") << 8 << 0 << "Доза №9 (M)" << 8 << "Стоп";
        QTest::newRow("dose 16") << 15 << 0 << "Доза №16 (M)" << 15 << "Стоп";
        // For out-of-range rows, the list keeps the index set before the read, 5 ("Доза №6 (V)"),
        // and the calibration list keeps "Старт".
        QTest::newRow("16: no entry, no lamp") << 16 << 2 << "Доза №6 (V)" << -1 << "Старт";
        QTest::newRow("300: no entry, no lamp") << 300 << 7 << "Доза №6 (V)" << -1 << "Старт";
    }
    void read_all() {
        QFETCH(int, chosen);
        QFETCH(int, calibration);
        QFETCH(QString, list_text);
        QFETCH(int, green);
        QFETCH(QString, calibration_text);
        meter().set_word(400186, chosen);
        for (int n = 1; n <= 16; ++n)
            meter().set_float(n <= 8 ? 449443 + 2 * (n - 1) : 449473 + 2 * (n - 9), n + 0.5f);
        meter().set_word(400187, calibration);
        // 449459 holds the actual volume.
        meter().set_float(449459, 2.5f);
        // Dose 3 sits at 449443 + 4. This failure must not stop the reads after it.
        meter().set_fault({sim::FaultKind::exception, 449447, 449448});  // dose 3
        list("choosed_dose")->setCurrentIndex(5);
        // The calibration list starts on the other entry from the meter's value 0 or 1, so a
        // correct text proves the read changed it. Out-of-range values leave it on "Старт".
        list("calibration")->setCurrentIndex(calibration == 0 ? 1 : calibration == 1 ? 0 : 1);
        light_all_lamps();
        press(tab, "entryreadall");
        // The expected order is the selected dose, the eight volume doses, the eight mass doses,
        // the calibration, and the actual volume.
        QStringList expected = {"R 400186 1"};
        for (int i = 0; i < 8; ++i) expected << QStringLiteral("R %1 2").arg(449443 + 2 * i);
        for (int i = 0; i < 8; ++i) expected << QStringLiteral("R %1 2").arg(449473 + 2 * i);
        expected << "R 400187 1"
                 << "R 449459 2";
        QCOMPARE(take_traffic(meter()), expected);
        QCOMPARE(list("choosed_dose")->currentText(), list_text);
        QCOMPARE(green_lamp(), green);
        QCOMPARE(field("dose1")->text(), QStringLiteral("1.50000"));
        QCOMPARE(field("dose3")->text(), QStringLiteral("error"));
        QCOMPARE(field("dose8")->text(), QStringLiteral("8.50000"));
        QCOMPARE(field("dose9")->text(), QStringLiteral("9.50000"));
        QCOMPARE(field("dose16")->text(), QStringLiteral("16.50000"));
        QCOMPARE(list("calibration")->currentText(), calibration_text);
        QCOMPARE(field("fact_value")->text(), QStringLiteral("2.50000"));
    }

    void read_all_stops_when_the_selected_dose_fails() {
        // A failed read of the selected dose must end read-all before any other request is sent.
        meter().set_fault({sim::FaultKind::exception, 400186, 400186});
        list("choosed_dose")->setCurrentIndex(5);
        field("dose1")->setText("7");
        light_all_lamps();
        press(tab, "entryreadall");
        QCOMPARE(take_traffic(meter()), QStringList{"R 400186 1"});
        // The lamps are switched off even though the read failed, while the list and the dose
        // fields keep what they had.
        QCOMPARE(green_lamp(), -1);
        QCOMPARE(list("choosed_dose")->currentIndex(), 5);
        QCOMPARE(field("dose1")->text(), QStringLiteral("7"));
    }

    // The meter's answer, not the choice, decides the list and the lamp.
    void write_selected_dose_data() {
        QTest::addColumn<int>("choice");
        // With function 6 refused, the row names show the write not applied and the meter keeping
        // dose 3. With function 3 refused, the read back fails.
        QTest::addColumn<int>("refused_function");  // the meter refuses this function at 400186
        QTest::addColumn<QString>("list_text");
        QTest::addColumn<int>("green");
        QTest::newRow("dose 12") << 11 << 0 << "Доза №12 (M)" << 11;
        QTest::newRow("dose 1") << 0 << 0 << "Доза №1 (V)" << 0;
        // The meter still holds 2 after the refused write, so the list and lamp follow that: dose
        // 3, index 2.
        QTest::newRow("meter keeps dose 3") << 11 << 6 << "Доза №3 (V)" << 2;
        // Without a read-back value, the list keeps the choice and no lamp is lit.
        QTest::newRow("read back fails") << 11 << 3 << "Доза №12 (M)" << -1;
    }
    void write_selected_dose() {
        QFETCH(int, choice);
        QFETCH(int, refused_function);
        QFETCH(QString, list_text);
        QFETCH(int, green);
        meter().set_word(400186, 2);
        if (refused_function)
            meter().set_fault(
                {sim::FaultKind::exception, 400186, 400186, {}, 2, -1, refused_function});
        list("choosed_dose")->setCurrentIndex(choice);
        light_all_lamps();
        press(tab, "entrychooseddose");
        // The read back is sent even after a refused write.
        QCOMPARE(take_traffic(meter()),
                 QStringList({QStringLiteral("W 400186 %1").arg(choice), "R 400186 1"}));
        QCOMPARE(list("choosed_dose")->currentText(), list_text);
        QCOMPARE(green_lamp(), green);
    }

    void write_presets_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<int>("first");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("traffic");
        // The inputs cover exponent notation, a negative value, zero, and spaces around the
        // number; each must be written as the float beside it.
        const QStringList plain = {"1.5", "2", "0.25", "100", "1e3", "-1", "0", " 3.75 "};
        const float values[] = {1.5f, 2, 0.25f, 100, 1000, -1, 0, 3.75f};
        QStringList volume, mass;
        for (int i = 0; i < 8; ++i) {
            volume << w(449443 + 2 * i, values[i]);
            mass << w(449473 + 2 * i, values[i]);
        }
        QStringList comma = plain;
        comma[2] = "0,25";
        QStringList empty_first = plain;
        empty_first[0] = "";
        QTest::newRow("volume doses") << "entrychooseddose1" << 1 << plain << volume;
        QTest::newRow("mass doses") << "entrychooseddose2" << 9 << plain << mass;
        // The comma in dose 3 is refused: doses 1 and 2 are written, then the handler stops
        // without writing dose 3 or anything after it.
        QTest::newRow("decimal comma in dose 3")
            << "entrychooseddose1" << 1 << comma << volume.mid(0, 2);
        // An empty first field stops the handler before any write.
        QTest::newRow("empty dose 9") << "entrychooseddose2" << 9 << empty_first << QStringList{};
    }
    void write_presets() {
        QFETCH(QString, handler);
        QFETCH(int, first);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, traffic);
        // Collects any message box shown, because a refused value must end the handler without
        // one.
        MessageBoxCatcher boxes;
        for (int i = 0; i < 8; ++i)
            type_into(tab, QStringLiteral("dose%1").arg(first + i), texts[i]);
        // A value in the other column, which must not appear in the traffic.
        field(first == 1 ? "dose9" : "dose1")->setText("5");  // the other column stays out
        press(tab, handler);
        QCOMPARE(take_traffic(meter()), traffic);
        // Lets a message box that was queued after the handler appear before the catcher is
        // checked.
        QTest::qWait(50);
        QVERIFY(boxes.seen.isEmpty());
    }

    void commands_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<int>("calibration");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QStringList>("traffic");
        // The dosing commands write 1 or 0 to 400188. The calibration command writes the list
        // index to 400187.
        QTest::newRow("start dosing") << "startdosing" << 0 << "" << QStringList{"W 400188 1"};
        QTest::newRow("stop dosing") << "stopdosing" << 1 << "" << QStringList{"W 400188 0"};
        QTest::newRow("calibration start")
            << "entrycalibration" << 1 << "" << QStringList{"W 400187 1"};
        QTest::newRow("calibration stop")
            << "entrycalibration" << 0 << "" << QStringList{"W 400187 0"};
        QTest::newRow("actual volume")
            << "entryfactvalue" << 1 << "12.5" << QStringList{w(449459, 12.5f)};
        // A decimal comma in the actual volume sends nothing.
        QTest::newRow("actual volume, comma") << "entryfactvalue" << 1 << "12,5" << QStringList{};
    }
    void commands() {
        QFETCH(QString, handler);
        QFETCH(int, calibration);
        QFETCH(QString, actual);
        QFETCH(QStringList, traffic);
        list("calibration")->setCurrentIndex(calibration);
        type_into(tab, "fact_value", actual);
        press(tab, handler);
        QCOMPARE(take_traffic(meter()), traffic);
        // Commands never touch the state text; only polling changes it.
        QCOMPARE(field("accumulation_time_status")->text(), QStringLiteral("Стоп дозирования"));
    }

    void first_cycle_after_half_a_second() {
        config::tab_num = doser_tab_position;
        QElapsedTimer clock;
        clock.start();
        press(tab, "startread");
        // Right after the press nothing has been sent, because the first cycle waits half a
        // second.
        QVERIFY(meter().log().empty());
        QVERIFY(button("startread")->isEnabled());  // the buttons change with the start
        QTRY_VERIFY_WITH_TIMEOUT(!meter().log().empty(), 5000);
        // The bound is 490 rather than 500, which leaves room for the timer's granularity.
        QVERIFY2(clock.elapsed() >= 490, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(reading_buttons());
    }

    // While the worker polls, a handler's traffic comes 1 s after the press.
    void handlers_wait_while_reading_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("line");
        QTest::newRow("start dosing") << "startdosing"
                                      << "W 400188 1";
        QTest::newRow("read all") << "entryreadall"
                                  << "R 400186 1";
        // The selected-dose write uses the list's current index, 0 on a fresh tab.
        QTest::newRow("selected dose") << "entrychooseddose"
                                       << "W 400186 0";
        // The volume handler writes all eight fields as they stand, "0.00000" on a fresh tab. The
        // last write, dose 8 at 449457, shows the handler ran to its end.
        QTest::newRow("volume doses") << "entrychooseddose1"
                                      << "W 449457 0 0";
        QTest::newRow("actual volume") << "entryfactvalue"
                                       << "W 449459 0 0";
    }
    void handlers_wait_while_reading() {
        QFETCH(QString, handler);
        QFETCH(QString, line);
        start_reading();
        // Three requests put the worker in the middle of a cycle when the handler is pressed.
        QVERIFY(meter().wait_for_requests(3, 5000ms));
        meter().clear_log();
        QElapsedTimer clock;
        clock.start();
        press(tab, handler);
        // The handler's traffic must not appear right after the press.
        QVERIFY(!seen(line));
        QTRY_VERIFY_WITH_TIMEOUT(seen(line), 5000);
        QVERIFY2(clock.elapsed() >= 990, qPrintable(QString::number(clock.elapsed())));
        // The delayed handler leaves the single worker running.
        QCOMPARE(tab->workers(), 1);
    }

    // Commands reach the meter in the order pressed, whatever waits before them: the 1 s
    // wait while reading belongs to the queue, so a later press never overtakes it, and a
    // stop of reading in between does not let the next command jump ahead.
    void commands_keep_the_order_pressed_data() {
        QTest::addColumn<bool>("reading");
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QStringList>("writes");
        QTest::newRow("start, stop reading, stop")
            << true << QStringList{"startdosing", "stopread", "stopdosing"}
            << QStringList{"W 400188 1", "W 400188 0"};
        QTest::newRow("stop reading first")
            << true << QStringList{"stopread", "startdosing", "stopdosing"}
            << QStringList{"W 400188 1", "W 400188 0"};
        QTest::newRow("doses, then stop") << true << QStringList{"entrycalibration", "stopdosing"}
                                          << QStringList{"W 400187 1", "W 400188 0"};
        QTest::newRow("reading off") << false << QStringList{"startdosing", "stopdosing"}
                                     << QStringList{"W 400188 1", "W 400188 0"};
    }
    void commands_keep_the_order_pressed() {
        QFETCH(bool, reading);
        QFETCH(QStringList, presses);
        QFETCH(QStringList, writes);
        // Calibration index 1 makes entrycalibration write 1.
        list("calibration")->setCurrentIndex(1);
        if (reading) start_reading();
        meter().clear_log();
        for (const QString& name : presses) press(tab, name);
        // A 6 s timeout, since each press made while reading may wait its own second.
        QTRY_COMPARE_WITH_TIMEOUT(wire(meter().log()).filter(QRegularExpression("^W ")).size(),
                                  writes.size(), 6000);
        QTest::qWait(300);  // nothing more comes
        QCOMPARE(wire(meter().log()).filter(QRegularExpression("^W ")), writes);
        // The last write in every row is "W 400188 0", so the dosing register must end at 0.
        QCOMPARE(meter().word(dosing_command_reg), 0);  // the meter was left stopped
    }

    // "Стоп чтения" while the start waits its half second: reading does not start.
    void stop_during_the_start_wait() {
        config::tab_num = doser_tab_position;
        press(tab, "startread");
        press(tab, "stopread");
        // The sampling runs past the half-second delay, so a worker started late would still be
        // counted.
        QCOMPARE(most_workers_during(1200), 0);
        QVERIFY(meter().log().empty());
        QVERIFY(idle_buttons());
        QCOMPARE(config::flag_read_doser.load(), 0);
    }

    // A refused value in a delayed handler ends it silently; reading goes on.
    void delayed_handler_ends_at_a_refused_value() {
        MessageBoxCatcher boxes;
        // Dose 3 holds a comma, so writing stops after the first two doses. Doses 4 to 8 keep
        // their initial texts and are never sent.
        type_into(tab, "dose1", "1");
        type_into(tab, "dose2", "2");
        type_into(tab, "dose3", "1,5");
        start_reading();
        press(tab, "entrychooseddose1");
        // The write of dose 2 at 449445 is the last one expected.
        QTRY_VERIFY_WITH_TIMEOUT(seen(w(449445, 2)), 5000);
        // the handler ran to its refused field: the writes before it stand, none after
        const QStringList writes = wire(meter().log()).filter(QRegularExpression("^W "));
        QCOMPARE(writes, QStringList({w(449443, 1), w(449445, 2)}));
        // Reading goes on after the refused field, and no message box appears.
        QCOMPARE(tab->workers(), 1);
        QVERIFY(boxes.seen.isEmpty());
    }

    void leaving_the_tab_ends_reading() {
        start_reading();
        QVERIFY(meter().wait_for_requests(2, 5000ms));
        // Switching to another tab must end the worker after its current cycle.
        config::tab_num = 3;
        QTRY_COMPARE_WITH_TIMEOUT(tab->workers(), 0, 5000);
        QTRY_VERIFY(idle_buttons());
        QCOMPARE(config::flag_read_doser.load(), 0);
        const QStringList traffic = take_traffic(meter());
        // The traffic must hold only whole cycles, so the cycle in progress finished before the
        // worker ended.
        QVERIFY2(traffic.size() % 6 == 0 && whole_cycles_in_order(traffic),
                 qPrintable(traffic.join(", ")));
        config::tab_num = doser_tab_position;  // coming back does not resume reading
        QTest::qWait(300);
        QVERIFY(meter().log().empty());
        QCOMPARE(tab->workers(), 0);
    }

    // Slow answers keep the stopped worker in its last cycle when the restart comes.
    void restart_right_after_a_stop_leaves_one_worker() {
        // The link is reopened with 400 before late answers are turned on.
        QVERIFY(link->open(400));
        // Each answer comes 100 ms late, so a cycle takes at least 600 ms and the stopped worker
        // is still in its last cycle when the start arrives.
        meter().set_fault({sim::FaultKind::late, 0, 0, 100ms});
        start_reading();
        QVERIFY(meter().wait_for_requests(2, 5000ms));
        press(tab, "stopread");
        press(tab, "startread");
        // Two workers must never be running at once during the restart.
        QCOMPARE(most_workers_during(2500), 1);
        QCOMPARE(tab->workers(), 1);
        QVERIFY(reading_buttons());
        const QStringList traffic = take_traffic(meter());
        // More than two cycles' worth of requests, all in cycle order, shows that the new worker
        // began its cycles from the first register only after the old one had finished.
        QVERIFY2(traffic.size() > 12 && whole_cycles_in_order(traffic),
                 qPrintable(traffic.join(", ")));
    }

    // A second press while the start waits its half second starts nothing more.
    void double_start_leaves_one_worker() {
        config::tab_num = doser_tab_position;
        press(tab, "startread");
        press(tab, "startread");
        // Exactly one worker: the second press neither adds a worker nor cancels the first.
        QCOMPARE(most_workers_during(1200), 1);
        QVERIFY(reading_buttons());
    }

    void writing_mass_doses_while_reading_leaves_one_worker() {
        start_reading();
        press(tab, "entrychooseddose2");
        // 449487 is dose 16 (449473 + 14), the last of the mass writes.
        QTRY_VERIFY_WITH_TIMEOUT(seen("W 449487 0 0"), 5000);
        // After the handler, reading keeps its single worker and its flag.
        QCOMPARE(most_workers_during(1000), 1);
        QCOMPARE(tab->workers(), 1);
        QVERIFY(reading_buttons());
        QCOMPARE(config::flag_read_doser.load(), 1);
    }

    // The window's close ends the worker within the exchange in flight, not the cycle.
    void closing_the_window_joins_the_worker() {
        QVERIFY(link->open(400));
        // Late answers keep one exchange in flight when the window closes.
        meter().set_fault({sim::FaultKind::late, 0, 0, 100ms});
        MainWindow window;
        window.show();
        window.tabs->setCurrentIndex(doser_tab_position);
        // Selecting the tab updates tab_num, which reading needs in order to start.
        QCOMPARE(config::tab_num.load(), doser_tab_position);
        press(window.tab5, "startread");
        QTRY_COMPARE_WITH_TIMEOUT(window.tab5->workers(), 1, 5000);
        QVERIFY(meter().wait_for_requests(2, 5000ms));
        const size_t before = meter().log().size();
        window.close();
        // This is checked right after close without waiting, so the close itself must have ended
        // the worker.
        QCOMPARE(window.tab5->workers(), 0);
        const size_t after = meter().log().size();
        // At most one more request: the exchange already in flight when close was called.
        QVERIFY2(after <= before + 1,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QTest::qWait(300);
        // Nothing may arrive after the close has returned.
        QCOMPARE(meter().log().size(), after);
    }
};

// Runs the test class with an application object, which the widgets and the worker's posted events
// need.
QTEST_MAIN(TestDoser)
#include "tst_doser.moc"
