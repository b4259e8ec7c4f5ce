/*
 * Builds the doser tab and runs its traffic with the meter: a state frame fed by a polling worker
 * thread, and a settings frame whose buttons queue single commands. startread queues a start that,
 * on its turn, spawns a worker which first joins the one before it, so two loops never run at
 * once. generation_, start_asked_, closing_ and aborting_ are the shared state that lets stopread,
 * abort_polling, shutdown or a newer start end a loop. The worker holds `lock` for each cycle of
 * reads and touches widgets only through show_from_worker and on_ui_thread. Button commands go
 * through talk, which delays them 1 s while polling runs.
 */
#include "doser.h"

#include <chrono>
#include <iterator>
#include <thread>

#include "link/traffic.h"
#include "link/ui_text.h"
#include "state/config.h"
#include "tabs/widgets.h"

namespace {

// Placeholder shown in each numeric field until a read or an entry replaces it.
const QString initial_number = QStringLiteral("0.00000");

// Builds the sixteen names for the selected-dose list and the lamps. Entries 1 to 8 carry "V" and
// 9 to 16 carry "M", so n = 9 gives "Доза №9 (M)". The list index, from 0 to 15, is what
// entrychooseddose writes and what the lamps are matched against.
QStringList choosed_dose_entries() {
    QStringList entries;
    for (int n = 1; n <= 16; ++n)
        entries << ui_text("Доза №%1 (%2)").arg(n).arg(n <= 8 ? "V" : "M");
    return entries;
}

// A display field with its unit after it; `caption` names both for a screen reader.
QLineEdit* add_value(QGridLayout* layout, int row, int column, const QString& name,
                     const QString& caption, const QString& unit, QWidget* parent) {
    auto* field = make_display(name, initial_number, parent);
    auto* unit_label = label_for(field, unit, parent);
    // The accessible name joins caption and unit, such as "Заданная доза: м3", so the screen
    // reader hears both.
    field->setAccessibleName(caption + " " + unit);
    layout->addWidget(field, row, column);
    layout->addWidget(unit_label, row, column + 1);
    return field;
}

}  // namespace

// Both lists are built before create_doser_param runs, because the lamps, the dose labels and the
// combo boxes are filled from them.
Tab5::Tab5(QWidget* parent)
    : QFrame(parent),
      choosed_dose_list(choosed_dose_entries()),
      calibration_list({ui_text("Стоп"), ui_text("Старт")}) {
    create_doser_param();
}

// Joining the worker here keeps a joinable std::thread from being destroyed, which would call
// std::terminate.
Tab5::~Tab5() { shutdown(); }

void Tab5::create_doser_param() {
    auto* layout = grid(this);
    // The state frame sits in column 0 and the settings frame in column 1. Column 2 and row 1 take
    // the stretch set below, so both frames stay packed at the top left.
    layout->addWidget(create_state(), 0, 0, Qt::AlignTop);

    auto* settings = make_frame(ui_text("Настройки дозатора"), this);
    auto* inside = grid(settings);
    choosed_dose = make_list(QStringLiteral("choosed_dose"), choosed_dose_list, 0, settings);
    inside->addWidget(label_for(choosed_dose, ui_text("Выбранная доза"), settings), 0, 0);
    inside->addWidget(choosed_dose, 0, 1);
    inside->addWidget(make_button(ui_text("Запись"), QStringLiteral("entrychooseddose"), settings,
                                  [this] { entrychooseddose(); }),
                      0, 2);
    inside->addWidget(make_button(ui_text("Прочитать всё"), QStringLiteral("entryreadall"),
                                  settings, [this] { entryreadall(); }),
                      0, 3);
    // The dose list spans all four columns under the selector row.
    inside->addWidget(create_dose_list(settings), 1, 0, 1, 4);

    auto* dosing = make_frame(QString(), settings);
    grid(dosing)->addWidget(make_button(ui_text("Старт дозирования"), QStringLiteral("startdosing"),
                                        dosing, [this] { startdosing(); }),
                            0, 0);
    grid(dosing)->addWidget(make_button(ui_text("Стоп дозирования"), QStringLiteral("stopdosing"),
                                        dosing, [this] { stopdosing(); }),
                            0, 1);
    inside->addWidget(dosing, 2, 0, 1, 4);
    inside->addWidget(create_calibration(settings), 3, 0, 1, 4);

    layout->addWidget(settings, 0, 1, Qt::AlignTop);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
    const auto& d = dose_regs;
    // Maps each widget's object name to the registers it touches, for its tip. The two preset
    // write buttons list dose registers 0–7 and 8–15, matching write_presets(0) and
    // write_presets(8).
    register_tips(this,
                  {{"choosed_dose", {choosed_dose_reg}},
                   {"entrychooseddose", {choosed_dose_reg}},
                   {"entrychooseddose1", {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]}},
                   {"entrychooseddose2", {d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]}},
                   {"startdosing", {dosing_command_reg}},
                   {"stopdosing", {dosing_command_reg}},
                   {"calibration", {doser_calibration_reg}},
                   {"entrycalibration", {doser_calibration_reg}},
                   {"fact_value", {fact_value_reg}},
                   {"entryfactvalue", {fact_value_reg}}});
}

