// "Групповое чтение" against a simulated meter: how a plan is split into blocks; that
// block reads and single reads give every field of the measurement tab, the doser and
// the main parameters, calibration and backup pages exactly the same text; that a
// refused or unanswered block falls back to single reads which stop where single reads
// stop, with the exact traffic on the wire; and that a refused block is read singly on
// the following cycles, as the exchange monitor shows.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "link/blocks.h"
#include "link/change_log.h"
#include "link/line_meters.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "link/traffic.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/calibration.h"
#include "tabs/doser.h"
#include "tabs/main_params.h"
#include "tabs/measure.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_meter.h"
#include "tools/traffic_window.h"

using namespace std::chrono_literals;

namespace {

// One polling cycle of the measurement tab read singly, and in blocks.
const QStringList single_cycle = {
    "I 332799 2", "I 349237 2", "I 349231 2", "I 349205 2", "R 432775 2", "I 332801 2",
    "I 332803 2", "I 332805 2", "I 332807 2", "I 332857 2", "I 332859 2", "I 332861 2",
    "I 332863 2", "I 332809 2", "I 349233 2", "I 332793 2", "I 300050 1", "I 349209 2",
    "I 349211 2", "I 316398 1", "I 332795 2", "I 332797 2", "I 316483 1", "I 300039 1",
    "I 300040 1", "I 349207 2", "I 349225 2", "I 349215 2", "I 316396 1"};
const QStringList block_cycle = {"I 332793 18", "I 349205 34", "R 432775 2", "I 332857 8",
                                 "I 300039 12", "I 316396 3",  "I 316483 1"};

// "Прочитать всё" of the main parameters with output 1 of frequency type, output 2 of
// impulse type and the current output linked to the flow, read in blocks.
const QStringList main_params_blocks = {"R 432777 4",  "R 416407 17", "R 400135 34", "R 400194 4",
                                        "R 449431 10", "R 449387 10", "R 449469 4",  "R 400056 14",
                                        "R 449191 6",  "R 449489 14", "I 300022 1",  "R 400001 3",
                                        "R 416385 1"};

sim::Fault exception_on(int first, int last) { return {sim::FaultKind::exception, first, last}; }

// Holds one answer back, so "Стоп чтения" lands while the cycle's first request waits.
sim::Fault held(int reference) { return {sim::FaultKind::late, reference, reference, 300ms, 2, 1}; }

// A wire line ("R 400001 1", "I 332799 2") as the planned read it is.
PlannedRead planned(const QString& line) {
    const int reference = line.section(' ', 1, 1).toInt();
    return {reference, line.section(' ', 2, 2).toInt()};
}

bool in_plan(const BlockPlan& plan, const QString& line) {
    const PlannedRead r = planned(line);
    const bool input = line.startsWith('I');
    if (input != (r.reference / 100000 == 3)) return false;
    for (const PlannedRead& p : plan)
        if (p.reference == r.reference && p.count == r.count) return true;
    return false;
}

// Every register the plan's blocks reach gets a word of its own, and every planned read a
// value of its own: a word taken from the wrong place of a block shows as another text.
void fill_distinct(sim::Meter& meter, const BlockPlan& plan) {
    int k = 0;
    for (const Block& b : split_plan(plan))
        for (int r = b.reference; r < b.reference + b.count; ++r)
            meter.set_word(r, uint16_t(0xE000 + k++));
    int i = 0;
    for (const PlannedRead& r : plan) {
        ++i;
        if (r.count == 2)
            meter.set_float(r.reference, 100.0f + 13.0625f * float(i));
        else
            meter.set_word(r.reference, uint16_t(200 + i));
    }
}

// What a page shows: every named field, list, check and radio button and lamp.
QStringList snapshot(QWidget* root) {
    QStringList seen;
    for (auto* field : root->findChildren<QLineEdit*>())
        if (!field->objectName().isEmpty() && !qobject_cast<QComboBox*>(field->parent()))
            seen << field->objectName() + "=" + field->text();
    for (auto* list : root->findChildren<QComboBox*>())
        seen << list->objectName() + "=" + list->currentText();
    for (auto* button : root->findChildren<QAbstractButton*>())
        if (button->isCheckable() && !button->objectName().isEmpty())
            seen << button->objectName() + "=" + QString::number(button->isChecked());
    for (auto* lamp : root->findChildren<Lamp*>())
        seen << lamp->objectName() + "=" + QString::number(int(lamp->color()));
    seen.sort();
    return seen;
}

// The main parameters' sub-tabs are built on selection: each one is shown and looked at.
QStringList main_params_snapshot(Tab2* tab) {
    QStringList seen;
    for (int i = 0; i < tab->notebook_perifery->count(); ++i) {
        tab->notebook_perifery->setCurrentIndex(i);
        seen << snapshot(tab);
    }
    tab->notebook_perifery->setCurrentIndex(0);
    return seen;
}

// The names whose value in `after` is not their value in `before`.
int differing(const QStringList& before, const QStringList& after) {
    QMap<QString, QString> was;
    for (const QString& item : before) was[item.section('=', 0, 0)] = item.section('=', 1);
    QSet<QString> changed;
    for (const QString& item : after) {
        const QString name = item.section('=', 0, 0);
        if (!was.contains(name) || was[name] != item.section('=', 1)) changed << name;
    }
    return int(changed.size());
}

// The lines of `log` are one first cycle, then one or more repeats of `next`.
bool cycles_of(const QStringList& log, const QStringList& first, const QStringList& next) {
    if (log.mid(0, first.size()) != first) return false;
    const QStringList rest = log.mid(first.size());
    if (rest.isEmpty() || rest.size() % next.size() != 0) return false;
    for (int at = 0; at < rest.size(); at += next.size())
        if (rest.mid(at, next.size()) != next) return false;
    return true;
}

// What one run of a page gave: the wire, the fields, the message boxes.
struct Run {
    QStringList wire;
    QStringList fields;
    QStringList messages;
};

}  // namespace

