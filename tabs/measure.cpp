#include "measure.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "link/registers.h"
#include "link/traffic.h"
#include "link/ui_text.h"
#include "state/config.h"
#include "tabs/widgets.h"

namespace {

const QString failure_text =
    ui_text("Во время чтения возникли ошибки. Периодическое чтение остановлено.");

}  // namespace

Tab1::Tab1(QWidget* parent) : QFrame(parent) {
    start_button_ = make_button("Старт чтения", "startread", this, [this] { startread(); });
    // a stop sends nothing: it acts at once, ahead of the link's queue
    stop_button_ = make_button("Стоп чтения", "stopread", this, nullptr);
    connect(stop_button_, &QPushButton::clicked, this, [this] { stopread(); });

    // Labelled display fields in two columns: label and field side by side.
    cycle_fields_.resize(measure::cycle_fields().size());
    auto field = [this](QGroupBox* frame, int row, int column, measure::Field which) {
        const measure::CycleField& f = measure::cycle_field(which);
        auto* display = make_display(f.name, f.start, frame);
        cycle_fields_[std::size_t(which)] = display;
        grid(frame)->addWidget(label_for(display, f.label, frame), row, column * 2);
        grid(frame)->addWidget(display, row, column * 2 + 1);
    };
    auto heading = [](QGroupBox* frame, int row, const QString& text) {
        grid(frame)->addWidget(bold_label(text, frame), row, 0, 1, 4);
    };
    auto rule = [](QGroupBox* frame, int row) {
        grid(frame)->addWidget(make_separator(frame), row, 0, 1, 4);
    };
    using F = measure::Field;

    auto* values = make_frame("Текущие значения", this);
    heading(values, 0, "Расход:");
    field(values, 1, 0, F::flow_lmin);
    field(values, 2, 0, F::flow_m3h);
    field(values, 3, 0, F::flow_avg_lmin);
    field(values, 4, 0, F::flow_avg_m3h);
    field(values, 1, 1, F::mass_flow_kgmin);
    field(values, 2, 1, F::mass_flow_th);
    rule(values, 5);
    field(values, 6, 0, F::flow_max_lmin);
    field(values, 6, 1, F::flow_max_m3h);
    rule(values, 7);
    heading(values, 8, "Интегральные данные:");
    field(values, 9, 0, F::operating_time);
    const F volumes[] = {F::volume_sum, F::volume_forward, F::volume_reverse, F::volume_modulus};
    const F masses[] = {F::mass_sum, F::mass_forward, F::mass_reverse, F::mass_modulus};
    for (int i = 0; i < 4; ++i) {
        field(values, 10 + i, 0, volumes[i]);
        field(values, 9 + i, 1, masses[i]);
    }
    rule(values, 14);
    heading(values, 15, "Дозирование:");
    field(values, 16, 0, F::dose_m3);
    field(values, 17, 0, F::dosing_time);
    field(values, 18, 0, F::doser_state);
    field(values, 16, 1, F::dose_t);
    rule(values, 19);
    heading(values, 20, "Состояние выходов:");
    field(values, 21, 0, F::frequency_out1);
    field(values, 22, 0, F::frequency_out2);
    field(values, 23, 0, F::output_current);

    auto* meter_state = make_frame("Состояние расходомера", this);
    grid(meter_state)->addWidget(bold_label("Ошибки:", meter_state), 0, 0, 1, 4);
    const auto& bits = measure::lamp_bits();
    for (int i = 0; i < int(bits.size()); ++i) {
        auto* lamp = new Lamp(bits[i].name, bits[i].text, meter_state);
        int row = 1 + i % 7, column = (i / 7) * 2;
        grid(meter_state)->addWidget(lamp, row, column);
        grid(meter_state)->addWidget(new QLabel(bits[i].text, meter_state), row, column + 1);
        lamps_.push_back(lamp);
    }

    auto* parameters = make_frame("Параметры состояния:", this);
    int row = 0;
    for (F which : {F::initialization, F::checksum, F::operating_mode, F::flow_direction,
                    F::flow_range, F::channel_resistance, F::temperature, F::reference_calibration,
                    F::current_reference, F::amplifier_outp})
        field(parameters, row++, 0, which);

    // The current values fill the left column; lamps and state parameters the right.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_button_);
    buttons->addWidget(stop_button_);
    buttons->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(meter_state);
    right->addWidget(parameters);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(values, 3);
    columns->addLayout(right, 2);
    auto* page = new QVBoxLayout(this);
    page->addLayout(buttons);
    page->addLayout(columns);
    page->addStretch(1);
}

Tab1::~Tab1() { shutdown(); }