QWidget* Tab5::create_state() {
    auto* frame = make_frame(ui_text("Текущее состояние"), this);
    auto* layout = grid(frame);
    struct Pair {
        QString caption, name;
        QLineEdit** m3;
        QLineEdit** t;
    };
    // Each pair gets an m3 field at columns 1–2 and a t field at columns 3–4. The double pointers
    // let one loop fill four members.
    const Pair pairs[] = {
        {ui_text("Заданная доза:"), QStringLiteral("given_dose"), &given_dose_m3, &given_dose_t},
        {ui_text("Набранная доза:"), QStringLiteral("dialed_dose"), &dialed_dose_m3,
         &dialed_dose_t},
    };
    int row = 0;
    for (const Pair& pair : pairs) {
        auto* caption = new QLabel(pair.caption, frame);
        layout->addWidget(caption, row, 0);
        *pair.m3 = add_value(layout, row, 1, pair.name + "_m3", pair.caption, ui_text("м3"), frame);
        *pair.t = add_value(layout, row, 3, pair.name + "_t", pair.caption, ui_text("т"), frame);
        // The caption's buddy is the m3 field, so its mnemonic focuses the first field of the
        // pair.
        caption->setBuddy(*pair.m3);
        ++row;
    }
    layout->addWidget(new QLabel(ui_text("Время накопления:"), frame), row, 0);
    accumulation_time = add_value(layout, row, 1, QStringLiteral("accumulation_time"),
                                  ui_text("Время накопления:"), ui_text("с"), frame);
    ++row;

    // Starts with the first dosing state text; the worker's no-answer and lost-link paths
    // overwrite it.
    accumulation_time_status =
        make_display(QStringLiteral("accumulation_time_status"), dosing_state_texts()[0], frame);
    layout->addWidget(label_for(accumulation_time_status, ui_text("Состояние дозирования:"), frame),
                      row, 0);
    layout->addWidget(accumulation_time_status, row, 1, 1, 4);
    ++row;

    startread_button = make_button(ui_text("Старт чтения"), QStringLiteral("startread"), frame,
                                   [this] { startread(); });
    // a stop sends nothing: it acts at once, ahead of the queue, and withdraws a start
    // still waiting there
    stopread_button =
        make_button(ui_text("Стоп чтения"), QStringLiteral("stopread"), frame, nullptr);
    connect(stopread_button, &QPushButton::clicked, this, [this] { stopread(); });
    layout->addWidget(startread_button, row, 0, 1, 2);
    layout->addWidget(stopread_button, row, 2, 1, 3);
    return frame;
}

