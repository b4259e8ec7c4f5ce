// The measurement tab against a simulated meter with fixed values: the polling cycle
// on the wire, what each field shows, failures, a lost link, stopping, tab changes,
// closing, and the worker sharing the link with writes from the user-interface thread.
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <limits>

#include "app/main_window.h"
#include "link/registers.h"
#include "link/traffic.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/measure.h"
#include "tabs/widgets.h"

using namespace std::chrono_literals;

namespace {

// One polling cycle as the meter sees it.
const QStringList cycle = {"I 332799 2", "I 349237 2", "I 349231 2", "I 349205 2", "R 432775 2",
                           "I 332801 2", "I 332803 2", "I 332805 2", "I 332807 2", "I 332857 2",
                           "I 332859 2", "I 332861 2", "I 332863 2", "I 332809 2", "I 349233 2",
                           "I 332793 2", "I 300050 1", "I 349209 2", "I 349211 2", "I 316398 1",
                           "I 332795 2", "I 332797 2", "I 316483 1", "I 300039 1", "I 300040 1",
                           "I 349207 2", "I 349225 2", "I 349215 2", "I 316396 1"};

// Text that MessageBoxCatcher records for the one message box a failed cycle raises. Every failing
// test expects catcher->seen to hold this entry and nothing else.
const QString failure_message =
    "Ошибка|Во время чтения возникли ошибки. Периодическое чтение остановлено.";

// Finds where a register reference sits in cycle by the second space-separated field of each
// request, or returns -1 if it is never polled. For example, 332799 gives 0 and 349215 gives 27,
// so cycle_index(r) + 1 is the number of requests sent up to and including r.
int cycle_index(int reference) {
    for (int i = 0; i < cycle.size(); ++i)
        if (cycle[i].section(' ', 1, 1).toInt() == reference) return i;
    return -1;
}

// A fault under which the meter answers reads of this one reference with an exception. The same
// reference fills both of the fault's reference fields.
sim::Fault exception_on(int reference) { return {sim::FaultKind::exception, reference, reference}; }

// Holds one answer back long enough for the test to act while the worker waits on it.
sim::Fault held(int reference) { return {sim::FaultKind::late, reference, reference, 300ms, 2, 1}; }

}  // namespace

// Each test function runs against a fresh Tab1 built in init() and removed by drop_tab() in
// cleanup(), with the link opened anew each time. Tests that need tab changes or window closing
// build their own MainWindow and use its tab1 instead.
class TestMeasure : public QObject, TabOnLink<Tab1> {
    Q_OBJECT
    MessageBoxCatcher* catcher = nullptr;

