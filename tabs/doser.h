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

#include "link/blocks.h"
#include "link/registers.h"

class Lamp;

inline constexpr int given_dose_reg = 449441;
inline constexpr int given_dose_t_reg = 349235;
inline constexpr int dialed_dose_reg = 332809;
inline constexpr int dialed_dose_t_reg = 349233;
inline constexpr int accumulation_time_reg = 332793;
inline constexpr int accumulation_time_status_reg = 300050;
inline constexpr int choosed_dose_reg = 400186;
inline constexpr int textvariable_choosed_dose0_reg = 449443;
inline constexpr int textvariable_choosed_dose1_reg = 449445;
inline constexpr int textvariable_choosed_dose2_reg = 449447;
inline constexpr int textvariable_choosed_dose3_reg = 449449;
inline constexpr int textvariable_choosed_dose4_reg = 449451;
inline constexpr int textvariable_choosed_dose5_reg = 449453;
inline constexpr int textvariable_choosed_dose6_reg = 449455;
inline constexpr int textvariable_choosed_dose7_reg = 449457;
inline constexpr int textvariable_choosed2_dose0_reg = 449473;
inline constexpr int textvariable_choosed2_dose1_reg = 449475;
inline constexpr int textvariable_choosed2_dose2_reg = 449477;
inline constexpr int textvariable_choosed2_dose3_reg = 449479;
inline constexpr int textvariable_choosed2_dose4_reg = 449481;
inline constexpr int textvariable_choosed2_dose5_reg = 449483;
inline constexpr int textvariable_choosed2_dose6_reg = 449485;
inline constexpr int textvariable_choosed2_dose7_reg = 449487;
inline constexpr int fact_value_reg = 449459;         // actual volume delivered, m3
inline constexpr int doser_calibration_reg = 400187;  // 0 stop, 1 start
inline constexpr int dosing_command_reg = 400188;     // 1 start dosing, 0 stop dosing

// Preset registers by dose index: volume doses 1-8, then mass doses 9-16.
inline constexpr std::array<int, 16> dose_regs = {
    textvariable_choosed_dose0_reg,  textvariable_choosed_dose1_reg,
    textvariable_choosed_dose2_reg,  textvariable_choosed_dose3_reg,
    textvariable_choosed_dose4_reg,  textvariable_choosed_dose5_reg,
    textvariable_choosed_dose6_reg,  textvariable_choosed_dose7_reg,
    textvariable_choosed2_dose0_reg, textvariable_choosed2_dose1_reg,
    textvariable_choosed2_dose2_reg, textvariable_choosed2_dose3_reg,
    textvariable_choosed2_dose4_reg, textvariable_choosed2_dose5_reg,
    textvariable_choosed2_dose6_reg, textvariable_choosed2_dose7_reg};

// The reads of one polling cycle and of "Прочитать всё".
const BlockPlan& doser_cycle_plan();
const BlockPlan& doser_read_all_plan();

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
