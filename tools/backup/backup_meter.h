// The backup's traffic with the meter, all through the register access functions:
// reading every setting, and restoring chosen settings with a read-back of each.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "link/blocks.h"
#include "tools/backup/backup_file.h"

// Every read of read_meter: the settings table's registers.
BlockPlan settings_plan();

// Reads one setting's register words; none when the read failed.
std::optional<std::vector<uint16_t>> read_setting_words(const Setting& setting);

// Reads every setting of the table in order. `step(done, total)` is called before
// each read and after the last; it returns false to stop, and then the read
// gives none. `go_on(so_far)`, when given, is asked before each read: false ends the
// reading there, and the backup holds the settings left as not read.
std::optional<Backup> read_meter(const QString& identification,
                                 const std::function<bool(int, int)>& step,
                                 const std::function<bool(const Backup&)>& go_on = nullptr);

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

// What became of one ticked setting in a restore.
enum class RestoreResult {
    confirmed,      // written, and read back equal
    differs,        // written, read back different
    not_read_back,  // written, the read-back failed
    not_written,    // not sent, or refused by the meter
    unconfirmed,    // sent, and no confirmation came: the meter may hold it
    not_tried,      // the restore stopped before it
};

struct Restored {
    SavedSetting wanted;
    RestoreResult result = RestoreResult::not_tried;
    QString reason;                                  // not_written, not_read_back: why
    std::optional<std::vector<uint16_t>> read_back;  // differs: what the meter holds
};

// Why a restore ended before its last setting.
enum class RestoreStop { none, link_lost, no_link, cancelled };

struct RestoreReport {
    std::vector<Restored> settings;  // every chosen setting, in restore order
    RestoreStop stopped = RestoreStop::none;
    int count(RestoreResult result) const;
};

// Writes each setting in restore_order(chosen) and reads it back at once, so that what
// is confirmed stays confirmed when the link goes. A lost or closed link, or "Отмена",
// stops the run there; the settings after it are not tried.
RestoreReport restore_settings(const std::vector<SavedSetting>& chosen);

// One setting's result as the window lists it: "записано, прочитано обратно: совпадает".
QString result_text(const Restored& restored);
// The counts of the list: "Записано и подтверждено: 3 из 8; не записано: 1;
// не выполнялось: 4. Связь потеряна."
QString summary_text(const RestoreReport& report);
