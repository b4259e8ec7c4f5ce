// The meter's settings as one list: every register a page reads and writes back as
// a setting, with the page and label it is shown under. The settings backup reads,
// compares and restores exactly these. Commands (zeroing, initialization, the
// calibration switches, dosing start and stop) are kept apart and never restored.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "link/registers.h"

// How a setting lies in the registers, and so which access functions move it.
enum class SettingKind {
    byte,     // one register, read_discrete / write_discrete (0 to 255)
    word,     // one register, read_16 / write_discrete_16 (0 to 65535)
    int32,    // two registers, read_discrete32 / write_discrete_32
    float32,  // two registers, read_entry in `format` / write_entry
};

// A page that shows a register in other units than it holds (a cut-off held in tenths
// of a per cent, a flow held in l/min shown in m3/h): the value read in the setting's
// format, times `times`, divided by `per`, with `decimals` decimals. `per` 0: shown as
// held. Only for showing: the register words are what is compared and written.
struct ShownUnits {
    int times = 1;
    int per = 0;
    int decimals = 0;
};

struct Setting {
    int reference;
    SettingKind kind;
    ValueFormat format;  // how the page reads it (format_int4 for whole numbers)
    QString page;        // the tab it is on
    QString label;       // its label there, sub-tab or frame first where the page has several
    ShownUnits units{};  // how the page converts it for showing, if it does
};

const std::vector<Setting>& settings_table();
// The setting of `reference`, or nullptr.
const Setting* find_setting(int reference);

// Registers the pages write that start or stop something in the meter.
const std::vector<int>& command_registers();

// The meter's own network address and bit rate: writing them cuts the link.
bool cuts_link(int reference);
// Settings that belong to one physical meter (its serial number and operating time).
bool identifies_meter(int reference);

// Number of registers a setting takes.
int register_count(SettingKind kind);

// The text a page shows for these register words of `setting`.
QString shown_value(const Setting& setting, const std::vector<uint16_t>& words);
