/*
 * Reads one polling cycle from a meter and turns each register value into the text of a display
 * field. read() makes 29 reads in the order listed in cycle_reads, and every one goes through
 * polled(), which asks the stop callback before the exchange and checks the link-loss count after
 * it. Each value is converted and handed to the CycleSink as soon as it is known. A failed read or
 * conversion throws CycleFailed through whole() or needed(), so later fields of that cycle are
 * never touched. read_cycle() drives one reader into a QStringList indexed by Field, and turns
 * CycleFailed and LinkLost into a failed Cycle.
 */
#include "measure_cycle.h"

#include <QDateTime>
#include <cmath>

#include "link/registers.h"
#include "link/values.h"
#include "meter/state_texts.h"

namespace {

// The register numbers are used only as arguments to the read calls and as entries in cycle_reads.
// In that plan, registers read with the float and 32-bit calls have size 2, and those read with
// the 16-bit and single discrete calls have size 1.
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

// Unwraps an integer read; a failed read aborts the whole cycle by throwing CycleFailed, which
// read_cycle() catches.
long long whole(const IntRead& read) {
    if (!read.ok()) throw measure::CycleFailed{};
    return *read.value;
}

// Conversions follow the same rule: a text that parse_number() could not take aborts the cycle
// instead of showing a blank.
QString needed(const std::optional<QString>& text) {
    if (!text) throw measure::CycleFailed{};
    return *text;
}

// Any set bit under the mask picks `one`. For example, word 0x0088 gives `one` with mask 0x0080
// and `zero` with mask 0x0040.
QString bit_text(long long word, int mask, const char* zero, const char* one) {
    return QString::fromUtf8((word & mask) ? one : zero);
}

}  // namespace