QWidget* Tab5::create_dose_list(QWidget* parent) {
    auto* frame = make_frame(ui_text("Список доз"), parent);
    auto* layout = grid(frame);
    for (int index = 0; index < 16; ++index) {
        const int n = index + 1;
        // Presets 1–8 fill column 0 and 9–16 fill column 3, with row = index % 8. For example,
        // index 10 is dose 11 at row 2, with its lamp in column 3, its label in 4 and its entry in
        // 5.
        const int column = index < 8 ? 0 : 3;
        const int row = index % 8;
        lamps[index] =
            new Lamp(QStringLiteral("lamp_dose%1").arg(n), choosed_dose_list[index], frame);
        doses[index] = make_entry(QStringLiteral("dose%1").arg(n), initial_number, frame);
        register_tip(doses[index], {dose_regs[index]});
        // Presets 1–8 are labelled in м3 and presets 9–16 in т.
        const QString text =
            ui_text("Доза №%1, %2").arg(n).arg(index < 8 ? ui_text("м3") : ui_text("т"));
        layout->addWidget(lamps[index], row, column);
        layout->addWidget(label_for(doses[index], text, frame), row, column + 1);
        layout->addWidget(doses[index], row, column + 2);
    }
    // The two write buttons sit in row 8, each under the label and entry columns of its own half.
    layout->addWidget(make_button(ui_text("Запись"), QStringLiteral("entrychooseddose1"), frame,
                                  [this] { entrychooseddose1(); }),
                      8, 1, 1, 2);
    layout->addWidget(make_button(ui_text("Запись"), QStringLiteral("entrychooseddose2"), frame,
                                  [this] { entrychooseddose2(); }),
                      8, 4, 1, 2);
    return frame;
}

QWidget* Tab5::create_calibration(QWidget* parent) {
    auto* frame = make_frame(ui_text("Калибровка дозатора"), parent);
    auto* layout = grid(frame);
    // Index 0 is "Стоп" and index 1 is "Старт"; entrycalibration writes that index.
    calibration = make_list(QStringLiteral("calibration"), calibration_list, 0, frame);
    layout->addWidget(label_for(calibration, ui_text("Калибровка"), frame), 0, 0);
    layout->addWidget(calibration, 0, 1);
    layout->addWidget(make_button(ui_text("Запись"), QStringLiteral("entrycalibration"), frame,
                                  [this] { entrycalibration(); }),
                      0, 2);
    fact_value = make_entry(QStringLiteral("fact_value"), initial_number, frame);
    layout->addWidget(label_for(fact_value, ui_text("Фактический объем,м3"), frame), 1, 0);
    layout->addWidget(fact_value, 1, 1);
    layout->addWidget(make_button(ui_text("Запись"), QStringLiteral("entryfactvalue"), frame,
                                  [this] { entryfactvalue(); }),
                      1, 2);
    return frame;
}

// Reading: the start, the polling loop and the stop.

void Tab5::startread() {
    // the start waits its 0.5 s in the link's queue: a command pressed after it waits
    // behind it, and a "Стоп чтения" pressed meanwhile withdraws it
    const int asked = ++start_asked_;
    run_command(
        ui_text("Старт чтения"), this,
        [this, asked] {
            // The queued start does nothing in three cases: the window is closing, a later start
            // or stop bumped start_asked_ after this one was queued, or polling already runs.
            if (closing_ || asked != start_asked_ || config::flag_read_doser == 1) return;
            stopread_button->setEnabled(true);
            startread_button->setEnabled(false);
            // A newer generation tells a stopped worker still in its last cycle to end even
            // though the flag is 1 again; the new worker waits for it instead of the window.
            const int generation = ++generation_;
            aborting_ = false;
            config::flag_read_doser = 1;
            // The old worker_ is moved into the new thread before worker_ is reassigned, and the
            // new thread joins it first. So one loop ends before the next begins, and worker_
            // holds the newest thread.
            worker_ = std::thread([this, generation, previous = std::move(worker_)]() mutable {
                if (previous.joinable()) previous.join();
                startread_tread(generation);
            });
        },
        [] { return 500; }, true);
}