    // Looks up a line edit by object name. A misspelt or absent name yields "<missing>" instead of
    // a null dereference, so it fails as a readable comparison.
    QString text(const QString& name) {
        auto* field = find<QLineEdit>(tab, name);
        return field ? field->text() : QStringLiteral("<missing>");
    }
    // "start stop flag": the buttons' enabled states and flag_stopread_measure.
    QString buttons(QWidget* root) {
        // Packs both buttons' enabled states and the stop flag into one string, so one QCOMPARE
        // checks all three. "1 1 0" is the fresh tab, "0 1 0" is polling, "1 0 1" is stop pressed
        // while a cycle still runs, and "1 0 0" is the worker finished.
        return QStringLiteral("%1 %2 %3")
            .arg(int(find<QPushButton>(root, "startread")->isEnabled()))
            .arg(int(find<QPushButton>(root, "stopread")->isEnabled()))
            .arg(config::flag_stopread_measure.load());
    }
    // Runs exactly one cycle: "Стоп чтения" lands while the cycle's first answer is held.
    void one_cycle(Tab1* on) {
        // Takes the log size before starting, so the wait below counts only requests of this cycle
        // even if the log already holds an earlier one.
        const size_t before = meter().log().size();
        // Delays the first answer so the worker is still inside its first cycle when the stop
        // press lands. The test therefore sees exactly one full cycle and never a second.
        meter().add_fault(held(332799));
        press(on, "startread");
        // Waits until the cycle's first request is on the wire, so the stop press cannot precede
        // the worker's start.
        QVERIFY(meter().wait_for_requests(before + 1, 5s));
        press(on, "stopread");
        // QTRY_VERIFY keeps processing events until the worker reports it is done; the rest of the
        // cycle's reads happen in that time.
        QTRY_VERIFY(!on->polling());
    }
    // Overload for the fixture's own tab; tests with a MainWindow pass window.tab1 instead.
    void one_cycle() { one_cycle(tab); }
    // Every field and lamp named in `expected` ("name=text", lamps "name=red"/"name=grey").
    void compare_fields(const QStringList& expected) {
        // Each item is split at the first "=". The name plus the actual text is compared with the
        // whole item, so a failure prints the field name next to both values.
        for (const QString& item : expected) {
            QString name = item.section('=', 0, 0);
            // Lamps are tried first; a name with no lamp falls through to text(), which gives
            // "<missing>" for an unknown field.
            if (auto* lamp = tab->findChild<Lamp*>(name)) {
                QCOMPARE(name + (lamp->color() == LampColor::red ? "=red" : "=grey"), item);
            } else {
                QCOMPARE(name + "=" + text(name), item);
            }
        }
    }

private slots:
    // The link is started once for the whole test case; each test only opens it in init().
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }

    // Clears faults so none leaks from the previous test, then gives every polled register its
    // fixed value. The expected texts in cycle_on_the_wire are derived from these numbers.
    void init() {
        meter().clear_faults();
        meter().set_float(332799, 12.3456f);
        meter().set_float(349237, 30.0f);
        meter().set_float(349231, 60.0f);
        meter().set_float(349205, 70.686f);
        meter().set_u32(432775, 9000);
        meter().set_u32(332801, 10);
        meter().set_float(332803, 0.5f);
        // uint32_t(-2) stores the two's-complement pattern, which reads back as integer part -2.
        // With -0.25 at 332807, the reverse volume shows as -2.25000.
        meter().set_u32(332805, uint32_t(-2));
        meter().set_float(332807, -0.25f);
        // Mass pair: 0 with -0.25 gives forward -0.25, and -3 with 0.25 below gives reverse -3.25,
        // not -2.75.
        meter().set_u32(332857, 0);
        meter().set_float(332859, -0.25f);
        meter().set_u32(332861, uint32_t(-3));
        meter().set_float(332863, 0.25f);
        meter().set_float(332809, 1.5f);
        meter().set_float(349233, 0.75f);
        meter().set_u32(332793, 42);
        meter().set_word(300050, 2);
        meter().set_float(349209, 62.5f);
        meter().set_float(349211, 31.25f);
        meter().set_word(316398, 12345);
        // With the 0x0041 below, this pair of state words is what cycle_on_the_wire expects to
        // read as initialization done, reverse direction and calibration on.
        meter().set_u32(332795, 0x81C8);
        meter().set_u32(332797, 0x0041);
        meter().set_word(316483, 0x1A2B);
        meter().set_word(300039, 1);
        meter().set_word(300040, 2);
        // Shown divided by 1000 as 1850.0000 in the kOhm field.
        meter().set_float(349207, 1850000.0f);
        meter().set_float(349225, 24.5f);
        meter().set_float(349215, 5012345.0f);
        meter().set_word(316396, 2048);
        // room for the held answers; failures here are exception answers, quick anyway
        QVERIFY(link->open(900));  // below one second: the link library takes microseconds
        // tab_num is what a MainWindow sets to the current tab index (tab_change_stops_worker sees
        // it become 2). The Tab1 built below has no window, so it is set to the measurement tab by
        // hand.
        config::tab_num = 1;
        // A stop press sets this flag (stop_before_start_only_swaps_buttons sees "1 0 1"), so it
        // is cleared here rather than trusted from the previous test.
        config::flag_stopread_measure = 0;
        tab = new Tab1(nullptr);
        // Collects the message boxes raised during this test in seen. It is deleted in cleanup, so
        // each test starts with an empty list.
        catcher = new MessageBoxCatcher;
    }
    void cleanup() {
        drop_tab();
        delete catcher;
    }

    // One row per field: object name, accessible name, and the text shown before any read. Rows
    // are looked up by name, so their order does not matter.
    void start_state_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("initial");
        const char* rows[][3] = {
            {"flow_lmin", "Q, л/мин", "0.000"},
            {"flow_m3h", "Q, м3/ч", "0.000"},
            {"flow_avg_lmin", "Q ср. польз. л/мин", "0.000"},
            {"flow_avg_m3h", "Q ср. польз. м3/ч", "0.000"},
            {"mass_flow_kgmin", "Qm, кг/мин", "0.000"},
            {"mass_flow_th", "Qm, т/ч", "0.000"},
            {"flow_max_lmin", "Q наиб. л/мин", "0.000"},
            {"flow_max_m3h", "Q наиб. м3/ч", "0.000"},
            {"operating_time_h", "Время наработки, ч", "0.00"},
            {"volume_sum", "Суммарный объём, м3", "0.00000"},
            {"volume_forward", "Прямой объём, м3", "0.00000"},
            {"volume_reverse", "Обратный объём, м3", "0.00000"},
            {"volume_modulus", "Объём по модулю, м3", "0.00000"},
            {"mass_sum", "М сумм., т", "0.00000"},
            {"mass_forward", "М+, т", "0.00000"},
            {"mass_reverse", "М-, т", "0.00000"},
            {"mass_modulus", "|M|, т", "0.00000"},
            {"dose_m3", "Набранная доза, м3", "0.00000"},
            {"dosing_time_s", "Время дозирования, с", "0"},
            {"doser_state", "Состояние", "Стоп дозирования"},
            {"dose_t", "Набранная доза, т", "0.00000"},
            {"frequency_out1_hz", "Частота, выход 1, Гц", "0.0000"},
            {"frequency_out2_hz", "Частота, выход 2, Гц", "0.0000"},
            {"output_current_ma", "Выходной ток, мА", "0.000"},
            {"initialization", "Инициализация", "!!!НЕТ!!!"},
            {"software_checksum", "Контрольная сумма ПО", "0x0"},
            {"operating_mode", "Режим работы", "Работа"},
            {"flow_direction", "Напраление потока", "Прямое"},
            {"flow_range", "Текущий диапазон расхода", "Малый"},
            {"channel_resistance_kohm", "Сопротивление канала, кОм", "0.0000"},
            {"internal_temperature", "t приб. внутр., C", "0.0"},
            {"reference_calibration", "Калибровка по опоре", "Выкл"},
            {"current_reference", "Текущая опора", "0"},
            {"amplifier_signal_outp", "Сигнал усил. OUTP", "0"},
        };
        // row[0] names the data row and also gives the field's object name.
        for (auto& row : rows) QTest::newRow(row[0]) << row[0] << row[1] << row[2];
    }
    // Before any press: every field is read-only with its initial text and label, both buttons are
    // enabled, the flag is clear, all lamps are grey, and nothing has been sent to the meter.
    void start_state() {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, initial);
        auto* field = find<QLineEdit>(tab, name);
        QVERIFY(field);
        QCOMPARE(field->text(), initial);
        QVERIFY(field->isReadOnly());
        QCOMPARE(field->accessibleName(), label);
        QCOMPARE(find<QPushButton>(tab, "startread")->text(), QStringLiteral("Старт чтения"));
        QCOMPARE(find<QPushButton>(tab, "stopread")->text(), QStringLiteral("Стоп чтения"));
        QCOMPARE(buttons(tab), QStringLiteral("1 1 0"));
        const auto lamps = tab->findChildren<Lamp*>();
        // 14 is also the length of the text list in lamp_texts, one lamp per entry of lamp_bits.
        QCOMPARE(lamps.size(), 14);
        for (Lamp* lamp : lamps) QCOMPARE(lamp->color(), LampColor::grey);
        QVERIFY(meter().log().empty());
    }

    void cycle_on_the_wire() {
        // The volume texts below follow from init(). Forward is 10 + 0.5 = 10.5 and reverse is -2
        // - 0.25 = -2.25. The sum is forward minus reverse, 12.75, and the modulus is 10.5 + 2.25
        // = 12.75. Mass: forward -0.25 and reverse -3.25 give sum 3.00 and modulus 3.50.
        one_cycle();
        // Equality with cycle proves one pass in this exact order, with no repeated or extra
        // request.
        QCOMPARE(take_traffic(meter()), cycle);
        QCOMPARE(buttons(tab), QStringLiteral("1 0 0"));
        QVERIFY(catcher->seen.isEmpty());
        // Flow texts: 12.3456 shows as 12.346, and m3/h is that text times 0.06, 0.741. 30 l/min
        // gives 1.800, and 60 kg/min times 0.06 gives 3.600 t/h. The greatest flow 70.686 m3/h
        // divided by 0.06 gives 1178.100 l/min, and 9000 s / 3600 gives 2.50 h.
        compare_fields({"flow_lmin=12.346",
                        "flow_m3h=0.741",
                        "flow_avg_lmin=30.000",
                        "flow_avg_m3h=1.800",
                        "mass_flow_kgmin=60.000",
                        "mass_flow_th=3.600",
                        "flow_max_lmin=1178.100",
                        "flow_max_m3h=70.686",
                        "operating_time_h=2.50",
                        "volume_sum=12.75000",
                        "volume_forward=10.50000",
                        "volume_reverse=-2.25000",
                        "volume_modulus=12.75000",
                        "mass_sum=3.00000",
                        "mass_forward=-0.25000",
                        "mass_reverse=-3.25000",
                        "mass_modulus=3.50000",
                        "dose_m3=1.50000",
                        "dose_t=0.75000",
                        "dosing_time_s=42",
                        "doser_state=Идет дозирование",
                        "frequency_out1_hz=62.5000",
                        "frequency_out2_hz=31.2500",
                        "output_current_ma=12.345",
                        "initialization=Проведена",
                        "software_checksum=0x1A2B",
                        "operating_mode=Сервис",
                        "flow_direction=Обратное",
                        "flow_range=Большой",
                        "channel_resistance_kohm=1850.0000",
                        "internal_temperature=24.5",
                        "reference_calibration=Вкл",
                        "current_reference=5012345",
                        "amplifier_signal_outp=2048"});
    }

    // The lamps and state parameters of each pair of state words, after a cycle that
    // lit everything, so a lamp that should go grey again is seen to.
    void state_words_data() {
        // Both words are set with all 32 bits before the second cycle, so each row must also turn
        // off lamps that are not in its red list.
        QTest::addColumn<quint32>("word1");
        QTest::addColumn<quint32>("word2");
        QTest::addColumn<QStringList>("red");
        QTest::addColumn<QStringList>("parameters");
        const QStringList none_set = {"initialization=!!!НЕТ!!!", "flow_direction=Прямое",
                                      "reference_calibration=Выкл"};
        // Two lamps per word. Initialization reads as done while direction and calibration stay at
        // their zero texts.
        QTest::newRow("0x8180, 0x0041")
            << 0x8180u << 0x0041u
            << QStringList{"lamp_no_init", "lamp_overheat", "lamp_current_output",
                           "lamp_empty_pipe"}
            << QStringList{"initialization=Проведена", "flow_direction=Прямое",
                           "reference_calibration=Выкл"};
        // All 16 low bits of word 1 light its eight lamps and turn all three parameters on.
        QTest::newRow("word 1 all")
            << 0xFFFFu << 0u << QStringList{"lamp_no_init",      "lamp_bad_reference",
                                            "lamp_over_qmax",    "lamp_adc_steady_overload",
                                            "lamp_adc_overload", "lamp_current_output",
                                            "lamp_bad_kr1",      "lamp_bad_kr2"}
            << QStringList{"initialization=Проведена", "flow_direction=Обратное",
                           "reference_calibration=Вкл"};
        // Word 2 lights its six lamps but none of the three parameters, which stay as with no bit
        // set.
        QTest::newRow("word 2 all")
            << 0u << 0xFFFFu
            << QStringList{"lamp_amplifier_overload", "lamp_overheat",   "lamp_empty_pipe",
                           "lamp_conductivity",       "lamp_below_qmin", "lamp_above_qmax"}
            << none_set;
        // Only the upper 16 bits set: no lamp lights and no parameter changes.
        QTest::newRow("high words only") << 0xFFFF0000u << 0xFFFF0000u << QStringList{} << none_set;
        // 0x0048 in word 1 sets reverse direction and calibration on while no lamp lights, so
        // those bits are not lamp bits.
        QTest::newRow("direction and calibration")
            << 0x0048u << 0x0004u << QStringList{}
            << QStringList{"initialization=!!!НЕТ!!!", "flow_direction=Обратное",
                           "reference_calibration=Вкл"};
    }
    // The first cycle, with every bit set, proves each lamp can turn red. The second cycle, with
    // the row's words, must turn every other lamp grey again.
    void state_words() {
        QFETCH(quint32, word1);
        QFETCH(quint32, word2);
        QFETCH(QStringList, red);
        QFETCH(QStringList, parameters);
        meter().set_u32(332795, 0xFFFFFFFF);
        meter().set_u32(332797, 0xFFFFFFFF);
        one_cycle();
        for (Lamp* lamp : tab->findChildren<Lamp*>()) QCOMPARE(lamp->color(), LampColor::red);
        meter().set_u32(332795, word1);
        meter().set_u32(332797, word2);
        one_cycle();
        QStringList lit;
        // Walks lamp_bits in its own order, so each row's red list has to name lamps in that
        // order.
        for (const auto& bit : measure::lamp_bits())
            if (tab->findChild<Lamp*>(bit.name)->color() == LampColor::red) lit << bit.name;
        QCOMPARE(lit, red);
        compare_fields(parameters);
    }

    // Checks that every lamp in lamp_bits exists by name, and that its accessible name matches in
    // lamp_bits order.
    void lamp_texts() {
        const QStringList texts = {"Раб. реж. без инициализации",
                                   "Некорректная опора",
                                   "Q > Qнаиб",
                                   "Устойч. зашкал АЦП сигнала",
                                   "Зашкал АЦП сигнала",
                                   "Зашкал входного усилителя",
                                   "Перегрев прибора",
                                   "Ошибка токового выхода",
                                   "Некорректый КР1",
                                   "Некорректый КР2",
                                   "Пустая труба",
                                   "Проводимость вне диапазона",
                                   "Расход ниже Qмин польз.",
                                   "Расход выше Qмакс польз."};
        QStringList shown;
        for (const auto& bit : measure::lamp_bits()) {
            Lamp* lamp = find<Lamp>(tab, bit.name);
            QVERIFY(lamp);
            shown << lamp->accessibleName();
        }
        QCOMPARE(shown, texts);
    }

    // A failed read, or a text that is no number, at a step that must compute ends
    // the cycle there with one message; what the cycle showed before it stays.
    void stop_step_fails_data() {
        // value 0 selects an exception answer; any other value is written into the register as a
        // float.
        QTest::addColumn<int>("reference");
        QTest::addColumn<float>("value");  // nan/inf: held by the register; 0: an exception
        QTest::addColumn<QStringList>("fields");
        // NaN and infinities are stored values the meter answers normally. The step then gets a
        // text it cannot turn into a number.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // Failing at the first request: nothing is shown yet, so both flow fields keep their
        // initial texts.
        QTest::newRow("flow") << 332799 << 0.0f << QStringList{"flow_lmin=0.000", "flow_m3h=0.000"};
        // The failed read's "error" reaches the l/min field, then the m3/h conversion of that text
        // fails and the cycle ends. flow_m3h=0.741 proves the steps before it ran.
        QTest::newRow("user-averaged flow")
            << 349237 << 0.0f
            << QStringList{"flow_m3h=0.741", "flow_avg_lmin=error", "flow_avg_m3h=0.000"};
        QTest::newRow("mass flow")
            << 349231 << 0.0f
            << QStringList{"flow_avg_m3h=1.800", "mass_flow_kgmin=error", "mass_flow_th=0.000"};
        QTest::newRow("greatest flow")
            << 349205 << 0.0f << QStringList{"mass_flow_th=3.600", "flow_max_lmin=0.000"};
        QTest::newRow("operating time")
            << 432775 << 0.0f << QStringList{"flow_max_m3h=70.686", "operating_time_h=0.00"};
        // The integer part fails before the pair is complete, so operating time is the last field
        // updated.
        QTest::newRow("forward volume integer")
            << 332801 << 0.0f << QStringList{"operating_time_h=2.50", "volume_forward=0.00000"};
        // The forward volume is not shown until its whole pair and the sum are computed, so a bad
        // fraction leaves both at their initial text.
        QTest::newRow("forward volume fraction nan")
            << 332803 << nan << QStringList{"volume_sum=0.00000", "volume_forward=0.00000"};
        // Even with the forward pair read successfully, a bad reverse fraction keeps
        // volume_forward at its initial text. The four volume texts appear together only once all
        // four reads succeed.
        QTest::newRow("reverse volume fraction")
            << 332807 << 0.0f << QStringList{"volume_forward=0.00000", "volume_modulus=0.00000"};
        // Mass fractions come after the volume texts, which stay shown when the mass step fails.
        QTest::newRow("forward mass fraction inf")
            << 332859 << inf << QStringList{"volume_sum=12.75000", "mass_forward=0.00000"};
        QTest::newRow("reverse mass fraction -inf")
            << 332863 << -inf << QStringList{"volume_sum=12.75000", "mass_sum=0.00000"};
        QTest::newRow("output current")
            << 316398 << 0.0f
            << QStringList{"frequency_out2_hz=31.2500", "output_current_ma=0.000"};
        // Word 1 failing leaves initialization and its lamps untouched.
        QTest::newRow("state word 1")
            << 332795 << 0.0f
            << QStringList{"output_current_ma=12.345", "initialization=!!!НЕТ!!!",
                           "lamp_no_init=grey"};
        // Word 1's parameter and lamp are applied before word 2 is read, so they show while word
        // 2's lamp stays grey.
        QTest::newRow("state word 2")
            << 332797 << 0.0f
            << QStringList{"initialization=Проведена", "lamp_no_init=red", "lamp_overheat=grey"};
        QTest::newRow("checksum") << 316483 << 0.0f << QStringList{"software_checksum=0x0"};
        // Range and direction are shown before the resistance read fails.
        QTest::newRow("channel resistance")
            << 349207 << 0.0f
            << QStringList{"flow_range=Большой", "flow_direction=Обратное",
                           "channel_resistance_kohm=0.0000"};
        // Failing one step before the last: amplifier_signal_outp is never read and keeps 0.
        QTest::newRow("current reference")
            << 349215 << 0.0f
            << QStringList{"internal_temperature=24.5", "reference_calibration=Вкл",
                           "current_reference=0", "amplifier_signal_outp=0"};
    }
    // A failing step ends polling on its own with the message, so no stop press is needed.
    void stop_step_fails() {
        QFETCH(int, reference);
        QFETCH(float, value);
        QFETCH(QStringList, fields);
        if (value == 0)
            meter().set_fault(exception_on(reference));
        else
            meter().set_float(reference, value);
        press(tab, "startread");
        QTRY_VERIFY(!tab->polling());
        QCOMPARE(catcher->seen, QStringList{failure_message});
        QCOMPARE(buttons(tab), QStringLiteral("1 0 0"));
        // Traffic runs up to and including the failing request and stops there: no later step of
        // this cycle and no second cycle.
        QCOMPARE(take_traffic(meter()), cycle.mid(0, cycle_index(reference) + 1));
        compare_fields(fields);
    }

    // With the link closed, no request reaches the meter, yet the same message is raised and the
    // buttons return as after any failure.
    void no_link_reports_failure() {
        link->close();
        press(tab, "startread");
        QTRY_VERIFY(!tab->polling());
        QCOMPARE(catcher->seen, QStringList{failure_message});
        QCOMPARE(buttons(tab), QStringLiteral("1 0 0"));
        QVERIFY(take_traffic(meter()).isEmpty());
    }

    // The line hangs up in the middle of a cycle: polling stops there as a failed cycle
    // does, no try follows the one that found the link lost, and the state fields say
    // that their words are no longer known instead of keeping the last ones.
    void lost_link_stops_and_states_say_so() {
        // The first cycle puts known texts into the six state fields, so the check below can see
        // them replaced.
        one_cycle();
        compare_fields({"doser_state=Идет дозирование", "initialization=Проведена",
                        "operating_mode=Сервис", "flow_direction=Обратное", "flow_range=Большой",
                        "reference_calibration=Вкл"});
        // Clearing the catcher, the log and the traffic mark makes only the second run count
        // below.
        catcher->seen.clear();
        meter().clear_log();
        const uint64_t mark = traffic::last_number();
        // Hangs up at the dose read, step 14 of the cycle.
        meter().set_fault({sim::FaultKind::hang_up, 332809, 332809});
        press(tab, "startread");
        QTRY_VERIFY_WITH_TIMEOUT(!tab->polling(), 5000);
        QTest::qWait(1200);  // a worker still polling would have tried again by now
        QStringList tries;
        // The traffic record holds requests of every thread; only the measurement worker's entries
        // show whether it retried.
        for (const auto& entry : traffic::entries_after(mark))
            if (entry.thread == traffic::ThreadKind::measurement)
                tries << QString::number(entry.reference);
        QStringList expected;
        for (const QString& request : cycle.mid(0, cycle_index(332809) + 1))
            expected << request.section(' ', 1, 1);
        // One try per request up to the lost one and nothing after, which means no retry and no
        // new cycle.
        QCOMPARE(tries, expected);
        QCOMPARE(catcher->seen, QStringList{failure_message});
        QCOMPARE(buttons(tab), QStringLiteral("1 0 0"));
        // The state fields switch to the no-link text while measured values such as flow_lmin keep
        // what was last shown.
        compare_fields({"doser_state=нет связи", "initialization=нет связи",
                        "operating_mode=нет связи", "flow_direction=нет связи",
                        "flow_range=нет связи", "reference_calibration=нет связи",
                        "flow_lmin=12.346"});
        // a new line for the tests after this one
        meter().stop();
        // After the hang-up the simulator is restarted without faults, so later tests get a
        // working line.
        meter().clear_faults();
        QVERIFY(meter().start());
    }

    // A cycle that got no answer at all leaves the state unknown; one that failed after
    // answers keeps what it read and what was shown before.
    void states_after_a_failed_cycle_data() {
        // The FaultKind is carried as int so the data column needs no registered type.
        QTest::addColumn<int>("kind");  // a sim::FaultKind
        QTest::addColumn<int>("reference");
        QTest::addColumn<QStringList>("fields");
        const QString unknown = "нет ответа";
        QStringList silent;
        for (const char* name : {"doser_state", "initialization", "operating_mode",
                                 "flow_direction", "flow_range", "reference_calibration"})
            silent << QStringLiteral("%1=%2").arg(name, unknown);
        // A silent meter never answers, so every state field gets the no-answer text. The
        // reference 0 is not used.
        QTest::newRow("silent meter") << int(sim::FaultKind::silence) << 0 << silent;
        // An exception at the first read counts as no answer, just like silence.
        QTest::newRow("first read refused") << int(sim::FaultKind::exception) << 332799 << silent;
        // Refusing the checksum, step 23: the doser state and initialization, set earlier in the
        // cycle, replace "был". Mode, direction, range and calibration, set after this step, keep
        // it.
        QTest::newRow("checksum refused") << int(sim::FaultKind::exception) << 316483
                                          << QStringList{"doser_state=Идет дозирование",
                                                         "initialization=Проведена",
                                                         "operating_mode=был",
                                                         "flow_direction=был",
                                                         "flow_range=был",
                                                         "reference_calibration=был"};
    }
    void states_after_a_failed_cycle() {
        QFETCH(int, kind);
        QFETCH(int, reference);
        QFETCH(QStringList, fields);
        // Seeding "был" makes a field the failed cycle left untouched distinguishable from one it
        // reset.
        for (const char* name : {"doser_state", "initialization", "operating_mode",
                                 "flow_direction", "flow_range", "reference_calibration"})
            find<QLineEdit>(tab, name)->setText("был");
        meter().set_fault({sim::FaultKind(kind), reference, reference});
        press(tab, "startread");
        QTRY_VERIFY_WITH_TIMEOUT(!tab->polling(), 5000);
        QCOMPARE(catcher->seen, QStringList{failure_message});
        compare_fields(fields);
    }

    // A failed read at a step that only shows its text: "error", and the cycle goes on.
    void shows_error_step_data() {
        // Each row is a step whose field only shows its read text. Its failure must not end the
        // cycle.
        QTest::addColumn<int>("reference");
        QTest::addColumn<QString>("field");
        QTest::newRow("dose m3") << 332809 << "dose_m3";
        QTest::newRow("dose t") << 349233 << "dose_t";
        QTest::newRow("dosing time") << 332793 << "dosing_time_s";
        QTest::newRow("frequency 1") << 349209 << "frequency_out1_hz";
        QTest::newRow("frequency 2") << 349211 << "frequency_out2_hz";
        QTest::newRow("temperature") << 349225 << "internal_temperature";
        QTest::newRow("amplifier signal") << 316396 << "amplifier_signal_outp";
    }
    // Full cycle traffic and no message prove the cycle went on. The amplifier, read last, shows
    // 2048 unless it is the failing step itself.
    void shows_error_step() {
        QFETCH(int, reference);
        QFETCH(QString, field);
        meter().set_fault(exception_on(reference));
        one_cycle();
        QCOMPARE(take_traffic(meter()), cycle);
        QCOMPARE(text(field), QStringLiteral("error"));
        QCOMPARE(text("amplifier_signal_outp"), QString(reference == 316396 ? "error" : "2048"));
        QVERIFY(catcher->seen.isEmpty());
    }

    // Steps 17, 24 and 25: a value with no text, or a failed read, leaves the field.
    void list_value_leaves_field_data() {
        // value -1 makes the read answer with an exception; any other value is written as the
        // register's word.
        QTest::addColumn<int>("reference");
        QTest::addColumn<int>("value");  // -1: the read fails
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("kept");
        // Doser state 3 has no text; init() used 2, which shows as in progress.
        QTest::newRow("doser state 3") << 300050 << 3 << "doser_state"
                                       << "Идет дозирование";
        QTest::newRow("doser state fails") << 300050 << -1 << "doser_state"
                                           << "Идет дозирование";
        QTest::newRow("mode 255") << 300039 << 255 << "operating_mode"
                                  << "Сервис";
        QTest::newRow("mode fails") << 300039 << -1 << "operating_mode"
                                    << "Сервис";
        QTest::newRow("range 3") << 300040 << 3 << "flow_range"
                                 << "Большой";
        QTest::newRow("range fails") << 300040 << -1 << "flow_range"
                                     << "Большой";
    }
    // The first cycle shows a known text. The second, with a value that has no text or a failed
    // read, must leave that text in place while the cycle runs to its last field.
    void list_value_leaves_field() {
        QFETCH(int, reference);
        QFETCH(int, value);
        QFETCH(QString, field);
        QFETCH(QString, kept);
        one_cycle();
        QCOMPARE(text(field), kept);
        if (value < 0)
            meter().set_fault(exception_on(reference));
        else
            meter().set_word(reference, uint16_t(value));
        // one_cycle leaves the first cycle's requests in the log, so it is cleared for
        // take_traffic to see only the second cycle.
        meter().clear_log();
        one_cycle();
        QCOMPARE(take_traffic(meter()), cycle);
        QCOMPARE(text(field), kept);
        QCOMPARE(text("amplifier_signal_outp"), QStringLiteral("2048"));
        QVERIFY(catcher->seen.isEmpty());
    }

    // "Стоп чтения" swaps the buttons at once; the cycle under way finishes, with no
    // message even when one of its reads fails after the press.
    void stop_press_lets_cycle_finish_data() {
        QTest::addColumn<int>("failing");  // 0: none
        QTest::addColumn<int>("requests");
        QTest::newRow("whole cycle") << 0 << int(cycle.size());
        // A failure at 349215, step 28, arriving after the stop press: traffic ends there and
        // still no message is raised.
        QTest::newRow("failing cycle") << 349215 << cycle_index(349215) + 1;
    }
    void stop_press_lets_cycle_finish() {
        QFETCH(int, failing);
        QFETCH(int, requests);
        if (failing) meter().set_fault(exception_on(failing));
        meter().add_fault(held(332799));
        press(tab, "startread");
        // Immediately after start, without waiting for the worker: start disabled, stop enabled,
        // flag clear.
        QCOMPARE(buttons(tab), QStringLiteral("0 1 0"));
        QVERIFY(meter().wait_for_requests(1, 5s));
        press(tab, "stopread");
        // The buttons swap and the flag is set at once, while polling() stays true until the
        // worker leaves its cycle.
        QCOMPARE(buttons(tab), QStringLiteral("1 0 1"));
        QVERIFY(tab->polling());
        QTRY_VERIFY(!tab->polling());
        QCOMPARE(buttons(tab), QStringLiteral("1 0 0"));
        // cycle.mid(0, requests) is the whole cycle, or the cycle up to the failing request.
        QCOMPARE(take_traffic(meter()), cycle.mid(0, requests));
        QVERIFY(catcher->seen.isEmpty());
        QCOMPARE(text("flow_lmin"), QStringLiteral("12.346"));  // values stay on screen
    }

    // A start while a stopped worker still finishes its cycle starts nothing more.
    void start_while_finishing_does_nothing() {
        meter().add_fault(held(332799));
        press(tab, "startread");
        QVERIFY(meter().wait_for_requests(1, 5s));
        press(tab, "stopread");
        // Pressed while the stopped worker is still in its held cycle; it must not start a second
        // worker or a second cycle.
        press(tab, "startread");
        QTRY_VERIFY(!tab->polling());
        QCOMPARE(buttons(tab), QStringLiteral("1 0 0"));
        QTest::qWait(100);  // room for a second worker to show itself on the wire
        // Exactly one cycle on the wire confirms the second start did nothing.
        QCOMPARE(take_traffic(meter()), cycle);
    }

    // Stop with no worker running only sets the flag and swaps the buttons. The one_cycle after it
    // shows a later start still runs a full cycle.
    void stop_before_start_only_swaps_buttons() {
        press(tab, "stopread");
        QCOMPARE(buttons(tab), QStringLiteral("1 0 1"));
        QVERIFY(!tab->polling());
        QVERIFY(meter().log().empty());
        one_cycle();
        QCOMPARE(take_traffic(meter()), cycle);
        QCOMPARE(text("flow_lmin"), QStringLiteral("12.346"));
    }

    // Leaving the tab ends polling before the next cycle, without a message; coming
    // back does not restart it, and a later run still reports a failure.
    void tab_change_stops_worker() {
        // A real MainWindow is needed for tab changes; its tab1 is used, not the fixture's tab.
        MainWindow window;
        window.show();
        window.tabs->setCurrentIndex(1);
        meter().add_fault(held(332799));
        press(window.tab1, "startread");
        QVERIFY(meter().wait_for_requests(1, 5s));
        // Switching to index 2 sets tab_num to 2. The worker then finishes its held cycle, so
        // traffic is one whole cycle, and it stops without a message.
        window.tabs->setCurrentIndex(2);
        QCOMPARE(config::tab_num.load(), 2);
        QTRY_VERIFY(!window.tab1->polling());
        QCOMPARE(buttons(window.tab1), QStringLiteral("1 0 0"));
        QCOMPARE(take_traffic(meter()), cycle);
        QVERIFY(catcher->seen.isEmpty());

        window.tabs->setCurrentIndex(1);
        // Gives a restart, if any, time to send something; none may come.
        QTest::qWait(50);
        QVERIFY(!window.tab1->polling());
        QVERIFY(meter().log().empty());
        // A later failing run still raises the message, so the earlier tab-change stop does not
        // silence failures.
        meter().set_fault(exception_on(332799));
        press(window.tab1, "startread");
        QTRY_VERIFY(!window.tab1->polling());
        QCOMPARE(catcher->seen, QStringList{failure_message});
    }

    // Closing the window ends the worker before its next exchange and joins it.
    void closing_window_joins_worker() {
        // The window is on the heap so it can be closed first and deleted afterwards.
        auto* window = new MainWindow;
        window->show();
        window->tabs->setCurrentIndex(1);
        // Holds the answer at the dose read, step 14, so the worker is mid-cycle and waiting when
        // the window closes.
        meter().add_fault(held(332809));
        press(window->tab1, "startread");
        // Waits until every request up to the held one is sent, so the close lands while the
        // worker waits on that answer.
        QVERIFY(meter().wait_for_requests(cycle_index(332809) + 1, 5s));
        QVERIFY(window->close());
        // joined: nothing after the held read went out, and nothing more will
        QCOMPARE(take_traffic(meter()), cycle.mid(0, cycle_index(332809) + 1));
        // Events queued by the close and by the deletion are processed, so a late message box or
        // request would surface before the checks.
        QCoreApplication::processEvents();
        delete window;
        QCoreApplication::processEvents();
        QVERIFY(catcher->seen.isEmpty());
        QVERIFY(meter().log().empty());
    }

    // Writes on the user-interface thread while the worker polls: no frame is broken
    // or mixed into another, and every request of both sides is there in order.
    void ui_writes_between_worker_reads() {
        // Waiting for three requests puts the writes below in the middle of a cycle.
        press(tab, "startread");
        QVERIFY(meter().wait_for_requests(3, 5s));
        QStringList written;
        // 150 writes from this thread with values 0 to 149 to 400147, while the worker keeps
        // polling.
        for (int i = 0; i < 150; ++i) {
            write_discrete(i, 400147);
            written << QStringLiteral("W 400147 %1").arg(i);
        }
        press(tab, "stopread");
        QTRY_VERIFY(!tab->polling());
        QVERIFY(catcher->seen.isEmpty());
        const QStringList traffic = take_traffic(meter());
        QStringList writes, reads;
        // Requests are split by their "W " prefix. Writes and reads must each stay complete and
        // ordered even though they interleave.
        for (const QString& line : traffic) (line.startsWith("W ") ? writes : reads) << line;
        QCOMPARE(writes, written);
        // Reads must form whole cycles in cycle order, at least one. A write between two reads
        // must not shift or break that order.
        QVERIFY(reads.size() >= cycle.size());
        QCOMPARE(reads.size() % cycle.size(), 0);
        for (int i = 0; i < reads.size(); ++i) QCOMPARE(reads[i], cycle[i % cycle.size()]);
        // A field computed from several reads still shows the right value after the interleaving.
        QCOMPARE(text("volume_sum"), QStringLiteral("12.75000"));
    }

    // m3/h is the read text times 0.06 and l/min is the text divided by 0.06, each with three
    // decimals. For example, 12.346 gives 0.741 and 205.767, and -100 gives -6.000 and -1666.667.
    void flow_texts_data() {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("m3h");
        QTest::addColumn<QString>("lmin");
        QTest::newRow("three-decimal text") << "12.346"
                                            << "0.741"
                                            << "205.767";
        QTest::newRow("zero") << "0.000"
                              << "0.000"
                              << "0.000";
        QTest::newRow("negative") << "-100.000"
                                  << "-6.000"
                                  << "-1666.667";
        QTest::newRow("greatest flow") << "70.686"
                                       << "4.241"
                                       << "1178.100";
    }
    void flow_texts() {
        QFETCH(QString, read);
        QFETCH(QString, m3h);
        QFETCH(QString, lmin);
        QCOMPARE(measure::flow_m3h_text(read).value_or("none"), m3h);
        QCOMPARE(measure::flow_lmin_text(read).value_or("none"), lmin);
    }

    // Each converter returns an empty optional for "error" or an empty text instead of a number.
    void texts_that_are_no_number() {
        QVERIFY(!measure::flow_m3h_text("error"));
        QVERIFY(!measure::flow_lmin_text("error"));
        QVERIFY(!measure::refixed_text("error", 0));
        QVERIFY(!measure::resistance_kohm_text("error"));
        QVERIFY(!measure::refixed_text("", 3));
        // Rounds to the requested decimals: 5012345.5 becomes 5012346.
        QCOMPARE(measure::refixed_text("5012345.5", 0).value_or("none"), QStringLiteral("5012346"));
        QCOMPARE(measure::refixed_text("2.5", 0).value_or("none"),
                 QStringLiteral("2"));  // ties to even
        // kOhm is the text divided by 1000 with four decimals: 1234.5678 becomes 1.2346.
        QCOMPARE(measure::resistance_kohm_text("1234.5678").value_or("none"),
                 QStringLiteral("1.2346"));
    }

    void split_totals_data() {
        QTest::addColumn<QString>("integer");
        QTest::addColumn<QString>("fraction");
        QTest::addColumn<QString>("total");  // "none": the cycle stops
        // With integer part 0, the fraction's own sign decides: -0.25 stays -0.25.
        QTest::newRow("0, -0.25") << "0"
                                  << "-0.25000"
                                  << "-0.25000";
        QTest::newRow("-3, -0.25") << "-3"
                                   << "-0.25000"
                                   << "-3.25000";
        // The fraction adds to the integer's magnitude, whatever its own sign: -3 with 0.25 gives
        // -3.25, not -2.75.
        QTest::newRow("-3, 0.25") << "-3"
                                  << "0.25000"
                                  << "-3.25000";
        // A fraction text rounded up to 1.00000 gives 5.00000 with integer 5, not 6.00000.
        QTest::newRow("5, 0.999996 printed as 1.00000") << "5"
                                                        << "1.00000"
                                                        << "5.00000";
        QTest::newRow("1234, 0.5678") << "1234"
                                      << "0.56780"
                                      << "1234.56780";
        // Negative zero keeps its minus sign in the text.
        QTest::newRow("0, -0.00000") << "0"
                                     << "-0.00000"
                                     << "-0.00000";
        // NaN and infinite fractions give no value, which in a cycle stops polling.
        QTest::newRow("nan") << "5"
                             << "nan"
                             << "none";
        QTest::newRow("inf") << "5"
                             << "inf"
                             << "none";
        QTest::newRow("-inf") << "5"
                              << "-inf"
                              << "none";
    }
    // The combined value is rendered through total_texts as the forward part of a pair with
    // reverse 0.
    void split_totals() {
        QFETCH(QString, integer);
        QFETCH(QString, fraction);
        QFETCH(QString, total);
        auto value = measure::split_total(integer, fraction);
        QCOMPARE(value ? measure::total_texts(*value, 0).forward : QStringLiteral("none"), total);
    }

    // The fraction's own text comes from the register through its five-decimal format.
    void split_total_from_register() {
        // 0.999996 reaches the tab as the five-decimal text 1.00000. The field shows 5.00000, as
        // in the split_totals row.
        meter().set_u32(332801, 5);
        meter().set_float(332803, 0.999996f);
        one_cycle();
        QCOMPARE(text("volume_forward"), QStringLiteral("5.00000"));
    }

    // sum is forward minus reverse, modulus is |forward| + |reverse|, each with five decimals.
    void pair_totals_data() {
        QTest::addColumn<double>("forward");
        QTest::addColumn<double>("reverse");
        QTest::addColumn<QStringList>("texts");  // sum, forward, reverse, modulus
        // 10.5 - (-2.25) = 12.75 and 10.5 + 2.25 = 12.75.
        QTest::newRow("10.5, -2.25")
            << 10.5 << -2.25 << QStringList{"12.75000", "10.50000", "-2.25000", "12.75000"};
        // 1.5 - 2.25 = -0.75 and 1.5 + 2.25 = 3.75.
        QTest::newRow("1.5, 2.25")
            << 1.5 << 2.25 << QStringList{"-0.75000", "1.50000", "2.25000", "3.75000"};
        // -3.25 - (-0.25) = -3.00 and 3.25 + 0.25 = 3.50.
        QTest::newRow("-3.25, -0.25")
            << -3.25 << -0.25 << QStringList{"-3.00000", "-3.25000", "-0.25000", "3.50000"};
    }
    void pair_totals() {
        QFETCH(double, forward);
        QFETCH(double, reverse);
        QFETCH(QStringList, texts);
        auto t = measure::total_texts(forward, reverse);
        QCOMPARE((QStringList{t.sum, t.forward, t.reverse, t.modulus}), texts);
    }

    // Current: 4000 shows as 4.0 and 12345 as 12.345. Checksum: 0x prefix, upper-case hex, no
    // padding. Hours: seconds / 3600 with two decimals, so 1234567 s becomes 342.935..., shown as
    // 342.94.
    void integer_texts_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("current 4000") << "current" << 4000LL << "4.0";
        QTest::newRow("current 12345") << "current" << 12345LL << "12.345";
        QTest::newRow("current 0") << "current" << 0LL << "0.0";
        QTest::newRow("current 65535") << "current" << 65535LL << "65.535";
        QTest::newRow("checksum 0x1A2B") << "checksum" << 0x1A2BLL << "0x1A2B";
        QTest::newRow("checksum 0") << "checksum" << 0LL << "0x0";
        QTest::newRow("checksum 0xFFFF") << "checksum" << 0xFFFFLL << "0xFFFF";
        QTest::newRow("hours 9000 s") << "hours" << 9000LL << "2.50";
        QTest::newRow("hours 1234567 s") << "hours" << 1234567LL << "342.94";
        QTest::newRow("hours negative") << "hours" << -3600LL << "-1.00";
    }
    void integer_texts() {
        QFETCH(QString, kind);
        QFETCH(qlonglong, value);
        QFETCH(QString, shown);
        // Any kind other than "current" or "checksum" goes to hours_text.
        QString text = kind == "current"    ? measure::current_ma_text(value)
                       : kind == "checksum" ? measure::checksum_text(value)
                                            : measure::hours_text(value);
        QCOMPARE(text, shown);
    }
};

// QTEST_MAIN creates the application object that widgets and QTRY_VERIFY's event processing need,
// then runs every private slot in order.
QTEST_MAIN(TestMeasure)
#include "tst_measure.moc"
