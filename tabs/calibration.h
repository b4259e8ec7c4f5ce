// The calibration tab: serial number, nominal diameter, range boundaries and the
// calibration coefficients; calibration against the reference, the secondary
// computer and the reference parameters; current-output calibration, test flow,
// operating time and the accumulated volumes.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QStringList>
#include <array>
#include <optional>

#include "link/blocks.h"
#include "meter/calibration.h"
#include "tabs/widgets.h"

class Tab6 : public QFrame {
    Q_OBJECT
public:
    explicit Tab6(QWidget* parent);

    void readallcallibration();
    void entryserialnumbercallibration();
    void entrydiameter();
    void entrydiametercallibration();
    void entryk0();
    void entryk1();
    void entryk2();

    void entryautocallibration();
    void entryconstfilter();
    void entryreferencestage();
    void entrysavereferencestage();
    void entryinitvv();
    void entryreferenceparamsread();
    void entryreferenceparamswrite();

    void entrycallibrationcurrent();
    void entrymeasurecurrent();
    void entrycallibrationcurrentexit();
    void entrytestconsumption();
    void entrytimework();
    void entryresetvolumes();

    QLineEdit* serial_number_callibration;
    QComboBox* diameter_callibration;
    std::array<QLineEdit*, 6> callibration_ranges;
    std::array<QLineEdit*, 12> coefficients;  // in the order of coefficient_regs

    QComboBox* auto_callibration;
    QComboBox* const_filter;
    QLineEdit* current_stage;
    QLineEdit* reference_stage;
    QComboBox* init_vv;
    std::array<QLineEdit*, 5> reference_params;  // R1, R2, L1, L2, Кус

    RadioChoice* callibration_current;
    std::array<QLineEdit*, 4> measured_currents;  // 0, 4, 5 and 20 mA
    QComboBox* callibration_current_exit;
    RadioChoice* callibration_connect;
    QLineEdit* test_consumption;
    QLineEdit* time_work;
    QLineEdit* total_volume;
    QLineEdit* right_volume;
    QLineEdit* return_volume;

private:
    void create_cont();
    QWidget* create_header();
    QWidget* create_coefficients();
    QWidget* create_reference();
    QWidget* create_init_vv();
    QWidget* create_reference_params();
    QWidget* create_current_output();
    QWidget* create_integral();

    // The read-all pass in its three sections, in this order.
    void read_identity_and_coefficients();
    void read_reference();
    void read_current_and_integral();
    void read_reference_params();
    void write_coefficients(int range);
};