namespace measure {

const BlockPlan& cycle_plan() { return cycle_reads; }

// 50 l/min becomes 50 / 1000 × 60 = 3.000 m3/h; read() uses the same factor to turn the mass flow
// in kg/min into t/h.
std::optional<QString> flow_m3h_text(const QString& lmin_text) {
    auto value = parse_number(lmin_text);
    if (!value) return std::nullopt;
    return fixed_text(*value / 1000 * 60, 3);
}

// The inverse: 3 m3/h becomes 3 × 1000 / 60 = 50.000 l/min. read() uses it for the maximum flow,
// whose register text is taken as m3/h.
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

// 5400 s gives 1.50 h; the division is done in double so fractions of an hour survive.
QString hours_text(long long seconds) { return fixed_text(static_cast<double>(seconds) / 3600, 2); }

QString current_ma_text(long long microamps) {
    return shortest_text(static_cast<double>(microamps) / 1000);
}

// No padding: 255 gives "0xFF" and 4096 gives "0x1000".
QString checksum_text(long long value) {
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

// Joins the two parts as text rather than adding numbers, so the fraction's own leading digit is
// dropped. Integer "-3" with fraction "-0.25000" gives "-3.25000"; "3" with "0.50000" gives
// "3.50000".
std::optional<double> split_total(const QString& integer_text, const QString& fraction_text) {
    qsizetype point = fraction_text.indexOf(QLatin1Char('.'));
    if (point < 0) return std::nullopt;  // nan, inf: no digits to take
    QString text = integer_text + QLatin1Char('.') + fraction_text.mid(point + 1);
    // -0.25 with an integer part of 0 is still negative
    if (!integer_text.startsWith(QLatin1Char('-')) && fraction_text.startsWith(QLatin1Char('-')))
        text.prepend(QLatin1Char('-'));
    // parse_number() yields nullopt for text it cannot read, and total() turns that into
    // CycleFailed.
    return parse_number(text);
}

// Forward 10.5 and reverse 2.25 give sum 8.25000, forward 10.50000, reverse 2.25000 and modulus
// 12.75000. The modulus adds absolute values, so a negative reverse still raises it.
TotalTexts total_texts(double forward, double reverse) {
    return {fixed_text(forward - reverse, 5), fixed_text(forward, 5), fixed_text(reverse, 5),
            fixed_text(std::fabs(forward) + std::fabs(reverse), 5)};
}

// A function-local static, built once on the first call and returned by reference, so callers may
// keep the reference. Each entry pairs a state word (1 or 2) with a one-bit mask.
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

// Any word number other than 1 selects word2. A lamp is lit when any bit of its mask is set.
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

// Entries must stay in the exact order of the Field enum, because cycle_field() indexes this
// vector by the enum's value and read_cycle() writes texts at int(field). Both lists have 34
// entries.
const std::vector<CycleField>& cycle_fields() {
    static const std::vector<CycleField> fields = {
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
        {"mass_sum", "М сумм., т", "0.00000"},
        {"volume_forward", "Прямой объём, м3", "0.00000"},
        {"mass_forward", "М+, т", "0.00000"},
        {"volume_reverse", "Обратный объём, м3", "0.00000"},
        {"mass_reverse", "М-, т", "0.00000"},
        {"volume_modulus", "Объём по модулю, м3", "0.00000"},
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
    return fields;
}

// There is no bounds check; the index holds because every Field value has its entry at the same
// position.
const CycleField& cycle_field(Field field) { return cycle_fields()[std::size_t(field)]; }

QStringList cycle_labels() {
    QStringList labels;
    for (const CycleField& f : cycle_fields()) labels << f.label;
    return labels;
}

QStringList start_texts() {
    QStringList texts;
    for (const CycleField& f : cycle_fields()) texts << f.start;
    return texts;
}

CycleReader::CycleReader(std::function<bool()> stop) : stop_(std::move(stop)) {}

// Snapshots the current loss count. polled() compares against it after every read, so losses
// before this call never end a cycle.
void CycleReader::count_losses_from_now() { losses_at_start_ = link_losses(); }

// Every read goes through here, so a stop ends the cycle before its next exchange.
template <class Result, class... Params, class... Args>
Result CycleReader::polled(Result (*access)(Params...), Args... args) {
    // The stop is asked before the exchange, so a stop in the middle of a cycle leaves the fields
    // already shown and skips every later read.
    if (stop_ && stop_()) throw Stopped{};
    // A read counts as answered when the failure counter did not move during it. answered_ stays
    // true once any read of the cycle succeeds.
    const int failed = failed_accesses_here();
    Result result = access(args...);
    if (failed_accesses_here() == failed) answered_ = true;
    // Checked after the read, so a loss during this exchange throws away its result instead of
    // showing it.
    if (link_losses() != losses_at_start_) throw LinkLost{};
    return result;
}

void CycleReader::read(const CycleSink& sink) {
    const BlockReads blocks(cycle_plan());
    // Reset here so that answered() reports only this cycle, including a cycle that ends early
    // with an exception.
    answered_ = false;
    auto show = [&sink](Field field, const QString& text) {
        if (sink.show) sink.show(field, text);
    };
    auto state_word = [&sink](int word, long long value) {
        if (sink.state_word) sink.state_word(word, value);
    };
    using F = Field;

    // Q is shown with three decimals, re-printed from the parsed value. That re-printed text goes
    // to the flow chart, together with the mean flow exactly as read.
    QString flow = polled(read_entry_input, flow_reg, format_float3);
    QString flow_shown = needed(refixed_text(flow, 3));
    show(F::flow_lmin, flow_shown);
    show(F::flow_m3h, needed(flow_m3h_text(flow)));

    QString flow_avg = polled(read_entry_input, flow_user_avg_reg, format_float3);
    show(F::flow_avg_lmin, flow_avg);
    show(F::flow_avg_m3h, needed(flow_m3h_text(flow_avg)));
    if (sink.flow) sink.flow(flow_shown, flow_avg);

    QString mass_flow = polled(read_entry_input, mass_flow_reg, format_float3);
    show(F::mass_flow_kgmin, mass_flow);
    show(F::mass_flow_th, needed(flow_m3h_text(mass_flow)));

    QString flow_max = polled(read_entry_input, flow_max_reg, format_float3);
    // The maximum flow is converted in the opposite direction from Q: its text gives l/min through
    // flow_lmin_text and m3/h by re-printing.
    show(F::flow_max_lmin, needed(flow_lmin_text(flow_max)));
    show(F::flow_max_m3h, needed(refixed_text(flow_max, 3)));

    show(F::operating_time, hours_text(whole(polled(read_discrete32, time_work_reg))));

    read_totals(sink, right_int_reg, right_float_reg, return_int_reg, return_float_reg,
                {F::volume_sum, F::volume_forward, F::volume_reverse, F::volume_modulus});
    read_totals(sink, mass_right_int_reg, mass_right_float_reg, mass_return_int_reg,
                mass_return_float_reg,
                {F::mass_sum, F::mass_forward, F::mass_reverse, F::mass_modulus});

    show(F::dose_m3, polled(read_entry_input, dialed_dose_reg, format_float5));
    show(F::dose_t, polled(read_entry_input, dialed_dose_t_reg, format_float5));
    show(F::dosing_time, polled(read_discrete32_input, accumulation_time_reg).text());
    IntRead doser_state = polled(read_discrete_input, accumulation_time_status_reg);
    // A value outside 0..2 has no text, so the field keeps whatever it showed before instead of
    // failing the cycle; the mode and range reads below follow the same rule.
    if (doser_state.in(0, 2)) show(F::doser_state, dosing_state_texts()[*doser_state.value]);

    show(F::frequency_out1, polled(read_entry_input, frequency_out1_reg, format_float4));
    show(F::frequency_out2, polled(read_entry_input, frequency_out2_reg, format_float4));
    show(F::output_current, current_ma_text(whole(polled(read_16_input, current_out_reg))));

    // Both state words are stored before the texts derived from them. Initialization, flow
    // direction and reference calibration are all taken from word 1 with no further read.
    word1_ = whole(polled(read_discrete32_input, ini_reg));
    state_word(1, word1_);
    show(F::initialization, initialization_text(word1_));
    word2_ = whole(polled(read_discrete32_input, state_word2_reg));
    state_word(2, word2_);

    show(F::checksum, checksum_text(whole(polled(read_16_input, checksum_reg))));
    IntRead mode = polled(read_discrete_input, work_mode_reg);
    if (mode.in(0, 2)) show(F::operating_mode, operating_mode_texts()[*mode.value]);
    show(F::flow_direction, flow_direction_text(word1_));
    IntRead range = polled(read_discrete_input, flow_range_reg);
    if (range.in(0, 2)) show(F::flow_range, flow_range_texts()[*range.value]);

    QString resistance = polled(read_entry_input, current_resist_reg, format_float4);
    show(F::channel_resistance, needed(resistance_kohm_text(resistance)));
    show(F::temperature, polled(read_entry_input, temperature_reg, format_float1));
    show(F::reference_calibration, reference_calibration_text(word1_));
    QString reference = polled(read_entry_input, current_stage_reg, format_float1);
    show(F::current_reference, needed(refixed_text(reference, 0)));
    show(F::amplifier_outp, polled(read_16_input, outp_signal_reg).text());
}

// A total the meter splits into an integer part and a fraction.
double CycleReader::total(int integer_reg, int fraction_reg) {
    // The integer part is re-printed in decimal so that split_total() can join it as text.
    QString integer = QString::number(whole(polled(read_discrete32_input, integer_reg)));
    QString fraction = polled(read_entry_input, fraction_reg, format_float5);
    // A fraction that came back as read_error is refused before parsing; one with no decimal point
    // (nan, inf) is refused inside split_total().
    if (fraction == read_error) throw CycleFailed{};
    auto value = split_total(integer, fraction);
    if (!value) throw CycleFailed{};
    return *value;
}

// Steps 6 to 13: a pair of split totals, its four fields filled together.
void CycleReader::read_totals(const CycleSink& sink, int forward_int, int forward_fraction,
                              int reverse_int, int reverse_fraction, const Field (&fields)[4]) {
    double forward = total(forward_int, forward_fraction);
    double reverse = total(reverse_int, reverse_fraction);
    auto texts = total_texts(forward, reverse);
    // Both totals are read even when no show callback is set, so the exchanges and their failure
    // checks happen either way.
    if (!sink.show) return;
    sink.show(fields[0], texts.sum);
    sink.show(fields[1], texts.forward);
    sink.show(fields[2], texts.reverse);
    sink.show(fields[3], texts.modulus);
}

Cycle read_cycle(CycleReader& reader, QStringList& texts) {
    CycleSink sink;
    // `texts` must already hold an entry for every Field, as start_texts() gives, because each
    // index is assigned and never appended.
    sink.show = [&texts](Field field, const QString& text) { texts[int(field)] = text; };
    try {
        reader.read(sink);
    } catch (const CycleFailed&) {
        // On failure, the fields read before the throw have already been written into `texts`, but
        // the returned Cycle carries no values and zero state words. Stopped is not caught here
        // and passes out of this function.
        return {QDateTime::currentMSecsSinceEpoch(), false, {}, 0, 0};
    } catch (const LinkLost&) {
        return {QDateTime::currentMSecsSinceEpoch(), false, {}, 0, 0};
    }
    // The values are `texts` as this cycle left it; a field whose state value had no text keeps
    // its earlier entry.
    return {QDateTime::currentMSecsSinceEpoch(), true, texts, reader.word1(), reader.word2()};
}

}  // namespace measure
