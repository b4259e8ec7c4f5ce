// The settings of every meter on the line saved at once: one file a meter, in a new
// folder of its own named by the date and time, each in the format of a single save
// (tools/backup/backup_file), so that comparing and restoring take it as it is. Only reads go
// to the meters.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

#include "tools/backup/backup_file.h"

struct FleetMeter {
    int address = 0;
    QString identification;
};

enum class FleetResult {
    saved,         // every setting read, the file written
    saved_partly,  // the file written, some settings not read
    silent,        // the meter did not answer: no file
    not_written,   // no file: it could not be written, or the link went while reading
    not_tried,     // the run stopped before this meter
};

struct FleetSaved {
    FleetMeter meter;
    FleetResult result = FleetResult::not_tried;
    QString file;  // once written: "2026-12-17_0915/2305017_адрес1.json", in the chosen folder
    int unread = 0;  // saved_partly: settings not read
    QString reason;  // not_written: why
};

// Why a run ended before its last meter.
enum class FleetStop { none, no_folder, no_link, link_lost, cancelled };

struct FleetReport {
    std::vector<FleetSaved> meters;  // every meter asked for, in order
    FleetStop stopped = FleetStop::none;
    QString folder;  // the run's folder, when a file went into it
    int count(FleetResult result) const;
};

// The file of a meter's settings: its serial number and address, "2305017_адрес1.json";
// "без-номера_адрес7.json" when the serial number was not read.
QString fleet_file_name(const Backup& backup, int address);

// Reads the settings of each meter with the link moved to its address, and writes those
// of each meter that answered into a new folder inside `folder`, nothing else. The new
// folder is named by the local time `when`, "2026-12-17_0915", or "2026-12-17_0915_2",
// "_3", … when that name is taken; no folder or file that is there is written into or
// replaced. It is made before the first exchange and removed again if no file went into
// it; when it cannot be made, nothing is read and every meter's file is "not written".
// A meter is probed first, so a silent one costs the probe's tries and not a read of
// every setting. A closed or lost link, "Отмена", or `step` giving false ends the run
// there. However the run ends, the link is back on `home`. `step(meter, done, total)`
// is called before each setting of the meter at that index and after its last.
FleetReport save_fleet(const std::vector<FleetMeter>& meters, int home, const QString& folder,
                       const QDateTime& when, const std::function<bool(int, int, int)>& step);

// One meter's line of the summary list: "сохранено в 2026-12-17_0915/2305017_адрес1.json".
QString fleet_result_text(const FleetSaved& saved);
// "Сохранено приборов: 2 из 3; не ответил: 1. Файлы в папке /home/x/2026-12-17_0915."
QString fleet_summary(const FleetReport& report);
