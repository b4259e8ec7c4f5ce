// The "Настройки прибора" window: saves every setting of the meter to a file,
// compares a file with the meter or with another file, and restores the differing
// settings the user leaves ticked.
#pragma once

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <optional>

#include "tools/backup/backup_meter.h"
#include "tools/backup/fleet_backup.h"

class BackupWindow : public QWidget {
    Q_OBJECT
public:
    // `identification` gives the identification text of the meter now connected.
    explicit BackupWindow(std::function<QString()> identification, QWidget* parent = nullptr);

    // Button handlers: each asks for its file(s), then does the work below.
    void savesettings();
    void comparewithmeter();
    void comparefiles();
    void restoresettings();

    bool save_to(const QString& path);
    bool compare_with_meter(const QString& path);
    bool compare_files(const QString& first, const QString& second);

    // "Сохранить все приборы": the listed meters, and what stops the polling before the
    // link leaves the chosen meter (the main window's).
    struct Fleet {
        std::function<std::vector<FleetMeter>()> meters;
        std::function<void()> quiet;
    };
    void set_fleet(Fleet fleet) { fleet_ = std::move(fleet); }
    void savefleet();  // asks for the folder
    bool save_fleet_to(const QString& folder);
    // Another meter was chosen: a comparison with the one before is dropped, so that
    // nothing read from it is restored to the new one.
    void forget_meter();

    // A yes/no question to the user; true for yes.
    std::function<bool(const QString& title, const QString& text)> ask;
    // The local time that names a fleet save's folder.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    QTableWidget* table;
    QLabel* status;
    QPushButton* restore_button;

private:
    // The serial number of the meter on the line, read now, against the comparison's and
    // the file's (asking "Другой прибор" for another file's); false: nothing is written.
    bool meter_on_line_is_filed();
    std::optional<Backup> read_with_progress();
    std::optional<Backup> load(const QString& path);
    void show_differences(const QString& right_title, bool restorable);
    // The restored settings in the order written, each with its result.
    void show_restored(const RestoreReport& result);
    void show_fleet(const FleetReport& result);
    void report(const QString& text, bool error = false);
    std::vector<SavedSetting> ticked() const;

    std::function<QString()> identification_;
    std::optional<Backup> file_;   // the file of the last comparison with the meter
    std::optional<Backup> meter_;  // the meter as read for that comparison
    std::vector<Difference> shown_;
    Fleet fleet_;
};
