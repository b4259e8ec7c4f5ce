#include "measure.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "link/traffic.h"
#include "link/values.h"
#include "state/config.h"
#include "tabs/widgets.h"

namespace {

const int flow_reg = 332799;
const int flow_user_avg_reg = 349237;
const int mass_flow_reg = 349231;
const int flow_max_reg = 349205;
const int time_work_reg = 432775;
const int right_int_reg = 332801;
const int right_float_reg = 332803;
const int return_int_reg = 332805;
const int return_float_reg = 332807;
const int mass_right_int_reg = 332857;
const int mass_right_float_reg = 332859;
const int mass_return_int_reg = 332861;
const int mass_return_float_reg = 332863;
const int dialed_dose_reg = 332809;
const int dialed_dose_t_reg = 349233;
const int accumulation_time_reg = 332793;
const int accumulation_time_status_reg = 300050;
const int frequency_out1_reg = 349209;
const int frequency_out2_reg = 349211;
const int current_out_reg = 316398;
const int ini_reg = 332795;
const int state_word2_reg = 332797;
const int checksum_reg = 316483;
const int work_mode_reg = 300039;
const int flow_range_reg = 300040;
const int current_resist_reg = 349207;
const int temperature_reg = 349225;
const int current_stage_reg = 349215;
const int outp_signal_reg = 316396;

// Every read of the cycle, for "Групповое чтение".
const BlockPlan cycle_reads = {
    {flow_reg, 2},
    {flow_user_avg_reg, 2},
    {mass_flow_reg, 2},
    {flow_max_reg, 2},
    {time_work_reg, 2},
    {right_int_reg, 2},
    {right_float_reg, 2},
    {return_int_reg, 2},
    {return_float_reg, 2},
    {mass_right_int_reg, 2},
    {mass_right_float_reg, 2},
    {mass_return_int_reg, 2},
    {mass_return_float_reg, 2},
    {dialed_dose_reg, 2},
    {dialed_dose_t_reg, 2},
    {accumulation_time_reg, 2},
    {accumulation_time_status_reg, 1},
    {frequency_out1_reg, 2},
    {frequency_out2_reg, 2},
    {current_out_reg, 1},
    {ini_reg, 2},
    {state_word2_reg, 2},
    {checksum_reg, 1},
    {work_mode_reg, 1},
    {flow_range_reg, 1},
    {current_resist_reg, 2},
    {temperature_reg, 2},
    {current_stage_reg, 2},
    {outp_signal_reg, 1},
};

const QString failure_text =
    QStringLiteral("Во время чтения возникли ошибки. Периодическое чтение остановлено.");

// A read the cycle must compute with failed, or its text is no number.
struct CycleFailed {};
// The window is closing: the worker leaves without handing anything over.
struct Closing {};
// The link was lost: polling stops like a failed cycle, and the state texts are no
// longer known.
struct LinkLost {};

long long whole(const IntRead& read) {
    if (!read.ok()) throw CycleFailed{};
    return *read.value;
}

QString needed(const std::optional<QString>& text) {
    if (!text) throw CycleFailed{};
    return *text;
}

QString bit_text(long long word, int mask, const char* zero, const char* one) {
    return QString::fromUtf8((word & mask) ? one : zero);
}

}  // namespace

