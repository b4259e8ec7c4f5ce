// A settings file edited in the pages before a visit: opened from the strip's menu, the
// link closed, every access served from the file (link/file_image.h), saved or dropped
// at its close. The pages start afresh at the open and at the close, so that no value of
// a meter is shown as the file's, nor the file's as a meter's.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <memory>

#include "app/main_window.h"
#include "app/meter_selector.h"
#include "link/file_image.h"
#include "link/sequence.h"
#include "link/ui_text.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_window.h"
#include "tools/backup/settings_file_edit.h"
#include "tools/chart/chart_window.h"
#include "tools/report/report_window.h"
#include "tools/scan/scan_window.h"

namespace {
QString files_filter() { return ui_text("Настройки прибора (*.json);;Все файлы (*)"); }

// The tools that talk to a meter (the search, the flow chart, the backup, the report) have
// none while a file is edited: their windows close and the strip does not open them.
void meter_tools_usable(MainWindow* window, bool usable) {
    for (const char* name : {"open_scan", "open_chart", "open_backup"})
        if (auto* button = window->findChild<QPushButton*>(QString::fromUtf8(name)))
            button->setEnabled(usable);
    window->report_action->setEnabled(usable);
    if (usable) return;
    for (QWidget* tool :
         {static_cast<QWidget*>(window->scan_window), static_cast<QWidget*>(window->chart_window),
          static_cast<QWidget*>(window->backup_window),
          static_cast<QWidget*>(window->report_window)})
        if (tool) tool->close();
}

}  // namespace

QWidget* MainWindow::create_file_bar() {
    file_bar = new QWidget(this);
    file_bar->setObjectName(QStringLiteral("file_bar"));
    auto* row = new QHBoxLayout(file_bar);
    row->setContentsMargins(0, 0, 0, 0);
    file_state = new QLabel(file_bar);
    file_state->setObjectName(QStringLiteral("file_state"));
    row->addWidget(file_state);
    // neither touches the link: they need not wait behind the link's commands
    auto* save = new QPushButton(ui_text("Сохранить"), file_bar);
    save->setObjectName(QStringLiteral("save_edited_file"));
    connect(save, &QPushButton::clicked, this, [this] { save_edited_file(); });
    row->addWidget(save);
    auto* close = new QPushButton(ui_text("Закрыть файл"), file_bar);
    close->setObjectName(QStringLiteral("close_edited_file"));
    connect(close, &QPushButton::clicked, this, [this] { close_edited_file(); });
    row->addWidget(close);
    file_bar->hide();
    QPointer<MainWindow> window(this);
    file_image::watch_changes([window] {
        if (window && QThread::currentThread() == window->thread())
            window->show_file_state();
        else
            on_ui_thread(window, [window] {
                if (window) window->show_file_state();
            });
    });
    return file_bar;
}

void MainWindow::add_file_menu(QMenu* menu) {
    open_file_action = new QAction(ui_text("Открыть файл для правки"), this);
    open_file_action->setObjectName(QStringLiteral("open_file_for_editing"));
    open_file_action->setToolTip(
        ui_text("Файл настроек прибора показывается на вкладках, как прочитанный с "
                "прибора; «Запись» меняет значение в файле. Связь закрывается."));
    connect(open_file_action, &QAction::triggered, this, [this] { open_file_for_editing(); });
    menu->addSeparator();
    menu->addAction(open_file_action);
}

void MainWindow::open_file_for_editing() {
    const QString path = QFileDialog::getOpenFileName(this, ui_text("Открыть файл для правки"),
                                                      QString(), files_filter());
    if (!path.isEmpty()) edit_file(path);
}

bool MainWindow::edit_file(const QString& path) {
    if (!close_edited_file()) return false;
    auto opened = std::make_shared<bool>(false);
    // after what was pressed for the meter before it, which still goes to the meter
    run_command(
        ui_text("Открыть файл для правки"), this,
        [this, path, opened] {
            stop_workers();
            if (link_open()) close_connection();
            QString error;
            if (!open_settings_file(path, error)) {
                QMessageBox::warning(this, ui_text("Файл не открыт"),
                                     ui_text("Файл %1 не открыт для правки: %2")
                                         .arg(QDir::toNativeSeparators(path), error));
                return;
            }
            *opened = true;
            rebuild_pages();
            command_status->clear();
            channel_state->setText(ui_text("Правка файла"));
            device_name->setText(ui_text("Файл %1, связи нет").arg(QFileInfo(path).fileName()));
            device_name->setToolTip(QDir::toNativeSeparators(path));
            // the name whole where the strip has room for it
            device_name->setMinimumWidth(std::max(
                150, device_name->fontMetrics().horizontalAdvance(device_name->text()) + 12));
            meter_selector->hide();
            meter_tools_usable(this, false);
            file_bar->show();
            show_file_state();
        },
        nullptr, true);
    return *opened;
}

void MainWindow::show_file_state() {
    const QString text = file_image::changed() ? ui_text("изменён") : QString();
    file_state->setText(text);
    file_state->setAccessibleName(text);
}

bool MainWindow::save_edited_file() {
    if (!file_image::is_open()) return false;
    QString error;
    if (!save_settings_file(error)) {
        QMessageBox::warning(this, ui_text("Файл не сохранён"),
                             ui_text("Файл %1 не сохранён: %2")
                                 .arg(QDir::toNativeSeparators(edited_file_path()), error));
        show_file_state();
        return false;
    }
    file_state->setText(ui_text("сохранён"));
    file_state->setAccessibleName(file_state->text());
    return true;
}

bool MainWindow::close_edited_file() {
    if (!file_image::is_open()) return true;
    if (file_image::changed()) {
        QMessageBox ask(QMessageBox::Question, ui_text("Подтверждение"),
                        ui_text("Файл %1 изменён. Сохранить изменения?").arg(file_image::name()),
                        QMessageBox::NoButton, this);
        auto* save = ask.addButton(ui_text("Сохранить"), QMessageBox::AcceptRole);
        auto* drop = ask.addButton(ui_text("Не сохранять"), QMessageBox::DestructiveRole);
        ask.addButton(ui_text("Отмена"), QMessageBox::RejectRole);
        ask.exec();
        if (ask.clickedButton() == save) {
            if (!save_edited_file()) return false;
        } else if (ask.clickedButton() != drop) {
            return false;
        }
    }
    close_settings_file();
    rebuild_pages();
    command_status->clear();
    channel_state->setText(ui_text("Канал закрыт"));
    device_name->clear();
    device_name->setToolTip(QString());
    device_name->setMinimumWidth(150);
    file_bar->hide();
    meter_selector->show();
    meter_tools_usable(this, true);
    return true;
}