void Tab5::startread_tread(int generation) {
    traffic::set_thread_kind(traffic::ThreadKind::doser);
    // running_workers_ counts this loop from here until the decrement after the loop; workers()
    // reports that count.
    ++running_workers_;
    // fields[i] shows reads[i], so doser_cycle_reads() must list its reads in this order and hold
    // six at most.
    QLineEdit* const fields[] = {given_dose_m3, given_dose_t,      dialed_dose_m3,
                                 dialed_dose_t, accumulation_time, accumulation_time_status};
    const auto& reads = doser_cycle_reads();
    // losses is a baseline: any later change in link_losses() during this worker's life means the
    // link was lost.
    const int losses = link_losses();
    for (;;) {
        // Leaving the doser tab ends polling. Only the newest generation resets the flag and the
        // buttons, since an older worker's stop would cancel a newer start.
        if (config::tab_num != doser_tab_position) {
            if (generation == generation_) stop_from_worker();
            break;
        }
        // A stop clears the flag, and a newer start raises generation_ even while the flag reads
        // 1.
        if (config::flag_read_doser == 0 || generation != generation_) break;
        const auto cycle_start = std::chrono::steady_clock::now();
        const int failed_before = failed_accesses_here();
        bool lost = false;
        std::size_t unanswered = 0;
        {
            // The lock is held for the whole cycle of reads and released before the failure wait
            // below.
            std::lock_guard<std::mutex> hold(lock);
            const BlockReads blocks(doser_cycle_plan());
            for (std::size_t i = 0; i < reads.size(); ++i) {
                // the window is closing, or the link moves on: leave within one exchange
                if (closing_ || aborting_) break;
                const int failed = failed_accesses_here();
                if (const std::optional<QString> text = reads[i]())
                    show_from_worker(fields[i], *text);
                // A read counts as unanswered when the failure count moved during it. When all six
                // reads fail, unanswered reaches 6, equal to reads.size(), and the state shows
                // no_answer_text.
                if (failed_accesses_here() != failed) ++unanswered;
                lost = link_losses() != losses;
                if (lost) break;
            }
        }
        // After an abort or a close, the cycle's results are not judged.
        if (closing_ || aborting_) break;
        // one failed read leaves the state as it was read last; a whole cycle without
        // an answer leaves it unknown
        if (unanswered == reads.size()) show_from_worker(accumulation_time_status, no_answer_text);
        if (lost) {
            // polling a lost link sends nothing and learns nothing: it stops, and the
            // dosing state is no longer known
            if (generation == generation_) {
                stop_from_worker();
                show_from_worker(accumulation_time_status, no_link_text);
            }
            break;
        }
        // reads that fail at once (a hung-up line, a vanished port) would spin: a cycle
        // with failures takes at least the response wait
        if (failed_accesses_here() != failed_before) {
            // For example, with response_wait_ms of 1000 and a cycle that failed after 50 ms, the
            // worker sleeps about 950 ms in 10 ms steps. It wakes early on a close, a stop or a
            // newer start.
            const auto until = cycle_start + std::chrono::milliseconds(config::response_wait_ms);
            while (std::chrono::steady_clock::now() < until && !closing_ &&
                   config::flag_read_doser == 1 && generation == generation_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    --running_workers_;
}

// Runs on the worker thread, so the buttons are changed through on_ui_thread rather than directly.
void Tab5::stop_from_worker() {
    config::flag_read_doser = 0;
    on_ui_thread(this, [this] {
        startread_button->setEnabled(true);
        stopread_button->setEnabled(false);
    });
}

void Tab5::stopread() {
    ++start_asked_;  // a start still waiting in the queue does not start
    config::flag_read_doser = 0;
    startread_button->setEnabled(true);
    stopread_button->setEnabled(false);
}

void Tab5::abort_polling() {
    // aborting_ is set first so the worker breaks between two reads instead of finishing its
    // cycle. Only the next accepted start clears it.
    aborting_ = true;
    stopread();
}

void Tab5::shutdown() {
    // closing_ also makes any start still waiting in the queue do nothing.
    closing_ = true;
    config::flag_read_doser = 0;
    // The loop checks closing_ between reads and in its failure wait, so the join returns once the
    // exchange in progress ends.
    if (worker_.joinable()) worker_.join();
}

// Handlers that talk to the meter.

void Tab5::talk(const QString& what, std::function<void()> traffic) {
    // while the worker reads, the command waits 1 s first; the wait is the queue's, so
    // what is pressed after it still goes after it
    run_command(what, this, std::move(traffic),
                [] { return config::flag_read_doser == 1 ? 1000 : 0; });
}

// Returns false without touching the widgets when the read failed. Otherwise it selects the entry
// and lights green only the lamp whose index the read holds, since in(index, index) is a range of
// one value.
bool Tab5::show_choosed_dose(const IntRead& read) {
    if (!read.ok()) return false;
    select_entry(choosed_dose, read);
    for (int index = 0; index < 16; ++index)
        lamps[index]->setColor(read.in(index, index) ? LampColor::green : LampColor::grey);
    return true;
}

void Tab5::entrychooseddose() {
    talk(ui_text("Запись выбранной дозы"), [this] {
        // Lamps go grey before the write, so no stale lamp stays lit if the read-back fails.
        for (Lamp* lamp : lamps) lamp->setColor(LampColor::grey);
        // indexOf yields 0–15 for a listed entry and −1 for text not in the list.
        const long long index = choosed_dose_list.indexOf(choosed_dose->currentText());
        write_discrete(index, choosed_dose_reg);
        show_choosed_dose(read_discrete(choosed_dose_reg));  // the meter's answer decides
    });
}

void Tab5::entryreadall() {
    talk(ui_text("Прочитать всё"), [this] {
        // 19 reads follow: the selected dose, sixteen presets, the calibration and the actual
        // volume.
        sequence_total(19);
        const BlockReads blocks(doser_read_all_plan());
        for (Lamp* lamp : lamps) lamp->setColor(LampColor::grey);
        // A failed selected-dose read ends the sequence before any preset is read.
        if (!show_choosed_dose(read_discrete(choosed_dose_reg))) return;
        for (int index = 0; index < 16; ++index)
            show_read(doses[index], read_entry(dose_regs[index], format_float5));
        select_entry(calibration, read_discrete(doser_calibration_reg));
        show_read(fact_value, read_entry(fact_value_reg, format_float5));
    });
}

void Tab5::write_presets(int first) {
    // first is 0 or 8: presets first to first + 7 are written, eight in all, matching
    // sequence_total(8).
    talk(first == 0 ? ui_text("Запись доз 1–8") : ui_text("Запись доз 9–16"), [this, first] {
        sequence_total(8);
        for (int index = first; index < first + 8; ++index)
            write_entry(doses[index], dose_regs[index]);
    });
}

void Tab5::entrychooseddose1() { write_presets(0); }

void Tab5::entrychooseddose2() { write_presets(8); }

void Tab5::startdosing() {
    // The dosing command register takes 1 for start and 0 for stop.
    talk(ui_text("Старт дозирования"), [] { write_discrete(1LL, dosing_command_reg); });
}

void Tab5::stopdosing() {
    talk(ui_text("Стоп дозирования"), [] { write_discrete(0LL, dosing_command_reg); });
}

void Tab5::entrycalibration() {
    talk(ui_text("Запись калибровки дозатора"), [this] {
        // Writes the list index: 0 for "Стоп", 1 for "Старт".
        const long long value = calibration_list.indexOf(calibration->currentText());
        write_discrete(value, doser_calibration_reg);
    });
}

void Tab5::entryfactvalue() {
    talk(ui_text("Запись фактического объема"),
         [this] { write_entry(fact_value, fact_value_reg); });
}
