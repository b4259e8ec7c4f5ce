// The main parameters page: the meter's identity, flow-measurement settings and,
// in seven sub-tabs, the universal outputs, the output test, the current output,
// the control input, the meter's RS-485 link settings and HART.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QTabWidget>

#include "link/blocks.h"
#include "tabs/widgets.h"

// Register references of the page (a namespace of their own: other tabs use some
// of the same names for other registers).
namespace main_params {

// Register references for identity and flow measurement; each is handed unchanged to the page's
// read and write helpers.
inline constexpr int serial_number_reg = 432777;
inline constexpr int number_object_reg = 432779;
inline constexpr int diameter_reg = 416407;
inline constexpr int const_main_filter_reg = 400137;
inline constexpr int number_fast_filter_reg = 400138;
inline constexpr int time_qsr_reg = 400194;
inline constexpr int descending_reg = 400135;
inline constexpr int ascending_reg = 400136;
inline constexpr int min_consumption_reg = 449437;
inline constexpr int max_consumption_reg = 449439;
inline constexpr int m3ch_reg = 449433;
inline constexpr int m3ch2_reg = 449435;

// Every per-output register comes in a pair, one per universal output. Tab2's write methods take
// them from UniversalOutput's fields, not from these names.
inline constexpr int active_level_reg1 = 400154;
inline constexpr int active_level_reg2 = 400156;
inline constexpr int connection_uv1_reg = 400155;
inline constexpr int connection_uv2_reg = 400157;
inline constexpr int period_impulse_uv1_reg = 416417;
inline constexpr int period_impulse_uv2_reg = 416419;
inline constexpr int koe_kp_reg_uv1 = 449389;
inline constexpr int koe_kp_reg_uv2 = 449395;
inline constexpr int koe_kpm_reg_uv1 = 449469;
inline constexpr int koe_kpm_reg_uv2 = 449471;
inline constexpr int max_consumption_lmin_reg_uv1 = 449387;
inline constexpr int max_consumption_lmin_reg_uv2 = 449393;
inline constexpr int max_frequence_reg_uv1 = 416416;
inline constexpr int max_frequence_reg_uv2 = 416418;
inline constexpr int emergency_frequence_reg_uv1 = 416422;
inline constexpr int emergency_frequence_reg_uv2 = 416423;
// The frequency type writes the impulse type's registers.
inline constexpr int freq_koe_kp_reg_uv1 = koe_kp_reg_uv1;
inline constexpr int freq_koe_kp_reg_uv2 = koe_kp_reg_uv2;
inline constexpr int freq_koe_kpm_reg_uv1 = koe_kpm_reg_uv1;
inline constexpr int freq_koe_kpm_reg_uv2 = koe_kpm_reg_uv2;
inline constexpr int freq_max_consumption_lmin_reg_uv1 = max_consumption_lmin_reg_uv1;
inline constexpr int freq_max_consumption_lmin_reg_uv2 = max_consumption_lmin_reg_uv2;
// With these aliases, the event, impulse-link and frequency-link choices of one output all name
// the same connection register, so whichever choice is written last sets it.
inline constexpr int connection_freq_uv1_reg_uv1 = connection_uv1_reg;
inline constexpr int connection_freq_uv2_reg_uv2 = connection_uv2_reg;

// Output test and current output registers.
inline constexpr int test_mode_reg = 400168;
inline constexpr int f1_reg = 416420;
inline constexpr int f2_reg = 416421;
inline constexpr int range_work_reg = 400058;
inline constexpr int connection_current_reg = 400056;
inline constexpr int smoothing_constant_reg = 400060;
inline constexpr int high_limit_reg = 449191;
inline constexpr int low_limit_reg = 449195;
inline constexpr int high_limitkg_reg = 449489;
inline constexpr int low_limitkg_reg = 449491;
inline constexpr int current_status_reg = 300022;
inline constexpr int consumption_test_reg = 449431;

// Control input, RS-485 link and HART registers. active_level_reg is the control input's level,
// apart from the outputs' active_level_reg1 and active_level_reg2.
inline constexpr int active_level_reg = 400149;
inline constexpr int address_connection_reg = 400001;
inline constexpr int rts_reg = 400002;
inline constexpr int rate_reg = 400003;
inline constexpr int delay_reg = 416385;
inline constexpr int protocol_reg = 400069;
inline constexpr int short_adress_reg = 400195;
inline constexpr int current_formulation_reg = 400196;
inline constexpr int time_current_reg = 449493;
inline constexpr int fix_current_reg = 449495;
inline constexpr int q_low_reg = 449499;
inline constexpr int q_high_reg = 449497;
inline constexpr int test_mode_hart_reg = 400197;
inline constexpr int test_consumption_reg = 449501;

// Every read "Прочитать всё" may make, whatever the outputs' types.
const BlockPlan& read_all_plan();

}  // namespace main_params

