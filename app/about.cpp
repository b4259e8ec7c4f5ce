/*
 * Builds the text of the "О программе" box and shows it. about_text gathers the program's version,
 * the loaded link library's path, the version of the libmodbus already in the process, Qt's
 * version, the settings file, the report folder and the recordings folder, with every path in the
 * platform's separators. show_about puts that text in a message box that does not block the
 * caller.
 */
#include "about.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include "app/startup.h"
#include "app/user_settings.h"
#include "link/ui_text.h"
#include "tools/monitor_settings.h"
#include "tools/save_folder.h"

namespace {

// The libmodbus the link library brought in; the monitor itself does not link it.
QString libmodbus_version() {
    // RTLD_NOLOAD only finds a libmodbus.so.5 that is already loaded and never loads one. The
    // reference this dlopen adds is given back by the dlclose below.
    void* handle = dlopen("libmodbus.so.5", RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return ui_text("не загружена");
    auto part = [handle](const char* name) {
        // Each part is read as an exported unsigned variable. A missing symbol shows as "?", so
        // the result can read "3.1.?".
        const auto* value = static_cast<const unsigned*>(dlsym(handle, name));
        return value ? QString::number(*value) : QStringLiteral("?");
    };
    QString version = part("libmodbus_version_major") + '.' + part("libmodbus_version_minor") +
                      '.' + part("libmodbus_version_micro");
    dlclose(handle);
    return version;
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

QString about_text() {
    const QString library = QString::fromStdString(link_library_loaded());
    // With no folder kept, the translated "не выбрана" is shown where the path would be.
    const QString recordings =
        monitor_settings()
            ->value(QStringLiteral("measure_log/folder"), ui_text("не выбрана"))
            .toString();
    return ui_text(
               "Монитор для расходомера КАЛМИР КСИ\n"
               "Версия %1\n\n"
               "Библиотека связи: %2\n"
               "libmodbus %3, Qt %4\n\n"
               "Настройки программы: %5\n"
               "Отчёты и журналы сохраняются в: %6\n"
               "Записи измерений: %7")
        .arg(QStringLiteral(KALMIR_VERSION),
             library.isEmpty() ? ui_text("не загружена")
                               : native(QFileInfo(library).absoluteFilePath()),
             libmodbus_version(), QString::fromLatin1(qVersion()),
             native(QSettings(settings_organisation, settings_application).fileName()),
             native(offered_folder()), native(recordings));
}

void show_about(QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::Information, ui_text("О программе"), about_text(),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("about"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);  // paths copied into a ticket
    // open() shows the box window-modal without waiting, so show_about returns at once.
    // WA_DeleteOnClose frees the box when it closes.
    box->open();
}