void Tab1::startread() {
    if (polling_) return;  // also while a stopped worker finishes its cycle
    // A worker that has ended handed over its last call already: this join is quick.
    if (worker_.joinable()) worker_.join();
    config::flag_stopread_measure = 0;
    start_button_->setEnabled(false);
    stop_button_->setEnabled(true);
    polling_ = true;
    closing_ = false;
    aborting_ = false;
    worker_ = std::thread(&Tab1::startread_tread, this);
}

void Tab1::stopread() {
    config::flag_stopread_measure = 1;
    start_button_->setEnabled(true);
    stop_button_->setEnabled(false);
}

void Tab1::abort_polling() {
    aborting_ = true;
    stopread();
}

void Tab1::shutdown() {
    closing_ = true;
    if (worker_.joinable()) worker_.join();
}

void Tab1::startread_tread() {
    traffic::set_thread_kind(traffic::ThreadKind::measurement);
    reader_.count_losses_from_now();
    bool failed = false;
    bool lost = false;
    bool unanswered = false;
    try {
        // A tab change ends the worker like "Стоп чтения"; the ending below does what
        // stopread would do on the buttons.
        while (config::tab_num == 1 && config::flag_stopread_measure != 1) {
            if (closing_) return;
            read_cycle();
            hand_cycle(true);
        }
    } catch (const measure::CycleFailed&) {
        if (closing_) return;  // the window is gone: no message after it
        failed = config::flag_stopread_measure == 0;
        unanswered = !reader_.answered();
        if (failed) hand_cycle(false);
    } catch (const measure::LinkLost&) {
        if (closing_) return;
        failed = config::flag_stopread_measure == 0;
        lost = true;
        if (failed) hand_cycle(false);
    } catch (const measure::Stopped&) {
        if (closing_) return;
        // aborted: ends as a stop does, the unfinished cycle neither shown whole nor logged
    }
    on_ui_thread(this, [this, failed, lost, unanswered] { end_polling(failed, lost, unanswered); });
}

void Tab1::end_polling(bool failed, bool lost, bool unanswered) {
    if (lost)
        show_states_unknown(no_link_text);
    else if (unanswered)
        show_states_unknown(no_answer_text);
    if (failed && !closing_) QMessageBox::critical(this, ui_text("Ошибка"), failure_text);
    start_button_->setEnabled(true);
    stop_button_->setEnabled(false);
    config::flag_stopread_measure = 0;
    polling_ = false;
    aborting_ = false;
}

void Tab1::show_states_unknown(const QString& why) {
    // a word kept from before would read as the meter's state now
    using F = measure::Field;
    for (F state : {F::doser_state, F::initialization, F::operating_mode, F::flow_direction,
                    F::flow_range, F::reference_calibration})
        field(state)->setText(ui_text(why));
}

void Tab1::light(int word, long long value) {
    const auto& bits = measure::lamp_bits();
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i].word != word) continue;
        Lamp* lamp = lamps_[i];
        LampColor color = (value & bits[i].mask) ? LampColor::red : LampColor::grey;
        on_ui_thread(this, [lamp, color] { lamp->setColor(color); });
    }
}

// The whole cycle for the measurement log and the report, handed over after the
// cycle's texts, so the fields hold them when it arrives.
void Tab1::hand_cycle(bool ok) {
    const qint64 time = QDateTime::currentMSecsSinceEpoch();
    const long long word1 = ok ? reader_.word1() : 0, word2 = ok ? reader_.word2() : 0;
    on_ui_thread(this, [this, time, ok, word1, word2] {
        measure::Cycle cycle{time, ok, {}, word1, word2};
        if (ok)
            for (QLineEdit* field : cycle_fields_) cycle.values << field->text();
        emit cycle_read(cycle);
    });
}

QStringList Tab1::cycle_labels() const {
    QStringList labels;
    for (QLineEdit* field : cycle_fields_) labels << field->accessibleName();
    return labels;
}

bool Tab1::read_one_cycle() {
    if (polling_) return false;
    // a loss before this cycle (a link lost and opened again since) is not this cycle's
    reader_.count_losses_from_now();
    try {
        read_cycle();
        hand_cycle(true);
    } catch (const measure::CycleFailed&) {
        if (!reader_.answered())
            on_ui_thread(this, [this] { show_states_unknown(no_answer_text); });
        hand_cycle(false);
    } catch (const measure::LinkLost&) {
        hand_cycle(false);
    } catch (const measure::Stopped&) {
        return false;
    }
    return true;
}

// One cycle, each field shown as soon as its read gives its text.
void Tab1::read_cycle() {
    measure::CycleSink sink;
    sink.show = [this](measure::Field which, const QString& text) {
        show_from_worker(field(which), text);
    };
    sink.state_word = [this](int word, long long value) { light(word, value); };
    sink.flow = [this](const QString& flow, const QString& flow_avg) {
        // the flow chart's feed: the two l/min texts just shown
        on_ui_thread(this, [this, flow, flow_avg] { emit flow_read(flow, flow_avg); });
    };
    reader_.read(sink);
}
