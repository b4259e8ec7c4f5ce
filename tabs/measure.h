// The measurement tab: live flow, totals, doser progress, output states, error lamps
// and state parameters, polled by a worker thread cycle after cycle.
#pragma once

#include <QFrame>
#include <QStringList>
#include <QtGlobal>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "link/blocks.h"
#include "link/registers.h"

class QLineEdit;
class QPushButton;
class Lamp;

// What the tab computes from read texts. A nullopt result means the text is no
// number: the polling cycle stops there.
namespace measure {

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
// Tab1::cycle_labels()) and the two state words; a failed cycle carries no values.
struct Cycle {
    qint64 time_ms = 0;  // when its last read ended, ms since the epoch
    bool ok = false;
    QStringList values;
    long long word1 = 0;
    long long word2 = 0;
};

}  // namespace measure

class Tab1 : public QFrame {
    Q_OBJECT
public:
    explicit Tab1(QWidget* parent);
    ~Tab1() override;

    void startread();
    void stopread();
    // Stops polling at once: the worker ends after the exchange on the wire, its cycle
    // left unfinished and not handed over, with no message (a switch of meter, a close).
    void abort_polling();
    // Ends polling and joins the worker; the window calls it when it closes.
    void shutdown();
    // True from a start until the worker's end has been shown: a start does nothing then.
    bool polling() const { return polling_; }

    // The labels of the fields a cycle fills, in the order of measure::Cycle::values.
    QStringList cycle_labels() const;
    // Runs one cycle on the calling (window's) thread, shown and handed over as a
    // polled one is; false, doing nothing, while the worker polls (take its next cycle).
    bool read_one_cycle();

signals:
    // After every cycle (a failed one included), on the user-interface thread, once the
    // cycle's texts are shown.
    void cycle_read(const measure::Cycle& cycle);
    // A cycle showed these flow texts (Q and the user's mean, l/min); on the
    // user-interface thread, in the order shown.
    void flow_read(const QString& flow_lmin, const QString& flow_avg_lmin);

private:
    void startread_tread();  // the worker's body
    void read_cycle();
    void read_totals(int forward_int, int forward_fraction, int reverse_int, int reverse_fraction,
                     QLineEdit* const (&fields)[4]);
    // `unanswered`: the failed cycle got no answer at all, so the state is not known
    void end_polling(bool failed, bool lost, bool unanswered);
    void show_states_unknown(const QString& why);

    // Every worker read goes through here, so a closing window ends the worker
    // before its next exchange instead of after the cycle.
    template <class Result, class... Params, class... Args>
    Result polled(Result (*access)(Params...), Args... args);
    void light(int word, long long value);
    void hand_cycle(bool ok);

    QPushButton* start_button_;
    QPushButton* stop_button_;
    QLineEdit* flow_lmin_;
    QLineEdit* flow_m3h_;
    QLineEdit* flow_avg_lmin_;
    QLineEdit* flow_avg_m3h_;
    QLineEdit* mass_flow_kgmin_;
    QLineEdit* mass_flow_th_;
    QLineEdit* flow_max_lmin_;
    QLineEdit* flow_max_m3h_;
    QLineEdit* operating_time_;
    QLineEdit* volume_[4];  // sum, forward, reverse, modulus
    QLineEdit* mass_[4];
    QLineEdit* dose_m3_;
    QLineEdit* dosing_time_;
    QLineEdit* doser_state_;
    QLineEdit* dose_t_;
    QLineEdit* frequency_out1_;
    QLineEdit* frequency_out2_;
    QLineEdit* output_current_;
    QLineEdit* initialization_;
    QLineEdit* checksum_;
    QLineEdit* operating_mode_;
    QLineEdit* flow_direction_;
    QLineEdit* flow_range_;
    QLineEdit* channel_resistance_;
    QLineEdit* temperature_;
    QLineEdit* reference_calibration_;
    QLineEdit* current_reference_;
    QLineEdit* amplifier_outp_;
    std::vector<Lamp*> lamps_;  // in the order of measure::lamp_bits()

    std::thread worker_;
    bool polling_ = false;  // user-interface thread only: a worker exists and has not ended
    std::atomic<bool> closing_{false};
    std::atomic<bool> aborting_{false};
    long long word1_ = 0;                   // worker only: state word 1 of the running cycle
    long long word2_ = 0;                   // worker only: state word 2 of the running cycle
    int losses_at_start_ = 0;               // worker only: link_losses() when it started
    bool answered_ = false;                 // worker only: a read of this cycle was answered
    std::vector<QLineEdit*> cycle_fields_;  // every field a cycle fills, in building order
};
