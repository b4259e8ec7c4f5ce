/*
 * Provides the settings-backup window: it saves one meter's or every listed meter's settings to
 * JSON files, compares a file with the meter or with a second file, and restores ticked
 * differences. The table rows are index-aligned with shown_. file_ and meter_ are filled only by a
 * successful compare_with_meter, which is the state restoresettings requires. Every path that
 * changes the table or the meter (a new compare, a restore, a fleet save, forget_meter) resets
 * that state, so each restore needs a fresh comparison. Outcomes reach the user through report(),
 * whose error flag colours the status line.
 */
#include "backup_window.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSaveFile>
#include <QVBoxLayout>
#include <algorithm>

#include "link/change_log.h"
#include "link/meter_identity.h"
#include "link/ui_text.h"
#include "state/config.h"
#include "tabs/widgets.h"
#include "tools/progress.h"

namespace {

QString files_filter() { return ui_text("Настройки прибора (*.json)"); }

enum Column { tick_column, page_column, label_column, left_column, right_column };

// A failed read shows read_error instead of whatever value text the entry holds.
QString text_of(const SavedSetting& s) { return s.ok ? s.value : read_error; }

}  // namespace

BackupWindow::BackupWindow(std::function<QString()> identification, QWidget* parent)
    : QWidget(parent, Qt::Window), identification_(std::move(identification)) {
    setWindowTitle(ui_text("Настройки прибора"));
    close_on_escape(this);
    setObjectName(QStringLiteral("settings_backup"));
    resize(900, 600);
    // Confirmations go through this member rather than calling QMessageBox directly, so ask can be
    // replaced after construction.
    ask = [this](const QString& title, const QString& text) {
        return QMessageBox::question(this, title, text) == QMessageBox::Yes;
    };

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(make_button(ui_text("Сохранить в файл"), QStringLiteral("savesettings"),
                                   this, [this] { savesettings(); }));
    buttons->addWidget(make_button(ui_text("Сохранить все приборы"), QStringLiteral("savefleet"),
                                   this, [this] { savefleet(); }));
    buttons->addWidget(make_button(ui_text("Сравнить файл с прибором"),
                                   QStringLiteral("comparewithmeter"), this,
                                   [this] { comparewithmeter(); }));
    buttons->addWidget(make_button(ui_text("Сравнить два файла"), QStringLiteral("comparefiles"),
                                   this, [this] { comparefiles(); }));
    restore_button =
        make_button(ui_text("Восстановить отмеченные"), QStringLiteral("restoresettings"), this,
                    [this] { restoresettings(); });
    // Stays disabled until a file has been compared with the meter and differences are found.
    restore_button->setEnabled(false);
    buttons->addWidget(restore_button);
    buttons->addStretch(1);

    table = new QTableWidget(0, 5, this);
    table->setObjectName(QStringLiteral("differences"));
    table->setAccessibleName(ui_text("Различающиеся настройки"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(table, 1);
    layout->addWidget(status);
    // Starts with an empty, non-restorable table, so the tick column is hidden.
    show_differences(ui_text("В приборе"), false);
}

void BackupWindow::report(const QString& text, bool error) {
    status->setText(text);
    status->setAccessibleDescription(text);  // a screen reader reads the message, not a name
    // A non-error message clears the red, so a success after an error is not shown as an error.
    status->setStyleSheet(error ? QStringLiteral("color: red") : QString());
}

std::optional<Backup> BackupWindow::read_with_progress() {
    // The range is the table size. read_meter's final step(total, total) brings the bar to its
    // maximum.
    QProgressDialog progress(ui_text("Чтение настроек прибора"), ui_text("Отмена"), 0,
                             static_cast<int>(settings_table().size()), this);
    block_no_window(progress);
    progress.setMinimumDuration(0);
    auto backup = read_meter(identification_(), [&progress](int done, int) {
        // Cancel is checked both before and after the step is shown. Returning false makes
        // read_meter give none, which is reported as an interrupted read.
        if (progress.wasCanceled()) return false;
        step_progress(progress, done);
        return !progress.wasCanceled();
    });
    if (!backup) {
        report(ui_text("Чтение настроек прервано"));
        return std::nullopt;
    }
    // nothing read at all is a missing link, not a meter whose settings all failed
    if (std::none_of(backup->settings.begin(), backup->settings.end(),
                     [](const SavedSetting& s) { return s.ok; })) {
        report(ui_text("Прибор не отвечает: ни одна настройка не прочитана"), true);
        return std::nullopt;
    }
    return backup;
}

// Returns none, with the reason on the status line, when the file cannot be opened or
// backup_from_json rejects it.
std::optional<Backup> BackupWindow::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(ui_text("Файл %1 не открывается: %2").arg(path, file.errorString()), true);
        return std::nullopt;
    }
    QString error;
    auto backup = backup_from_json(file.readAll(), error);
    if (!backup)
        report(ui_text("Файл %1 не принят, в прибор ничего не записано: %2").arg(path, error),
               true);
    return backup;
}