// One universal output: its registers, and the fields that outlive its sub-tab.
struct UniversalOutput {
    // number is 1 or 2. Every uv1/uv2 method in Tab2 writes through the register fields below, so
    // those fields must belong to the output that number names.
    UniversalOutput(int number, QObject* owner);

    int number;  // 1 or 2
    // Tab2's one-line write wrappers read these fields, which lets one set of helpers serve both
    // outputs.
    int active_level_reg, connection_reg, period_impulse_reg, koe_kp_reg, koe_kpm_reg,
        max_consumption_lmin_reg, max_frequence_reg, emergency_frequence_reg;

    RadioChoice* type;   // 0 off, 1 logic, 2 impulse, 3 frequency
    RadioChoice* level;  // 0 low, 1 high
    // event, impulse_link and freq_link are three choices that share connection_reg (see
    // entryeventuv1, entryimpulsuv1 and entryfrequv1), so the sub-tab shows one meaning of a
    // single register.
    RadioChoice* event;
    RadioChoice* impulse_link;
    RadioChoice* freq_link;
    // Fields of the impulse type. period_impulse goes out as a 16-bit write, the other three as
    // float writes.
    KeptEntry period_impulse, koe_kp, koe_kpm, max_consumption_lmin;
    // Fields of the frequency type. freq_koe_kp, freq_koe_kpm and freq_max_consumption_lmin hold
    // their own text but write the same registers as koe_kp, koe_kpm and max_consumption_lmin, so
    // two fields can show different text for one register.
    KeptEntry max_frequence, emergency_frequence, freq_koe_kp, freq_koe_kpm,
        freq_max_consumption_lmin;

    // Output 2 gives "uv2".
    QString suffix() const { return QStringLiteral("uv%1").arg(number); }
};

class Tab2 : public QFrame {
    Q_OBJECT
public:
    explicit Tab2(QWidget* parent);

    // Flow measurement and identity.
    void readall();
    void entrynumberobject();
    void entryfilter();
    void entryqsr();
    void entryascending();
    void entryqmax();
    void entrym3ch();
    void select_tab_notebook_perifery(int index);

    // Universal outputs.
    void writeuv1() { write_type_and_level(uv1); }
    void writeuv2() { write_type_and_level(uv2); }
    // Writes the event choice to the shared connection register.
    void entryeventuv1() { write_choice(uv1.event, uv1.connection_reg); }
    void entryeventuv2() { write_choice(uv2.event, uv2.connection_reg); }
    // The impulse period is written 16 bits wide and the coefficients as floats. The width follows
    // the register, not the field.
    void entryperiodimpulseuv1() { write_16(uv1.period_impulse, uv1.period_impulse_reg); }
    void entryperiodimpulseuv2() { write_16(uv2.period_impulse, uv2.period_impulse_reg); }
    void entrykoekpuv1() { write_float(uv1.koe_kp, uv1.koe_kp_reg); }
    void entrykoekpuv2() { write_float(uv2.koe_kp, uv2.koe_kp_reg); }
    void entrykoekpmuv1() { write_float(uv1.koe_kpm, uv1.koe_kpm_reg); }
    void entrykoekpmuv2() { write_float(uv2.koe_kpm, uv2.koe_kpm_reg); }
    void entrymaxconsumptionlminuv1() {
        write_float(uv1.max_consumption_lmin, uv1.max_consumption_lmin_reg);
    }
    void entrymaxconsumptionlminuv2() {
        write_float(uv2.max_consumption_lmin, uv2.max_consumption_lmin_reg);
    }
    // Writes the impulse link choice to the same connection register as the event choice.
    void entryimpulsuv1() { write_choice(uv1.impulse_link, uv1.connection_reg); }
    void entryimpulsuv2() { write_choice(uv2.impulse_link, uv2.connection_reg); }
    // The maximum and emergency frequencies are 16-bit writes to the output's own registers.
    void entrymaxfrequenceuv1() { write_16(uv1.max_frequence, uv1.max_frequence_reg); }
    void entrymaxfrequenceuv2() { write_16(uv2.max_frequence, uv2.max_frequence_reg); }
    void entryemergencyfrequenceuv1() {
        write_16(uv1.emergency_frequence, uv1.emergency_frequence_reg);
    }
    void entryemergencyfrequenceuv2() {
        write_16(uv2.emergency_frequence, uv2.emergency_frequence_reg);
    }
    // The frequency type's coefficient and flow fields go to the impulse type's registers, as the
    // aliases in main_params say.
    void freqentrykoekpuv1() { write_float(uv1.freq_koe_kp, uv1.koe_kp_reg); }
    void freqentrykoekpuv2() { write_float(uv2.freq_koe_kp, uv2.koe_kp_reg); }
    void freqentrykoekpmuv1() { write_float(uv1.freq_koe_kpm, uv1.koe_kpm_reg); }
    void freqentrykoekpmuv2() { write_float(uv2.freq_koe_kpm, uv2.koe_kpm_reg); }
    void freqentrymaxconsumptionlminuv1() {
        write_float(uv1.freq_max_consumption_lmin, uv1.max_consumption_lmin_reg);
    }
    void freqentrymaxconsumptionlminuv2() {
        write_float(uv2.freq_max_consumption_lmin, uv2.max_consumption_lmin_reg);
    }
    // Writes the frequency link choice to the shared connection register.
    void entryfrequv1() { write_choice(uv1.freq_link, uv1.connection_reg); }
    void entryfrequv2() { write_choice(uv2.freq_link, uv2.connection_reg); }