class TestBlocks : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    bool all_ended = true;  // every wait of a helper below came to its end in time
    sim::Meter& meter() { return link->meter; }
    void ended(bool in_time) { all_ended = all_ended && in_time; }

    // A polling cycle of a new measurement tab, ended by "Стоп чтения" during its first
    // exchange (or by its own failure).
    Run measure_cycle(bool blocks, bool stop = true) {
        config::block_reads = blocks;
        meter().clear_log();
        MessageBoxCatcher catcher;
        Tab1 tab(nullptr);
        config::tab_num = 1;
        config::flag_stopread_measure = 0;
        if (stop) meter().add_fault(held(332799));
        press(&tab, "startread");
        if (!meter().wait_for_requests(1, 5s)) return {};
        if (stop) press(&tab, "stopread");
        ended(QTest::qWaitFor([&] { return !tab.polling(); }, 10000));
        QTest::qWait(50);  // the message box, if one comes
        return {take_traffic(meter()), snapshot(&tab), catcher.seen};
    }

    // A handler of a new page of type Tab, pressed once.
    template <class Tab>
    Run press_on_new(bool blocks, const QString& handler,
                     const std::function<QStringList(Tab*)>& look) {
        config::block_reads = blocks;
        meter().clear_log();
        MessageBoxCatcher catcher;
        Tab tab(nullptr);
        press(&tab, handler);
        QTest::qWait(50);
        return {take_traffic(meter()), look(&tab), catcher.seen};
    }

    void measure_values() {
        fill_distinct(meter(), measure::cycle_plan());
        meter().set_word(300050, 1);
        meter().set_word(300039, 2);
        meter().set_word(300040, 1);
    }

    void main_params_values(int uv1, int uv2) {
        fill_distinct(meter(), main_params::read_all_plan());
        using namespace main_params;
        const std::pair<int, int> choices[] = {{active_level_reg1, uv1},
                                               {active_level_reg2, uv2},
                                               {connection_uv1_reg, 1},
                                               {connection_uv2_reg, 2},
                                               {const_main_filter_reg, 7},
                                               {number_fast_filter_reg, 4},
                                               {time_qsr_reg, 6},
                                               {test_mode_reg, 1},
                                               {range_work_reg, 2},
                                               {connection_current_reg, 1},
                                               {current_status_reg, 2},
                                               {active_level_reg, 1},
                                               {rate_reg, 3},
                                               {protocol_reg, 1},
                                               {current_formulation_reg, 1},
                                               {test_mode_hart_reg, 1}};
        for (const auto& [reference, value] : choices) meter().set_word(reference, uint16_t(value));
    }

    void calibration_values() {
        fill_distinct(meter(), calibration::read_all_plan());
        using namespace calibration;
        const std::pair<int, int> choices[] = {
            {diameter_callibration_reg, 80}, {auto_callibration_reg, 1},
            {const_filter_reg, 7},           {init_vv_reg, 1},
            {callibration_current_reg, 2},   {callibration_current_exit_reg, 1},
            {callibration_connect_reg, 1}};
        for (const auto& [reference, value] : choices) meter().set_word(reference, uint16_t(value));
    }

