/*
 * Shows change_log::entries in an eight-column table and saves them as CSV. refresh rebuilds every
 * row from a fresh copy of the entries. It runs once in the constructor and again, queued, on each
 * changed signal of the change_log notifier. savecsv asks for a path starting from offered_path,
 * remembers the chosen folder, and calls save_csv, which builds the CSV from the entries current
 * at that moment.
 */
#include "change_log_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

#include "link/ui_text.h"
#include "meter/change_log_texts.h"
#include "tabs/widgets.h"
#include "tools/save_folder.h"

ChangeLogWindow::ChangeLogWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(ui_text("Журнал изменений"));
    close_on_escape(this);
    setObjectName(QStringLiteral("change_log"));
    resize(1100, 500);

    // the meter last: with several meters on the line an entry says whose setting it was
    table = new QTableWidget(0, 8, this);
    table->setObjectName(QStringLiteral("changes"));
    table->setAccessibleName(ui_text("Записи в прибор за сеанс"));
    table->setHorizontalHeaderLabels({ui_text("Время"), ui_text("Откуда"), ui_text("Страница"),
                                      ui_text("Настройка"), ui_text("Было"), ui_text("Записано"),
                                      ui_text("Итог"), ui_text("Прибор")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(make_button(ui_text("Сохранить в CSV…"), QStringLiteral("savecsv"), this,
                                   [this] { savecsv(); }));
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(table, 1);
    layout->addWidget(status);

    connect(&change_log::notifier(), &change_log::Notifier::changed, this,
            &ChangeLogWindow::refresh, Qt::QueuedConnection);
    refresh();
}

void ChangeLogWindow::refresh() {
    const auto entries = change_log::entries();
    // Every cell is replaced on each refresh, so rows always match the entries' count and order.
    table->setRowCount(static_cast<int>(entries.size()));
    for (int row = 0; row < table->rowCount(); ++row) {
        const ChangeTexts t = change_texts(entries[row]);
        const QString cells[] = {t.time,   t.origin,  t.page,    t.label,
                                 t.before, t.written, t.outcome, t.meter};
        const auto outcome = entries[row].outcome;
        // Any outcome other than written or read_back_equal marks the entry as failed, and its
        // whole row is painted red.
        const bool bad = outcome != change_log::Outcome::written &&
                         outcome != change_log::Outcome::read_back_equal;
        for (int column = 0; column < table->columnCount(); ++column) {
            auto* item = new QTableWidgetItem(ui_text(cells[column]));
            if (bad) item->setForeground(Qt::red);
            table->setItem(row, column, item);
        }
    }
    // Columns are sized after filling, so their width follows the longest text currently shown.
    table->resizeColumnsToContents();
    const QString text = entries.empty()
                             ? ui_text("В этом сеансе в прибор ничего не записано")
                             : ui_text("Записей в прибор за сеанс: %1").arg(entries.size());
    status->setText(text);
    status->setAccessibleDescription(text);
}

void ChangeLogWindow::savecsv() {
    const QString path = QFileDialog::getSaveFileName(
        this, ui_text("Сохранить журнал изменений"), offered_path(QStringLiteral("izmeneniya.csv")),
        QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    // The folder is remembered before writing, so it is kept even if the save fails.
    remember_folder_of(path);
    save_csv(path);
}

bool ChangeLogWindow::save_csv(const QString& path) {
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed write
    // therefore leaves any existing file as it was. Success leaves the status text unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(change_log_csv(change_log::entries()).toUtf8()) < 0 || !file.commit()) {
        const QString text = ui_text("Файл %1 не записан: %2").arg(path, file.errorString());
        status->setText(text);
        status->setAccessibleDescription(text);
        return false;
    }
    return true;
}
