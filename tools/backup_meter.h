// The backup's traffic with the meter, all through the register access functions:
// reading every setting, and restoring chosen settings with a read-back of each.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "link/blocks.h"
#include "tools/backup_file.h"

// Every read of read_meter: the settings table's registers.
BlockPlan settings_plan();

// Reads one setting's register words; none when the read failed.
std::optional<std::vector<uint16_t>> read_setting_words(const Setting& setting);

// Reads every setting of the table in order. `step(done, total)` is called before
// each read and after the last; it returns false to stop, and then the read
// gives none.
std::optional<Backup> read_meter(const QString& identification,
                                 const std::function<bool(int, int)>& step);

// A setting whose value differs between two backups (`left` a file, `right` the
// meter or a second file); either side may be a failed read.
struct Difference {
    const Setting* setting;
    SavedSetting left;
    SavedSetting right;
};
// In table order; settings missing from either backup are not compared.
std::vector<Difference> differences(const Backup& left, const Backup& right);

// Whether a difference is offered ticked for a restore: not the meter's own address
// and bit rate (they cut the link) nor its serial number and operating time (they
// belong to the meter, not to its settings).
bool ticked_by_default(const Setting& setting);

// The order a restore writes in: the table's order, with the settings that cut the
// link last.
std::vector<SavedSetting> restore_order(std::vector<SavedSetting> chosen);

// One setting after a restore: what was meant and what the meter holds now.
struct Restored {
    SavedSetting wanted;
    std::optional<std::vector<uint16_t>> read_back;  // none: the read-back failed
    bool refused = false;  // the value does not fit the setting's write function
    bool matches() const { return !refused && read_back && *read_back == wanted.words; }
};
// Writes each setting in restore_order(chosen), then reads every one back.
std::vector<Restored> restore_settings(const std::vector<SavedSetting>& chosen);