private slots:
    void initTestCase() { link = new MeterLink; }
    void cleanupTestCase() { delete link; }
    void init() {
        all_ended = true;
        meter().clear_faults();
        forget_refused_blocks();
        config::block_reads = false;
        QVERIFY(link->open(900));
    }
    void cleanup() {
        config::block_reads = false;
        QVERIFY2(all_ended, "a wait of a helper timed out");
    }

    // Blocks run over gaps of up to ten unread registers and hold at most 125; each
    // function apart; a run of one read is no block.
    void plan_splits_into_blocks_data() {
        QTest::addColumn<QStringList>("reads");   // "reference count"
        QTest::addColumn<QStringList>("blocks");  // "function reference count"
        QTest::newRow("gap of 10 bridged")
            << QStringList{"400001 1", "400012 2"} << QStringList{"3 400001 13"};
        QTest::newRow("gap of 11 not") << QStringList{"400001 1", "400013 2"} << QStringList{};
        QTest::newRow("one read is no block") << QStringList{"432775 2"} << QStringList{};
        QTest::newRow("same read twice is one read")
            << QStringList{"449191 2", "449191 2"} << QStringList{};
        QTest::newRow("functions apart")
            << QStringList{"300001 1", "400002 1", "300003 1", "400004 1"}
            << QStringList{"3 400002 3", "4 300001 3"};
        QTest::newRow("in any order")
            << QStringList{"332797 2", "332793 2", "332795 2"} << QStringList{"4 332793 6"};
        QTest::newRow("overlapping reads")
            << QStringList{"400010 2", "400011 1", "400010 1"} << QStringList{"3 400010 2"};
        // reads ten registers apart up to 400122
        QStringList chain;
        for (int k = 0; k <= 11; ++k) chain << QStringLiteral("%1 1").arg(400001 + 11 * k);
        QTest::newRow("125 registers at most")
            << chain + QStringList{"400124 2"} << QStringList{"3 400001 125"};
        QTest::newRow("the 126th register starts the next")
            << chain + QStringList{"400125 2", "400130 2"}
            << QStringList{"3 400001 122", "3 400125 7"};
        // the holding pair and 316483 stand alone: no block
        QTest::newRow("the measurement cycle")
            << QStringList{}
            << QStringList{"4 300039 12", "4 316396 3", "4 332793 18", "4 332857 8", "4 349205 34"};
    }
    void plan_splits_into_blocks() {
        QFETCH(QStringList, reads);
        QFETCH(QStringList, blocks);
        BlockPlan plan;
        for (const QString& r : reads)
            plan.push_back({r.section(' ', 0, 0).toInt(), r.section(' ', 1, 1).toInt()});
        if (reads.isEmpty()) plan = measure::cycle_plan();
        QStringList got;
        for (const Block& b : split_plan(plan))
            got << QStringLiteral("%1 %2 %3").arg(b.function).arg(b.reference).arg(b.count);
        QCOMPARE(got, blocks);
    }

    // Off, nothing changes: the cycle goes read by read; on, in seven requests, and every
    // field, lamp included, shows what it showed.
    void measurement_cycle_same_in_blocks() {
        measure_values();
        const Run single = measure_cycle(false);
        QCOMPARE(single.wire, single_cycle);
        for (const QString& line : single.wire)
            QVERIFY2(in_plan(measure::cycle_plan(), line), qPrintable(line));
        const Run blocks = measure_cycle(true);
        QCOMPARE(blocks.wire, block_cycle);
        QVERIFY(blocks.wire.size() <= 8);
        QCOMPARE(blocks.fields, single.fields);
        QCOMPARE(blocks.messages, QStringList());
        Tab1 fresh(nullptr);
        // the state texts and lamps follow bits that may be clear in the values set
        QVERIFY(differing(snapshot(&fresh), single.fields) >= 30);
    }

    // The doser's polling: the worker's cycles, then "Прочитать всё".
    void doser_same_in_blocks() {
        fill_distinct(meter(), doser_cycle_plan());
        fill_distinct(meter(), doser_read_all_plan());
        meter().set_word(accumulation_time_status_reg, 2);
        meter().set_word(choosed_dose_reg, 5);
        meter().set_word(doser_calibration_reg, 1);
        auto poll = [&](bool blocks) {
            config::block_reads = blocks;
            config::tab_num = doser_tab_position;
            config::flag_read_doser = 0;
            meter().clear_log();
            Tab5 tab(nullptr);
            press(&tab, "startread");
            const QStringList initial = snapshot(&tab);
            // the worker starts half a second after the press, from the event loop
            ended(QTest::qWaitFor([&] { return meter().log().size() >= 15; }, 10000));
            press(&tab, "stopread");
            ended(QTest::qWaitFor([&] { return tab.workers() == 0; }, 10000));
            QTest::qWait(50);
            Run run{take_traffic(meter()), snapshot(&tab), {}};
            ended(differing(initial, run.fields) >= 6);
            return run;
        };
        const QStringList single_reads = {"R 449441 2", "I 349235 2", "I 332809 2",
                                          "I 349233 2", "I 332793 2", "I 300050 1"};
        const Run single = poll(false);
        QVERIFY2(cycles_of(single.wire, single_reads, single_reads),
                 qPrintable(single.wire.join(", ")));
        const Run blocks = poll(true);
        const QStringList block_reads = {"R 449441 2", "I 349233 4", "I 332809 2", "I 332793 2",
                                         "I 300050 1"};
        QVERIFY2(cycles_of(blocks.wire, block_reads, block_reads),
                 qPrintable(blocks.wire.join(", ")));
        QCOMPARE(blocks.fields, single.fields);

        config::flag_read_doser = 0;
        auto look = [](Tab5* tab) { return snapshot(tab); };
        const Run all_single = press_on_new<Tab5>(false, "entryreadall", look);
        QCOMPARE(all_single.wire.size(), 19);
        for (const QString& line : all_single.wire)
            QVERIFY2(in_plan(doser_read_all_plan(), line), qPrintable(line));
        const Run all_blocks = press_on_new<Tab5>(true, "entryreadall", look);
        QCOMPARE(all_blocks.wire, QStringList({"R 400186 2", "R 449443 18", "R 449473 16"}));
        QCOMPARE(all_blocks.fields, all_single.fields);
        Tab5 fresh(nullptr);
        QVERIFY(differing(snapshot(&fresh), all_single.fields) >= 17);
    }

    // "Прочитать всё" of the main parameters, with the outputs of different types so that
    // every kind of read is made.
    void main_params_same_in_blocks_data() {
        QTest::addColumn<int>("uv1");
        QTest::addColumn<int>("uv2");
        QTest::addColumn<int>("changed");
        QTest::newRow("frequency, impulse") << 131 << 2 << 60;
        QTest::newRow("logic, frequency") << 1 << 3 << 55;
        QTest::newRow("off, logic") << 128 << 1 << 45;
    }
    void main_params_same_in_blocks() {
        QFETCH(int, uv1);
        QFETCH(int, uv2);
        QFETCH(int, changed);
        main_params_values(uv1, uv2);
        auto look = [](Tab2* tab) { return main_params_snapshot(tab); };
        const Run single = press_on_new<Tab2>(false, "readall", look);
        for (const QString& line : single.wire)
            QVERIFY2(in_plan(main_params::read_all_plan(), line), qPrintable(line));
        const Run blocks = press_on_new<Tab2>(true, "readall", look);
        QVERIFY2(blocks.wire.size() <= 20, qPrintable(blocks.wire.join(", ")));
        if (uv1 == 131) QCOMPARE(blocks.wire, main_params_blocks);
        QCOMPARE(blocks.fields, single.fields);
        QCOMPARE(blocks.messages, single.messages);
        Tab2 fresh(nullptr);
        const int differ = differing(main_params_snapshot(&fresh), single.fields);
        QVERIFY2(differ >= changed, qPrintable(QString::number(differ)));
    }

    void calibration_same_in_blocks() {
        calibration_values();
        auto look = [](Tab6* tab) { return snapshot(tab); };
        const Run single = press_on_new<Tab6>(false, "readallcallibration", look);
        QCOMPARE(single.wire.size(), 43);
        for (const QString& line : single.wire)
            QVERIFY2(in_plan(calibration::read_all_plan(), line), qPrintable(line));
        const Run blocks = press_on_new<Tab6>(true, "readallcallibration", look);
        QCOMPARE(blocks.wire,
                 QStringList({"R 432775 4", "R 416407 7", "R 449363 24", "R 400167 8", "I 349215 2",
                              "R 449401 2", "R 400090 1", "R 449511 10", "R 400056 9",
                              "R 449199 14", "R 449431 2", "I 332801 8"}));
        QCOMPARE(blocks.fields, single.fields);
        QCOMPARE(blocks.messages, QStringList());
        Tab6 fresh(nullptr);
        QVERIFY(differing(snapshot(&fresh), single.fields) >= 35);

        // "Прочитать" of the reference parameters on its own
        auto params = [](Tab6* tab) {
            QStringList seen;
            for (QLineEdit* field : tab->reference_params) seen << field->text();
            return seen;
        };
        const Run alone = press_on_new<Tab6>(false, "entryreferenceparamsread", params);
        const Run block = press_on_new<Tab6>(true, "entryreferenceparamsread", params);
        QCOMPARE(block.wire, QStringList({"R 449511 10"}));
        QCOMPARE(block.fields, alone.fields);
        QCOMPARE(alone.wire.size(), 5);
    }

    // The settings backup: the same words, values and failures of every setting.
    void backup_same_in_blocks() {
        fill_distinct(meter(), settings_plan());
        meter().set_fault(exception_on(400009, 400009));  // one setting the meter refuses
        auto read = [&](bool blocks) {
            config::block_reads = blocks;
            meter().clear_log();
            auto backup = read_meter("КАЛМИР", [](int, int) { return true; });
            QStringList seen;
            if (backup)
                for (const SavedSetting& s : backup->settings) {
                    QStringList words;
                    for (uint16_t w : s.words) words << QString::number(w);
                    seen << QStringLiteral("%1 %2 %3 %4")
                                .arg(s.reference)
                                .arg(int(s.ok))
                                .arg(words.join(' '), s.value);
                }
            return Run{take_traffic(meter()), seen, {}};
        };
        const Run single = read(false);
        const Run blocks = read(true);
        QCOMPARE(int(single.fields.size()), int(settings_table().size()));
        QCOMPARE(single.wire.size(), int(settings_table().size()));
        QCOMPARE(blocks.fields, single.fields);
        QVERIFY(single.fields.contains("400009 0  "));
        // 400009 is read alone: the block that would hold it is refused once, then
        // read by its reads
        QVERIFY2(blocks.wire.size() < single.wire.size() / 3, qPrintable(blocks.wire.join(", ")));
        QVERIFY(blocks.wire.contains("R 400009 1"));
    }

    // Failures stop block reads where single reads stop: the block that holds the failing
    // register is refused (an exception) or unanswered (after the tries), its reads go
    // on singly, and the fields and messages are the single reads' own.
    void failures_stop_where_single_reads_stop_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("kind");  // sim::FaultKind
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("tries");
        QTest::addColumn<QStringList>("single");
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<QStringList>("messages");
        const QStringList cycle_stopped = {
            "Ошибка|Во время чтения возникли ошибки. Периодическое чтение остановлено."};
        const QStringList read_all_failed = {"Ошибка|Сбой при чтении данных"};
        const int exception = int(sim::FaultKind::exception);
        const int silence = int(sim::FaultKind::silence);
        QTest::newRow("measurement: a block's middle register refused")
            << "measure" << exception << 349207 << 349207 << 1 << single_cycle.mid(0, 26)
            << QStringList{"I 332793 18", "I 349205 34", "I 349237 2", "I 349231 2",  "I 349205 2",
                           "R 432775 2",  "I 332857 8",  "I 349233 2", "I 300039 12", "I 349209 2",
                           "I 349211 2",  "I 316396 3",  "I 316483 1", "I 349207 2"}
            << cycle_stopped;
        // an exception is the meter's answer: not asked again, whatever the tries
        QTest::newRow("measurement: a hole under a read, two tries allowed")
            << "measure" << exception << 332803 << 332804 << 2
            << QStringList{"I 332799 2", "I 349237 2", "I 349231 2", "I 349205 2",
                           "R 432775 2", "I 332801 2", "I 332803 2"}
            << QStringList{"I 332793 18", "I 332799 2", "I 349205 34",
                           "R 432775 2",  "I 332801 2", "I 332803 2"}
            << cycle_stopped;
        QTest::newRow("measurement: a silent meter")
            << "measure" << silence << 0 << 0 << 2 << QStringList{"I 332799 2", "I 332799 2"}
            << QStringList{"I 332793 18", "I 332793 18", "I 332799 2", "I 332799 2"}
            << cycle_stopped;
        QTest::newRow("main parameters: a cut-off refused")
            << "main_params" << exception << 400136 << 400136 << 1
            << QStringList{"R 432777 2", "R 432779 2", "R 416407 1", "R 400137 1",
                           "R 400138 1", "R 400194 1", "R 400135 1", "R 400136 1"}
            << QStringList{"R 432777 4", "R 416407 17", "R 400135 34", "R 400137 1",
                           "R 400138 1", "R 400194 4",  "R 400135 1",  "R 400136 1"}
            << QStringList{};
        QTest::newRow("calibration: a range boundary refused")
            << "calibration" << exception << 416410 << 416410 << 1
            << QStringList{"R 432777 2", "R 416407 1", "R 416408 1", "R 416409 1", "R 416410 1"}
            << QStringList{"R 432775 4", "R 416407 7", "R 416407 1",
                           "R 416408 1", "R 416409 1", "R 416410 1"}
            << read_all_failed;
        QTest::newRow("calibration: a silent meter")
            << "calibration" << silence << 0 << 0 << 1
            << QStringList{"R 432777 2", "R 416407 1", "R 416408 1"}
            << QStringList{"R 432775 4", "R 432777 2", "R 416407 7", "R 416407 1", "R 416408 1"}
            << read_all_failed;
    }
    void failures_stop_where_single_reads_stop() {
        QFETCH(QString, page);
        QFETCH(int, kind);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, tries);
        QFETCH(QStringList, single);
        QFETCH(QStringList, blocks);
        QFETCH(QStringList, messages);
        QVERIFY(link->open(150, tries));
        auto run = [&](bool on) {
            meter().set_fault({sim::FaultKind(kind), first, last});
            Run r;
            if (page == "measure") {
                measure_values();
                r = measure_cycle(on, false);
            } else if (page == "main_params") {
                main_params_values(131, 2);
                r = press_on_new<Tab2>(on, "readall", main_params_snapshot);
            } else {
                calibration_values();
                r = press_on_new<Tab6>(on, "readallcallibration",
                                       [](Tab6* tab) { return snapshot(tab); });
            }
            meter().clear_faults();
            return r;
        };
        const Run alone = run(false);
        QCOMPARE(alone.wire, single);
        QCOMPARE(alone.messages, messages);
        const Run in_blocks = run(true);
        QCOMPARE(in_blocks.wire, blocks);
        QCOMPARE(in_blocks.fields, alone.fields);
        QCOMPARE(in_blocks.messages, alone.messages);
    }

    // A hole no read touches, inside a block: the first cycle asks for the block once,
    // gets exception 2 and reads its registers singly; the next cycles read them singly
    // at once. The exchange monitor counts the blocks and marks the single reads.
    void refused_block_read_singly_from_then_on() {
        measure_values();
        meter().set_fault(exception_on(349217, 349224));
        config::block_reads = true;
        config::tab_num = 1;
        config::flag_stopread_measure = 0;
        const uint64_t mark = traffic::last_number();
        TrafficWindow monitor;
        MessageBoxCatcher catcher;
        Tab1 tab(nullptr);
        press(&tab, "startread");
        QVERIFY(meter().wait_for_requests(40, 10s));
        press(&tab, "stopread");
        QTRY_VERIFY_WITH_TIMEOUT(!tab.polling(), 10000);
        const QStringList next = {"I 332793 18", "I 349237 2", "I 349231 2", "I 349205 2",
                                  "R 432775 2",  "I 332857 8", "I 349233 2", "I 300039 12",
                                  "I 349209 2",  "I 349211 2", "I 316396 3", "I 316483 1",
                                  "I 349207 2",  "I 349225 2", "I 349215 2"};
        QStringList first = next;
        first.insert(1, "I 349205 34");
        const QStringList log = take_traffic(meter());
        QVERIFY2(cycles_of(log, first, next), qPrintable(log.join(", ")));
        QCOMPARE(catcher.seen, QStringList());
        QCOMPARE(refused_blocks(1), std::vector<Block>({{4, 349205, 34}}));

        monitor.refresh();
        const auto& rows = monitor.model->entries();
        QVERIFY(rows.size() >= size_t(log.size()));
        int blocks = 0, fallbacks = 0;
        for (const auto& e : traffic::entries_after(mark)) {
            const bool in_hole_block = e.function == 4 && e.reference >= 349205 &&
                                       e.reference + e.count <= 349239 && e.count == 2;
            const auto expected = e.count > 2     ? traffic::Via::block
                                  : in_hole_block ? traffic::Via::fallback
                                                  : traffic::Via::single;
            QCOMPARE(int(e.via), int(expected));
            if (e.via == traffic::Via::block) ++blocks;
            if (e.via == traffic::Via::fallback) ++fallbacks;
            if (e.reference == 349205 && e.count == 34) {
                QCOMPARE(traffic::outcome_text(e), QStringLiteral("исключение 2"));
                QCOMPARE(traffic::function_text(e), QStringLiteral("04 чтение вх. (блок)"));
            }
            if (e.via == traffic::Via::fallback)
                QCOMPARE(traffic::function_text(e), QStringLiteral("04 чтение вх. (вместо блока)"));
        }
        const int cycles = 1 + (log.size() - first.size()) / next.size();
        QCOMPARE(blocks, 4 * cycles + 1);
        QCOMPARE(fallbacks, 9 * cycles);
        QCOMPARE(find<QLineEdit>(&monitor, "blocks")->text(), QString::number(blocks));
        QCOMPARE(find<QLineEdit>(&monitor, "fallbacks")->text(), QString::number(fallbacks));
        QVERIFY(traffic::csv_line(traffic::entries_after(mark).front()).endsWith(";block"));

        // another meter address has refused nothing
        QVERIFY(refused_blocks(2).empty());
    }

    // Values served from a block are what the meter holds, as a single read's are: the
    // change log's "Было" of a following write comes from the block.
    void block_reads_feed_the_change_log() {
        meter().set_word(400137, 5);
        meter().set_word(400138, 6);
        config::block_reads = true;
        change_log::clear();
        {
            const BlockReads blocks({{400137, 1}, {400138, 1}});
            QCOMPARE(read_discrete(400137).text(), QStringLiteral("5"));
            QCOMPARE(read_discrete(400138).text(), QStringLiteral("6"));
        }
        write_discrete(QStringLiteral("7"), 400138);
        QCOMPARE(take_traffic(meter()), QStringList({"R 400137 2", "W 400138 7"}));
        const auto entries = change_log::entries();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries.front().before, std::vector<uint16_t>{6});
    }

    // A block is refused for more than a pass only by the meter's word that it has no such
    // registers (exceptions 1, 2, 3); silence, a busy meter (6) and a gateway (10, 11)
    // may pass, so the next pass asks for the block again. A switch of meter forgets
    // every refusal.
    void only_no_such_registers_holds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("held");
        const int exception = int(sim::FaultKind::exception);
        QTest::newRow("silent once") << int(sim::FaultKind::silence) << 0 << false;
        QTest::newRow("busy, 6") << exception << 6 << false;
        QTest::newRow("gateway path, 10") << exception << 10 << false;
        QTest::newRow("gateway target, 11") << exception << 11 << false;
        QTest::newRow("illegal function, 1") << exception << 1 << true;
        QTest::newRow("illegal address, 2") << exception << 2 << true;
        QTest::newRow("illegal value, 3") << exception << 3 << true;
    }
    void only_no_such_registers_holds() {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(bool, held);
        config::block_reads = true;
        sim::Fault once{sim::FaultKind(kind), 400137, 400138};
        once.exception_code = uint8_t(code);
        once.times = 1;
        meter().set_fault(once);
        auto pass = [] {
            const BlockReads blocks({{400137, 1}, {400138, 1}});
            return QStringList{read_discrete(400137).text(), read_discrete(400138).text()};
        };
        const QStringList values = {QString::number(meter().word(400137)),
                                    QString::number(meter().word(400138))};
        const QStringList block = {"R 400137 2"};
        const QStringList singly = {"R 400137 1", "R 400138 1"};
        QCOMPARE(pass(), values);
        QCOMPARE(take_traffic(meter()), block + singly);
        QCOMPARE(pass(), values);
        QCOMPARE(take_traffic(meter()), held ? singly : block);
        QCOMPARE(refused_blocks(1).size(), size_t(held ? 1 : 0));
        QVERIFY(use_meter_address(1));
        QVERIFY(refused_blocks(1).empty());
        QCOMPARE(pass(), values);
        QCOMPARE(take_traffic(meter()), block);
    }

    // A link library without block reads: the option changes nothing.
    void library_without_block_reads() {
        measure_values();
        auto& lib = *config::c_program;
        const auto holding = lib.read_holding_block;
        lib.read_holding_block = nullptr;
        const Run run = measure_cycle(true);
        lib.read_holding_block = holding;
        QCOMPARE(run.wire, single_cycle);
    }
};

QTEST_MAIN(TestBlocks)
#include "tst_blocks.moc"