    // Output test and current output.
    void entrytestmode();
    void entryf12();
    void entrycurrentexit();
    void entrysmoothing_constant();
    void entryentryhighlimit();
    void entrylow_limit();
    void entryhighlimitkg();
    void entrylowlimitkg();
    void entryhighlimittest();
    void entrylowlimittest();
    void entryconsumptiontest();

    // Control input, link settings, HART.
    void entryactivelevel();
    void entryaddressconnection();
    void entryrts();
    void entryrate();
    void entrydelay();
    void entryprotocol();
    void resetsettings();
    // Keeps the text and, if the status label exists, shows it there.
    void show_reset_status(const QString& text);
    void writeshortadress();
    void writecurrentformulation();
    void writeparams();
    void writetestmode();
    void clickwritetestconsumption();

    // Identity and flow measurement.
    QLineEdit* serial_number;
    QLineEdit* number_object;
    QLineEdit* diameter;
    QComboBox* const_main_filter_list;
    QComboBox* number_fast_filter_list;
    QComboBox* time_qsr_list;
    QLineEdit* descending;
    QLineEdit* ascending;
    QLineEdit* min_consumption;
    QLineEdit* max_consumption;
    QLineEdit* m3ch;
    QLineEdit* m3ch2;

    // Holds the seven sub-tabs. sub_tab takes a 1-based position: 1 and 2 are the universal
    // outputs, 5 the control input, 6 the link settings and 7 HART.
    QTabWidget* notebook_perifery;

    // Both outputs are members, so their fields outlive the rebuilding of their sub-tab content.
    UniversalOutput uv1;
    UniversalOutput uv2;

    KeptList test_mode;
    KeptEntry f1, f2;

    RadioChoice* range_work;
    RadioChoice* connection_current;  // 0 none, 1 flow, 2 test
    KeptEntry smoothing_constant, high_limit, low_limit, high_limitkg, low_limitkg;
    KeptEntry high_limit_test, low_limit_test, consumption_test;
    KeptEntry current_status;

    RadioChoice* active_level;  // 0 high, 1 low
    KeptEntry address_connection, rts, delay;
    KeptList rate_list, protocol_list;
    // create_connection builds its status label from this text, so a rebuilt "Связь" sub-tab shows
    // the last reset result.
    QString reset_status_text;  // what became of the last link-settings reset
    // Becomes null once the label is deleted, so show_reset_status can tell whether there is a
    // label to update.
    QPointer<QLabel> reset_status;
    KeptEntry short_adress;
    KeptList current_formulation_list;
    KeptEntry time_current, fix_current, q_low, q_high;
    KeptList test_mode_hart_list;
    KeptEntry test_consumption;

private:
    void create_base_cont1();
    QWidget* create_flow_settings();
    void create_base_notebook_perifery_tab();
    // Both outputs share one builder. The output passed in decides which fields and registers the
    // sub-tab binds.
    void create_uv1() { create_uv(uv1); }
    void create_uv2();
    void create_uv(UniversalOutput& uv);
    QWidget* create_uv_type_group(UniversalOutput& uv, QWidget* parent);
    void create_testuv();
    void create_current_exit();
    QWidget* create_current_link_group(QWidget* parent);
    void create_enter_rule();
    void create_connection();
    void create_hart();

    // Read steps; false where a failed read ends the read-all sequence.
    bool read_flow_settings();
    // read_uv returns bool so a failed read can end read-all. The void steps further down give no
    // result, so they cannot end it.
    bool read_uv(UniversalOutput& uv);
    bool read_testuv();
    void read_current_exit();
    void read_enter_rule();
    void read_connection();
    void read_hart();

    // write_type_and_level gets the whole output, since type and level are written together for
    // one output.
    void write_type_and_level(const UniversalOutput& uv);
    void write_choice(const RadioChoice* choice, int reference);
    void write_16(const KeptEntry& field, int reference);
    void write_float(const KeptEntry& field, int reference);

    // Turns the 1-based position into QTabWidget's 0-based index, so position 5 is widget(4).
    // QTabWidget gives nullptr for an index out of range.
    QWidget* sub_tab(int position) const { return notebook_perifery->widget(position - 1); }
};