void BackupWindow::savesettings() {
    const QString path = QFileDialog::getSaveFileName(this, ui_text("Сохранить настройки"),
                                                      QString(), files_filter());
    if (!path.isEmpty()) save_to(path);
}

bool BackupWindow::save_to(const QString& path) {
    auto backup = read_with_progress();
    if (!backup) return false;
    // Counts the settings whose read failed. A backup cut short by go_on would count its unread
    // settings here, but this call passes no go_on.
    const auto failed = std::count_if(backup->settings.begin(), backup->settings.end(),
                                      [](const SavedSetting& s) { return !s.ok; });
    // a poorer file must not replace a good one unasked
    if (failed != 0 &&
        !ask(ui_text("Сохранение настроек"), ui_text("Не прочитано %1 из %2. Сохранить всё равно?")
                                                 .arg(failed)
                                                 .arg(backup->settings.size()))) {
        report(ui_text("Сохранение отменено, файл не записан"));
        return false;
    }
    QSaveFile file(path);  // the old file stays whole until the new one is complete
    if (!file.open(QIODevice::WriteOnly) || file.write(backup_to_json(*backup)) < 0 ||
        !file.commit()) {
        report(ui_text("Файл %1 не записан: %2").arg(path, file.errorString()), true);
        return false;
    }
    // Still flagged as an error when some settings were saved unread.
    report(failed == 0 ? ui_text("Сохранено настроек: %1").arg(backup->settings.size())
                       : ui_text("Сохранено настроек: %1, из них не прочитано: %2")
                             .arg(backup->settings.size())
                             .arg(failed),
           failed != 0);
    return true;
}

void BackupWindow::comparewithmeter() {
    const QString path = QFileDialog::getOpenFileName(this, ui_text("Сравнить файл с прибором"),
                                                      QString(), files_filter());
    if (!path.isEmpty()) compare_with_meter(path);
}

void BackupWindow::comparefiles() {
    const QString first =
        QFileDialog::getOpenFileName(this, ui_text("Первый файл"), QString(), files_filter());
    if (first.isEmpty()) return;
    const QString second =
        QFileDialog::getOpenFileName(this, ui_text("Второй файл"), QString(), files_filter());
    if (!second.isEmpty()) compare_files(first, second);
}

bool BackupWindow::compare_with_meter(const QString& path) {
    // State and table are cleared first, so a failing load or read leaves no stale comparison and
    // the restore button disabled.
    file_.reset();
    meter_.reset();
    shown_.clear();
    show_differences(ui_text("В приборе"), false);
    // The file is loaded before the meter is read, so a rejected file costs no meter traffic.
    auto file = load(path);
    if (!file) return false;
    auto meter = read_with_progress();
    if (!meter) return false;
    shown_ = differences(*file, *meter);
    // file_ and meter_ are set only once both sides are in hand. That pair is what restoresettings
    // checks.
    file_ = std::move(file);
    meter_ = std::move(meter);
    show_differences(ui_text("В приборе"), true);
    report(shown_.empty() ? ui_text("Настройки прибора совпадают с файлом")
                          : ui_text("Различаются настроек: %1").arg(shown_.size()));
    return true;
}

bool BackupWindow::compare_files(const QString& first, const QString& second) {
    // Two files are never restorable: file_ and meter_ stay empty, and the table is shown without
    // ticks.
    file_.reset();
    meter_.reset();
    shown_.clear();
    show_differences(ui_text("Во втором файле"), false);
    auto a = load(first);
    if (!a) return false;
    auto b = load(second);
    if (!b) return false;
    shown_ = differences(*a, *b);
    show_differences(ui_text("Во втором файле"), false);
    report(shown_.empty() ? ui_text("Файлы совпадают")
                          : ui_text("Различаются настроек: %1").arg(shown_.size()));
    return true;
}

