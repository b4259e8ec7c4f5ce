// The measurement cycle: the reads of one polling cycle of the measurement tab, the
// texts they give its fields, the lamps' bits and the state texts. No widget: the tab,
// the report, the measurement log and a command line read and show cycles through it.
#pragma once

#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

#include "link/blocks.h"

namespace measure {

// What a cycle computes from read texts. A nullopt result means the text is no
// number: the polling cycle stops there.

// The reads of one polling cycle.
const BlockPlan& cycle_plan();

// l/min -> m3/h (÷ 1000 × 60) and m3/h -> l/min (× 1000 ÷ 60), three decimals.
std::optional<QString> flow_m3h_text(const QString& lmin_text);
std::optional<QString> flow_lmin_text(const QString& m3h_text);
// The text read, taken as a number and printed again with `decimals` decimals.
std::optional<QString> refixed_text(const QString& text, int decimals);
// Ohm -> kOhm, four decimals.
std::optional<QString> resistance_kohm_text(const QString& ohm_text);
// Operating time: seconds -> hours, two decimals.
QString hours_text(long long seconds);
// Output current: µA -> mA, shortest form with at least one decimal (4.0, 12.345).
QString current_ma_text(long long microamps);
// Software checksum: 0x, upper-case hexadecimal, no leading zeros.
QString checksum_text(long long value);

// A total the meter holds as a signed integer part and a fraction (its five-decimal
// text): the integer part, a point and the fraction's digits, negative when either is.
std::optional<double> split_total(const QString& integer_text, const QString& fraction_text);

// The four texts of a pair of totals, five decimals each.
struct TotalTexts {
    QString sum;  // forward minus reverse
    QString forward;
    QString reverse;
    QString modulus;  // |forward| + |reverse|
};
TotalTexts total_texts(double forward, double reverse);

// One error lamp: lit (red) when `mask` is set in state word `word` (1 or 2).
struct LampBit {
    QString name;
    QString text;
    int word;
    int mask;
};
// Left column top to bottom, then the right column.
const std::vector<LampBit>& lamp_bits();
bool lamp_lit(const LampBit& lamp, long long word1, long long word2);

// State parameters taken from state word 1.
QString initialization_text(long long word1);
QString flow_direction_text(long long word1);
QString reference_calibration_text(long long word1);

// The texts of small register values, by value.
const QStringList& operating_mode_texts();
const QStringList& flow_range_texts();

// One polling cycle as the tab showed it: the texts of its fields (in the order of
// cycle_fields()) and the two state words; a failed cycle carries no values.
struct Cycle {
    qint64 time_ms = 0;  // when its last read ended, ms since the epoch
    bool ok = false;
    QStringList values;
    long long word1 = 0;
    long long word2 = 0;
};

// The fields a cycle fills, in the order of Cycle::values (the measurement log's
// columns): the measurement tab's display fields in the order it builds them.
enum class Field {
    flow_lmin,
    flow_m3h,
    flow_avg_lmin,
    flow_avg_m3h,
    mass_flow_kgmin,
    mass_flow_th,
    flow_max_lmin,
    flow_max_m3h,
    operating_time,
    volume_sum,
    mass_sum,
    volume_forward,
    mass_forward,
    volume_reverse,
    mass_reverse,
    volume_modulus,
    mass_modulus,
    dose_m3,
    dosing_time,
    doser_state,
    dose_t,
    frequency_out1,
    frequency_out2,
    output_current,
    initialization,
    checksum,
    operating_mode,
    flow_direction,
    flow_range,
    channel_resistance,
    temperature,
    reference_calibration,
    current_reference,
    amplifier_outp,
};
struct CycleField {
    QString name;   // the tab's objectName for it
    QString label;  // its label on the tab
    QString start;  // what it shows before the first cycle
};
// Indexed by Field.
const std::vector<CycleField>& cycle_fields();
const CycleField& cycle_field(Field field);
QStringList cycle_labels();
QStringList start_texts();

// Why a cycle ended before its last read.
struct CycleFailed {};  // a read it computes with failed, or its text is no number
struct LinkLost {};     // the link was lost since the reader's count_losses_from_now()
struct Stopped {};      // the reader's `stop` said so before a read

// Where a cycle's results go, each as soon as it is known, in the order read.
struct CycleSink {
    // A field's new text. A state value that has no text leaves its field unshown.
    std::function<void(Field field, const QString& text)> show;
    // State word 1 or 2, as soon as read (the lamps' bits).
    std::function<void(int word, long long value)> state_word;
    // Q and the user's mean flow, l/min, as just shown (the flow chart's feed).
    std::function<void(const QString& flow_lmin, const QString& flow_avg_lmin)> flow;
};

// Reads polling cycles: the 29 reads in the meter's register order, each followed by
// the texts of the fields it feeds. Runs on one thread at a time.
class CycleReader {
public:
    // `stop`, asked before every read, ends a cycle with Stopped.
    explicit CycleReader(std::function<bool()> stop = {});
    // From now on a loss of the link (link_losses()) ends a cycle with LinkLost.
    void count_losses_from_now();
    // One cycle, under "Групповое чтение"'s blocks when it is on; throws CycleFailed,
    // LinkLost or Stopped when it ends early, the fields shown so far keeping theirs.
    void read(const CycleSink& sink);
    // A read of the last cycle was answered.
    bool answered() const { return answered_; }
    // The state words of the last cycle.
    long long word1() const { return word1_; }
    long long word2() const { return word2_; }

private:
    template <class Result, class... Params, class... Args>
    Result polled(Result (*access)(Params...), Args... args);
    double total(int integer_reg, int fraction_reg);
    void read_totals(const CycleSink& sink, int forward_int, int forward_fraction, int reverse_int,
                     int reverse_fraction, const Field (&fields)[4]);

    std::function<bool()> stop_;
    int losses_at_start_ = 0;
    bool answered_ = false;
    long long word1_ = 0;
    long long word2_ = 0;
};

// One cycle read into `texts` (the fields' texts before it, in the order of
// cycle_fields(): start_texts() for a first cycle), as the tab would show them. A
// cycle that ended early (CycleFailed, LinkLost) comes back failed, with no values;
// Stopped is passed on.
Cycle read_cycle(CycleReader& reader, QStringList& texts);

}  // namespace measure
