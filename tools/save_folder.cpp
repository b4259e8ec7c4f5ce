/*
 * Remembers the folder the user last saved into, under one key in the monitor settings, and offers
 * it to save dialogs. A kept folder that is empty or no longer a directory falls back to
 * Documents/КАЛМИР, and offered_path creates the folder before returning a path inside it.
 */
#include "save_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "tools/monitor_settings.h"

namespace {
const QString folder_key = QStringLiteral("saving/folder");
}  // namespace

QString offered_folder() {
    const QString kept = monitor_settings()->value(folder_key).toString();
    if (!kept.isEmpty() && QFileInfo(kept).isDir()) return kept;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("КАЛМИР"));
}

QString offered_path(const QString& name) {
    const QString folder = offered_folder();
    QDir().mkpath(folder);  // a dialog offered a missing folder opens the working one
    return QDir(folder).filePath(name);
}

void remember_folder_of(const QString& path) {
    monitor_settings()->setValue(folder_key, QFileInfo(path).absolutePath());
}