void BackupWindow::show_differences(const QString& right_title, bool restorable) {
    table->clearContents();
    table->setHorizontalHeaderLabels({ui_text("Записать"), ui_text("Страница"),
                                      ui_text("Настройка"), ui_text("В файле"), right_title});
    table->setColumnHidden(tick_column, !restorable);
    table->setRowCount(static_cast<int>(shown_.size()));
    for (int row = 0; row < table->rowCount(); ++row) {
        const Difference& d = shown_[row];
        auto* tick = new QTableWidgetItem;
        // Only the file side is ever written, so a row whose file value failed to read gets no
        // tick box.
        const bool can_write = restorable && d.left.ok;
        // An item without a check state reads as unchecked in ticked(), so these rows are never
        // chosen.
        tick->setFlags(can_write ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::NoItemFlags);
        if (can_write)
            tick->setCheckState(ticked_by_default(*d.setting) ? Qt::Checked : Qt::Unchecked);
        table->setItem(row, tick_column, tick);
        table->setItem(row, page_column, new QTableWidgetItem(ui_text(d.setting->page)));
        table->setItem(row, label_column, new QTableWidgetItem(ui_text(d.setting->label)));
        table->setItem(row, left_column, new QTableWidgetItem(text_of(d.left)));
        table->setItem(row, right_column, new QTableWidgetItem(text_of(d.right)));
    }
    table->resizeColumnsToContents();
    restore_button->setEnabled(restorable && !shown_.empty());
}

std::vector<SavedSetting> BackupWindow::ticked() const {
    std::vector<SavedSetting> chosen;
    // Bounded by shown_ as well as the row count. After show_restored or show_fleet clear shown_,
    // the table still has rows but nothing is chosen.
    for (int row = 0; row < table->rowCount() && row < static_cast<int>(shown_.size()); ++row)
        if (table->item(row, tick_column)->checkState() == Qt::Checked)
            chosen.push_back(shown_[row].left);
    return chosen;
}

void BackupWindow::restoresettings() {
    // Guards against the button being triggered without a live file-to-meter comparison.
    if (!file_ || !meter_) return;
    // Ordered here so the confirmation lists settings in the order they will be written.
    // restore_settings applies the same ordering again.
    const std::vector<SavedSetting> chosen = restore_order(ticked());
    if (chosen.empty()) {
        report(ui_text("Не отмечено ни одной настройки"));
        return;
    }
    // The meter identity is checked before the confirmation, so the user is never asked to approve
    // writes to a different meter.
    if (!meter_on_line_is_filed()) return;
    QStringList lines;
    for (const SavedSetting& s : chosen) {
        const Setting* setting = find_setting(s.reference);
        const SavedSetting* now = meter_->find(s.reference);
        // Each line is "page — setting: value now → value to write". The current value comes from
        // the comparison read and shows read_error if the setting is missing there.
        QString line =
            QStringLiteral("%1 — %2: %3 → %4")
                .arg(setting->page, setting->label, now ? text_of(*now) : read_error, s.value);
        if (cuts_link(s.reference)) line += ui_text(" (последней: связь прервётся)");
        lines << line;
    }
    if (!ask(ui_text("Восстановление настроек"), ui_text("Записать в прибор настройки (%1):\n\n%2")
                                                     .arg(chosen.size())
                                                     .arg(lines.join('\n')))) {
        report(ui_text("Восстановление отменено"));
        return;
    }
    // Held until the method returns, so it spans every write restore_settings makes.
    change_log::OriginScope origin(ui_text("Настройки прибора: восстановление"));
    const RestoreReport result = restore_settings(chosen);
    file_.reset();  // the meter has changed: compare again before another restore
    meter_.reset();
    show_restored(result);
    // Flagged as an error unless every restored setting was confirmed.
    report(summary_text(result),
           result.count(RestoreResult::confirmed) != static_cast<int>(result.settings.size()));
}

bool BackupWindow::meter_on_line_is_filed() {
    // read now, just before the first write: the meter compared with may have been
    // swapped on the cable since, at the same address
    const IntRead serial = read_discrete32(meter_serial_reg);
    // without a link nothing can be written: the restore says so setting by setting
    if (!serial.ok() && last_access_failure() == 4) return true;
    // Any other read failure refuses the restore outright.
    if (!serial.ok()) {
        report(ui_text("Серийный номер прибора не прочитан: восстановление не выполнялось"), true);
        return false;
    }
    // Checked only when the comparison read a serial number. A different meter cancels the
    // comparison without asking.
    if (meter_->serial_number && *meter_->serial_number != *serial.value) {
        const long long compared = *meter_->serial_number;
        // forget_meter's own message is replaced by the more specific report just below.
        forget_meter();
        report(ui_text("Подключён другой прибор (серийный номер %1), чем при сравнении (%2): "
                       "восстановление не выполнялось, сравните заново")
                   .arg(*serial.value)
                   .arg(compared),
               true);
        return false;
    }
    // A file from another meter is allowed, but only with the user's consent. The question is
    // skipped when the file carries no serial number.
    if (file_->serial_number && *file_->serial_number != *serial.value &&
        !ask(ui_text("Другой прибор"),
             ui_text("Файл сохранён с прибора с серийным номером %1, а подключён прибор с "
                     "серийным номером %2.\nВосстановить настройки из этого файла?")
                 .arg(*file_->serial_number)
                 .arg(*serial.value))) {
        report(ui_text("Восстановление отменено"));
        return false;
    }
    return true;
}