namespace measure {

const BlockPlan& cycle_plan() { return cycle_reads; }

std::optional<QString> flow_m3h_text(const QString& lmin_text) {
    auto value = parse_number(lmin_text);
    if (!value) return std::nullopt;
    return fixed_text(*value / 1000 * 60, 3);
}

std::optional<QString> flow_lmin_text(const QString& m3h_text) {
    auto value = parse_number(m3h_text);
    if (!value) return std::nullopt;
    return fixed_text(*value * 1000 / 60, 3);
}

std::optional<QString> refixed_text(const QString& text, int decimals) {
    auto value = parse_number(text);
    if (!value) return std::nullopt;
    return fixed_text(*value, decimals);
}

std::optional<QString> resistance_kohm_text(const QString& ohm_text) {
    auto value = parse_number(ohm_text);
    if (!value) return std::nullopt;
    return fixed_text(*value / 1000, 4);
}

QString hours_text(long long seconds) { return fixed_text(static_cast<double>(seconds) / 3600, 2); }

QString current_ma_text(long long microamps) {
    return shortest_text(static_cast<double>(microamps) / 1000);
}

QString checksum_text(long long value) {
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

std::optional<double> split_total(const QString& integer_text, const QString& fraction_text) {
    qsizetype point = fraction_text.indexOf(QLatin1Char('.'));
    if (point < 0) return std::nullopt;  // nan, inf: no digits to take
    QString text = integer_text + QLatin1Char('.') + fraction_text.mid(point + 1);
    // -0.25 with an integer part of 0 is still negative
    if (!integer_text.startsWith(QLatin1Char('-')) && fraction_text.startsWith(QLatin1Char('-')))
        text.prepend(QLatin1Char('-'));
    return parse_number(text);
}

TotalTexts total_texts(double forward, double reverse) {
    return {fixed_text(forward - reverse, 5), fixed_text(forward, 5), fixed_text(reverse, 5),
            fixed_text(std::fabs(forward) + std::fabs(reverse), 5)};
}

const std::vector<LampBit>& lamp_bits() {
    static const std::vector<LampBit> lamps = {
        {"lamp_no_init", "Раб. реж. без инициализации", 1, 0x8000},
        {"lamp_bad_reference", "Некорректная опора", 1, 0x4000},
        {"lamp_over_qmax", "Q > Qнаиб", 1, 0x2000},
        {"lamp_adc_steady_overload", "Устойч. зашкал АЦП сигнала", 1, 0x1000},
        {"lamp_adc_overload", "Зашкал АЦП сигнала", 1, 0x0200},
        {"lamp_amplifier_overload", "Зашкал входного усилителя", 2, 0x0020},
        {"lamp_overheat", "Перегрев прибора", 2, 0x0040},
        {"lamp_current_output", "Ошибка токового выхода", 1, 0x0100},
        {"lamp_bad_kr1", "Некорректый КР1", 1, 0x0400},
        {"lamp_bad_kr2", "Некорректый КР2", 1, 0x0800},
        {"lamp_empty_pipe", "Пустая труба", 2, 0x0001},
        {"lamp_conductivity", "Проводимость вне диапазона", 2, 0x0002},
        {"lamp_below_qmin", "Расход ниже Qмин польз.", 2, 0x0008},
        {"lamp_above_qmax", "Расход выше Qмакс польз.", 2, 0x0010},
    };
    return lamps;
}

bool lamp_lit(const LampBit& lamp, long long word1, long long word2) {
    return ((lamp.word == 1 ? word1 : word2) & lamp.mask) != 0;
}

QString initialization_text(long long word1) {
    return bit_text(word1, 0x0080, "!!!НЕТ!!!", "Проведена");
}

QString flow_direction_text(long long word1) {
    return bit_text(word1, 0x0008, "Прямое", "Обратное");
}

QString reference_calibration_text(long long word1) {
    return bit_text(word1, 0x0040, "Выкл", "Вкл");
}

const QStringList& operating_mode_texts() {
    static const QStringList texts = {"Работа", "Сервис", "Настройка"};
    return texts;
}

const QStringList& flow_range_texts() {
    static const QStringList texts = {"Малый", "Средний", "Большой"};
    return texts;
}

}  // namespace measure

Tab1::Tab1(QWidget* parent) : QFrame(parent) {
    start_button_ = make_button("Старт чтения", "startread", this, [this] { startread(); });
    // a stop sends nothing: it acts at once, ahead of the link's queue
    stop_button_ = make_button("Стоп чтения", "stopread", this, nullptr);
    connect(stop_button_, &QPushButton::clicked, this, [this] { stopread(); });

    // Labelled display fields in two columns: label and field side by side.
    auto field = [this](QGroupBox* frame, int row, int column, const QString& label,
                        const QString& name, const QString& text) {
        auto* display = make_display(name, text, frame);
        cycle_fields_.push_back(display);
        grid(frame)->addWidget(label_for(display, label, frame), row, column * 2);
        grid(frame)->addWidget(display, row, column * 2 + 1);
        return display;
    };
    auto heading = [](QGroupBox* frame, int row, const QString& text) {
        grid(frame)->addWidget(bold_label(text, frame), row, 0, 1, 4);
    };
    auto rule = [](QGroupBox* frame, int row) {
        grid(frame)->addWidget(make_separator(frame), row, 0, 1, 4);
    };

    auto* values = make_frame("Текущие значения", this);
    heading(values, 0, "Расход:");
    flow_lmin_ = field(values, 1, 0, "Q, л/мин", "flow_lmin", "0.000");
    flow_m3h_ = field(values, 2, 0, "Q, м3/ч", "flow_m3h", "0.000");
    flow_avg_lmin_ = field(values, 3, 0, "Q ср. польз. л/мин", "flow_avg_lmin", "0.000");
    flow_avg_m3h_ = field(values, 4, 0, "Q ср. польз. м3/ч", "flow_avg_m3h", "0.000");
    mass_flow_kgmin_ = field(values, 1, 1, "Qm, кг/мин", "mass_flow_kgmin", "0.000");
    mass_flow_th_ = field(values, 2, 1, "Qm, т/ч", "mass_flow_th", "0.000");
    rule(values, 5);
    flow_max_lmin_ = field(values, 6, 0, "Q наиб. л/мин", "flow_max_lmin", "0.000");
    flow_max_m3h_ = field(values, 6, 1, "Q наиб. м3/ч", "flow_max_m3h", "0.000");
    rule(values, 7);
    heading(values, 8, "Интегральные данные:");
    operating_time_ = field(values, 9, 0, "Время наработки, ч", "operating_time_h", "0.00");
    const char* volume_labels[] = {"Суммарный объём, м3", "Прямой объём, м3", "Обратный объём, м3",
                                   "Объём по модулю, м3"};
    const char* volume_names[] = {"volume_sum", "volume_forward", "volume_reverse",
                                  "volume_modulus"};
    const char* mass_labels[] = {"М сумм., т", "М+, т", "М-, т", "|M|, т"};
    const char* mass_names[] = {"mass_sum", "mass_forward", "mass_reverse", "mass_modulus"};
    for (int i = 0; i < 4; ++i) {
        volume_[i] = field(values, 10 + i, 0, volume_labels[i], volume_names[i], "0.00000");
        mass_[i] = field(values, 9 + i, 1, mass_labels[i], mass_names[i], "0.00000");
    }
    rule(values, 14);
    heading(values, 15, "Дозирование:");
    dose_m3_ = field(values, 16, 0, "Набранная доза, м3", "dose_m3", "0.00000");
    dosing_time_ = field(values, 17, 0, "Время дозирования, с", "dosing_time_s", "0");
    doser_state_ = field(values, 18, 0, "Состояние", "doser_state", "Стоп дозирования");
    dose_t_ = field(values, 16, 1, "Набранная доза, т", "dose_t", "0.00000");
    rule(values, 19);
    heading(values, 20, "Состояние выходов:");
    frequency_out1_ = field(values, 21, 0, "Частота, выход 1, Гц", "frequency_out1_hz", "0.0000");
    frequency_out2_ = field(values, 22, 0, "Частота, выход 2, Гц", "frequency_out2_hz", "0.0000");
    output_current_ = field(values, 23, 0, "Выходной ток, мА", "output_current_ma", "0.000");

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
    auto parameter = [&](const QString& label, const QString& name, const QString& text) {
        return field(parameters, row++, 0, label, name, text);
    };
    initialization_ = parameter("Инициализация", "initialization", "!!!НЕТ!!!");
    checksum_ = parameter("Контрольная сумма ПО", "software_checksum", "0x0");
    operating_mode_ = parameter("Режим работы", "operating_mode", "Работа");
    flow_direction_ = parameter("Напраление потока", "flow_direction", "Прямое");
    flow_range_ = parameter("Текущий диапазон расхода", "flow_range", "Малый");
    channel_resistance_ =
        parameter("Сопротивление канала, кОм", "channel_resistance_kohm", "0.0000");
    temperature_ = parameter("t приб. внутр., C", "internal_temperature", "0.0");
    reference_calibration_ = parameter("Калибровка по опоре", "reference_calibration", "Выкл");
    current_reference_ = parameter("Текущая опора", "current_reference", "0");
    amplifier_outp_ = parameter("Сигнал усил. OUTP", "amplifier_signal_outp", "0");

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
    losses_at_start_ = link_losses();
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
    } catch (const CycleFailed&) {
        if (closing_) return;  // the window is gone: no message after it
        failed = config::flag_stopread_measure == 0;
        unanswered = !answered_;
        if (failed) hand_cycle(false);
    } catch (const LinkLost&) {
        if (closing_) return;
        failed = config::flag_stopread_measure == 0;
        lost = true;
        if (failed) hand_cycle(false);
    } catch (const Closing&) {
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
    if (failed && !closing_) QMessageBox::critical(this, QStringLiteral("Ошибка"), failure_text);
    start_button_->setEnabled(true);
    stop_button_->setEnabled(false);
    config::flag_stopread_measure = 0;
    polling_ = false;
    aborting_ = false;
}

void Tab1::show_states_unknown(const QString& why) {
    // a word kept from before would read as the meter's state now
    for (QLineEdit* state : {doser_state_, initialization_, operating_mode_, flow_direction_,
                             flow_range_, reference_calibration_})
        state->setText(why);
}

template <class Result, class... Params, class... Args>
Result Tab1::polled(Result (*access)(Params...), Args... args) {
    if (closing_ || aborting_) throw Closing{};
    const int failed = failed_accesses_here();
    Result result = access(args...);
    if (failed_accesses_here() == failed) answered_ = true;
    if (link_losses() != losses_at_start_) throw LinkLost{};
    return result;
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
    const long long word1 = ok ? word1_ : 0, word2 = ok ? word2_ : 0;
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
    losses_at_start_ = link_losses();
    try {
        read_cycle();
        hand_cycle(true);
    } catch (const CycleFailed&) {
        if (!answered_) on_ui_thread(this, [this] { show_states_unknown(no_answer_text); });
        hand_cycle(false);
    } catch (const LinkLost&) {
        hand_cycle(false);
    } catch (const Closing&) {
        return false;
    }
    return true;
}

// One cycle: the 29 reads in the meter's register order, each followed by the fields it feeds.
void Tab1::read_cycle() {
    using namespace measure;
    const BlockReads blocks(cycle_plan());
    answered_ = false;

    QString flow = polled(read_entry_input, flow_reg, format_float3);
    QString flow_shown = needed(refixed_text(flow, 3));
    show_from_worker(flow_lmin_, flow_shown);
    show_from_worker(flow_m3h_, needed(flow_m3h_text(flow)));

    QString flow_avg = polled(read_entry_input, flow_user_avg_reg, format_float3);
    show_from_worker(flow_avg_lmin_, flow_avg);
    show_from_worker(flow_avg_m3h_, needed(flow_m3h_text(flow_avg)));
    // the flow chart's feed: the two l/min texts just shown
    on_ui_thread(this, [this, flow_shown, flow_avg] { emit flow_read(flow_shown, flow_avg); });

    QString mass_flow = polled(read_entry_input, mass_flow_reg, format_float3);
    show_from_worker(mass_flow_kgmin_, mass_flow);
    show_from_worker(mass_flow_th_, needed(flow_m3h_text(mass_flow)));

    QString flow_max = polled(read_entry_input, flow_max_reg, format_float3);
    show_from_worker(flow_max_lmin_, needed(flow_lmin_text(flow_max)));
    show_from_worker(flow_max_m3h_, needed(refixed_text(flow_max, 3)));

    show_from_worker(operating_time_, hours_text(whole(polled(read_discrete32, time_work_reg))));

    read_totals(right_int_reg, right_float_reg, return_int_reg, return_float_reg, volume_);
    read_totals(mass_right_int_reg, mass_right_float_reg, mass_return_int_reg,
                mass_return_float_reg, mass_);

    show_from_worker(dose_m3_, polled(read_entry_input, dialed_dose_reg, format_float5));
    show_from_worker(dose_t_, polled(read_entry_input, dialed_dose_t_reg, format_float5));
    show_from_worker(dosing_time_, polled(read_discrete32_input, accumulation_time_reg).text());
    IntRead doser_state = polled(read_discrete_input, accumulation_time_status_reg);
    if (doser_state.in(0, 2))
        show_from_worker(doser_state_, dosing_state_texts()[*doser_state.value]);

    show_from_worker(frequency_out1_, polled(read_entry_input, frequency_out1_reg, format_float4));
    show_from_worker(frequency_out2_, polled(read_entry_input, frequency_out2_reg, format_float4));
    show_from_worker(output_current_,
                     current_ma_text(whole(polled(read_16_input, current_out_reg))));

    word1_ = whole(polled(read_discrete32_input, ini_reg));
    light(1, word1_);
    show_from_worker(initialization_, initialization_text(word1_));
    word2_ = whole(polled(read_discrete32_input, state_word2_reg));
    light(2, word2_);

    show_from_worker(checksum_, checksum_text(whole(polled(read_16_input, checksum_reg))));
    IntRead mode = polled(read_discrete_input, work_mode_reg);
    if (mode.in(0, 2)) show_from_worker(operating_mode_, operating_mode_texts()[*mode.value]);
    show_from_worker(flow_direction_, flow_direction_text(word1_));
    IntRead range = polled(read_discrete_input, flow_range_reg);
    if (range.in(0, 2)) show_from_worker(flow_range_, flow_range_texts()[*range.value]);

    QString resistance = polled(read_entry_input, current_resist_reg, format_float4);
    show_from_worker(channel_resistance_, needed(resistance_kohm_text(resistance)));
    show_from_worker(temperature_, polled(read_entry_input, temperature_reg, format_float1));
    show_from_worker(reference_calibration_, reference_calibration_text(word1_));
    QString reference = polled(read_entry_input, current_stage_reg, format_float1);
    show_from_worker(current_reference_, needed(refixed_text(reference, 0)));
    show_from_worker(amplifier_outp_, polled(read_16_input, outp_signal_reg).text());
}

// Steps 6 to 13: a pair of split totals, its four fields filled together.
void Tab1::read_totals(int forward_int, int forward_fraction, int reverse_int, int reverse_fraction,
                       QLineEdit* const (&fields)[4]) {
    auto total = [this](int integer_reg, int fraction_reg) {
        QString integer = QString::number(whole(polled(read_discrete32_input, integer_reg)));
        QString fraction = polled(read_entry_input, fraction_reg, format_float5);
        if (fraction == read_error) throw CycleFailed{};
        auto value = measure::split_total(integer, fraction);
        if (!value) throw CycleFailed{};
        return *value;
    };
    double forward = total(forward_int, forward_fraction);
    double reverse = total(reverse_int, reverse_fraction);
    auto texts = measure::total_texts(forward, reverse);
    show_from_worker(fields[0], texts.sum);
    show_from_worker(fields[1], texts.forward);
    show_from_worker(fields[2], texts.reverse);
    show_from_worker(fields[3], texts.modulus);
}
