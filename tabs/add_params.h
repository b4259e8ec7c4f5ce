// The additional settings tab: conductivity check, polarisation compensation, mass
// calculation and the meter's access password.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>

#include "link/blocks.h"
#include "tabs/widgets.h"

// Register numbers for this tab's fields. const_filter_reg is shared: the calibration page reads
// and writes its own filter-constant list through this same register.
inline constexpr int const_filter_reg = 400147;
inline constexpr int current_resist_reg = 349207;
inline constexpr int reference_resist_reg = 349217;
inline constexpr int start_calibration_reg = 400144;
inline constexpr int empty_pipe_reg = 416414;
inline constexpr int ascending_reg = 416415;
inline constexpr int ns_empty_pipe_reg = 400145;
inline constexpr int conductivity_reg = 400146;
inline constexpr int enabled_empty_pipe_reg = 400172;
inline constexpr int enabling_measurement_reg = 400185;
inline constexpr int algoritm_compensation_reg = 400134;
inline constexpr int calculation_weight_reg = 400192;
inline constexpr int density_reg = 449467;
inline constexpr int password_permissin_reg = 416424;
inline constexpr int enabled_password_reg = 400158;

// All widget pointers and entry methods are public, so code outside the class can reach the fields
// and start writes directly.
class Tab3 : public QFrame {
    Q_OBJECT
public:
    explicit Tab3(QWidget* parent);

    void readall();
    // Every read of readall.
    static const BlockPlan& read_all_plan();
    void entrynumberobject();
    void entryresist();
    void entryascending();
    void entryconductivity();
    void entryemptypipe();
    void entryenablingmeasurement();
    void entryalgoritmcompensation();
    void entrycalculationweight();
    void entrydensity();
    void entrypasswordpermissin();
    void entrypassword();

    // This list is a separate widget from the calibration page's const_filter, but both are bound
    // to const_filter_reg.
    QComboBox* const_filter_list;
    QLineEdit* current_resist;
    QLineEdit* reference_resist;
    QLineEdit* empty_pipe;
    QLineEdit* ascending;
    QLineEdit* ns_empty_pipe;
    QLineEdit* conductivity;
    // RadioChoice, as the calibration page uses it, takes a read value through take, given the
    // allowed range, and reports the chosen value through value for writing.
    RadioChoice* enabled_empty_pipe;
    QComboBox* enabling_measurement_list;
    QComboBox* algoritm_compensation_list;
    QComboBox* calculation_weight_list;
    QLineEdit* density;
    QLineEdit* password_permissin;
    QCheckBox* show_password;
    RadioChoice* enabled_password;

private:
    void create_cont();
    QWidget* create_conductivity();
    QWidget* create_compensation();
    QWidget* create_weight();
    QWidget* create_access();
};
