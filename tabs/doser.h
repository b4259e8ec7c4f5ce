// The doser tab: the selected dose and the sixteen presets, dosing commands, doser
// calibration, and the live dosing state read by a polling worker.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "link/registers.h"
#include "meter/doser.h"

class Lamp;

// The doser's display position in the tab bar: the worker polls only there.
inline constexpr int doser_tab_position = 5;

class Tab5 : public QFrame {
    Q_OBJECT
public:
    explicit Tab5(QWidget* parent);
    ~Tab5() override;

    void startread();
    void stopread();
    void entrychooseddose();
    void entryreadall();
    void entrychooseddose1();
    void entrychooseddose2();
    void startdosing();
    void stopdosing();
    void entrycalibration();
    void entryfactvalue();

    // Stops polling at once: the worker ends after the exchange on the wire, its cycle
    // left unfinished (a switch of meter, a close of the link).
    void abort_polling();
    // Ends polling and joins the worker; the window calls it when it closes.
    void shutdown();
    // Polling loops running now (0 or 1).
    int workers() const { return running_workers_.load(); }

    const QStringList choosed_dose_list;
    const QStringList calibration_list;
    std::mutex lock;  // the doser lock, held by the worker for each cycle

    QLineEdit* given_dose_m3;
    QLineEdit* given_dose_t;
    QLineEdit* dialed_dose_m3;
    QLineEdit* dialed_dose_t;
    QLineEdit* accumulation_time;
    QLineEdit* accumulation_time_status;
    QPushButton* startread_button;
    QPushButton* stopread_button;
    QComboBox* choosed_dose;
    std::array<QLineEdit*, 16> doses;
    std::array<Lamp*, 16> lamps;
    QComboBox* calibration;
    QLineEdit* fact_value;

private:
    void create_doser_param();
    QWidget* create_state();
    QWidget* create_dose_list(QWidget* parent);
    QWidget* create_calibration(QWidget* parent);

    void startread_tread(int generation);
    void stop_from_worker();
    // Runs a handler's traffic as the command `what`: 1 s after its turn while the
    // worker polls, at once otherwise.
    void talk(const QString& what, std::function<void()> traffic);
    // Shows the selected dose read from the meter; false when the read failed.
    bool show_choosed_dose(const IntRead& read);
    void write_presets(int first);

    std::thread worker_;
    std::atomic<int> generation_{0};
    int start_asked_ = 0;  // presses of "Старт чтения" and "Стоп чтения": a later one wins  // the
                           // newest worker's number; older ones end
    std::atomic<int> running_workers_{0};
    std::atomic<bool> closing_{false};
    std::atomic<bool> aborting_{false};
};