void BackupWindow::show_restored(const RestoreReport& result) {
    // shown_ is cleared so ticked() returns nothing while the results are on screen.
    shown_.clear();
    table->clearContents();
    table->setHorizontalHeaderLabels({ui_text("Записать"), ui_text("Страница"),
                                      ui_text("Настройка"), ui_text("В файле"),
                                      ui_text("Результат")});
    table->setColumnHidden(tick_column, true);
    table->setRowCount(static_cast<int>(result.settings.size()));
    for (int row = 0; row < table->rowCount(); ++row) {
        const Restored& r = result.settings[row];
        const Setting* setting = find_setting(r.wanted.reference);
        // An empty item fills the hidden tick column, so every column holds an item.
        table->setItem(row, tick_column, new QTableWidgetItem);
        table->setItem(row, page_column, new QTableWidgetItem(ui_text(setting->page)));
        table->setItem(row, label_column, new QTableWidgetItem(ui_text(setting->label)));
        table->setItem(row, left_column, new QTableWidgetItem(r.wanted.value));
        table->setItem(row, right_column, new QTableWidgetItem(result_text(r)));
    }
    table->resizeColumnsToContents();
    restore_button->setEnabled(false);
}

void BackupWindow::forget_meter() {
    // Acts only while a meter comparison is held. Otherwise the table and status are left as they
    // are.
    if (!meter_) return;
    file_.reset();
    meter_.reset();
    shown_.clear();
    show_differences(ui_text("В приборе"), false);
    report(ui_text("Выбран другой прибор: сравнение с прибором сброшено"));
}

void BackupWindow::savefleet() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, ui_text("Папка для настроек всех приборов"));
    if (!folder.isEmpty()) save_fleet_to(folder);
}

bool BackupWindow::save_fleet_to(const QString& folder) {
    // An unset meters callback counts as an empty list and is reported as such.
    const std::vector<FleetMeter> meters =
        fleet_.meters ? fleet_.meters() : std::vector<FleetMeter>{};
    if (meters.empty()) {
        report(ui_text("В списке «Прибор» нет ни одного прибора"), true);
        return false;
    }
    // a worker's reads must not go to the meters the link visits
    if (fleet_.quiet) fleet_.quiet();
    // Each meter gets one progress slot per setting plus one. With 40 settings and 3 meters,
    // per_meter is 41, the maximum is 123, and meter 1 at done 5 sets the bar to 46.
    const int per_meter = static_cast<int>(settings_table().size()) + 1;
    const int total = static_cast<int>(meters.size());
    QProgressDialog progress(ui_text("Чтение настроек приборов"), ui_text("Отмена"), 0,
                             total * per_meter, this);
    block_no_window(progress);
    progress.setMinimumDuration(0);
    const FleetReport result =
        save_fleet(meters, config::device_num, folder, now(), [&](int meter, int done, int) {
            if (progress.wasCanceled()) return false;
            progress.setLabelText(ui_text("Прибор %1 из %2: адрес %3")
                                      .arg(meter + 1)
                                      .arg(total)
                                      .arg(meters[std::size_t(meter)].address));
            step_progress(progress, meter * per_meter + done);
            return !progress.wasCanceled();
        });
    // Forced to the end so the dialog closes full even when the run was cancelled or stopped
    // early.
    progress.setValue(progress.maximum());
    file_.reset();
    meter_.reset();
    show_fleet(result);
    const int saved = result.count(FleetResult::saved);
    // Flagged as an error unless every meter was saved fully.
    report(fleet_summary(result), saved != total);
    // Succeeds when at least one meter produced a file, even a partial one.
    return saved + result.count(FleetResult::saved_partly) > 0;
}

void BackupWindow::show_fleet(const FleetReport& result) {
    shown_.clear();
    table->clearContents();
    // The same five columns are reused with fleet headings. The page and label columns carry the
    // address and the identification.
    table->setHorizontalHeaderLabels({ui_text("Записать"), ui_text("Адрес"), ui_text("Прибор"),
                                      ui_text("Файл"), ui_text("Результат")});
    table->setColumnHidden(tick_column, true);
    table->setRowCount(static_cast<int>(result.meters.size()));
    for (int row = 0; row < table->rowCount(); ++row) {
        const FleetSaved& m = result.meters[std::size_t(row)];
        table->setItem(row, tick_column, new QTableWidgetItem);
        table->setItem(row, page_column, new QTableWidgetItem(QString::number(m.meter.address)));
        table->setItem(row, label_column, new QTableWidgetItem(m.meter.identification));
        table->setItem(row, left_column, new QTableWidgetItem(m.file));
        table->setItem(row, right_column, new QTableWidgetItem(fleet_result_text(m)));
    }
    table->resizeColumnsToContents();
    restore_button->setEnabled(false);
}
