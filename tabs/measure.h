// The measurement tab: live flow, totals, doser progress, output states, error lamps
// and state parameters, polled by a worker thread cycle after cycle.
#pragma once

#include <QFrame>
#include <QStringList>
#include <atomic>
#include <thread>
#include <vector>

#include "meter/measure_cycle.h"

class QLineEdit;
class QPushButton;
class Lamp;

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
    // `unanswered`: the failed cycle got no answer at all, so the state is not known
    void end_polling(bool failed, bool lost, bool unanswered);
    void show_states_unknown(const QString& why);

    void light(int word, long long value);
    void hand_cycle(bool ok);
    QLineEdit* field(measure::Field field) const { return cycle_fields_[std::size_t(field)]; }

    QPushButton* start_button_;
    QPushButton* stop_button_;
    std::vector<Lamp*> lamps_;  // in the order of measure::lamp_bits()

    std::thread worker_;
    bool polling_ = false;  // user-interface thread only: a worker exists and has not ended
    std::atomic<bool> closing_{false};
    std::atomic<bool> aborting_{false};
    // Every worker read goes through it, so a closing window ends the worker before its
    // next exchange instead of after the cycle.
    measure::CycleReader reader_{[this] { return closing_ || aborting_; }};
    std::vector<QLineEdit*> cycle_fields_;  // every field a cycle fills, by measure::Field
};
