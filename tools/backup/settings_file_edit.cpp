/*
 * Keeps one settings file open for editing at a time. Opening parses it as a backup and hands each
 * read word to file_image, keyed by register address, so register access serves the file's values.
 * Saving collects those values again through read_meter, as a meter's backup is collected, and
 * replaces the file through QSaveFile. Closing drops both the image and the remembered path, so
 * save fails until the next successful open.
 */
#include "settings_file_edit.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <map>

#include "link/file_image.h"
#include "link/ui_text.h"
#include "tools/backup/backup_file.h"
#include "tools/backup/backup_meter.h"

namespace {

struct Edited {
    QString path;
    Backup opened;  // as read from the file: its identification and serial number
};

Edited& edited() {
    static Edited e;
    return e;
}

}  // namespace

bool open_settings_file(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = ui_text("файл не открывается: %1").arg(file.errorString());
        return false;
    }
    auto backup = backup_from_json(file.readAll(), error);
    if (!backup) return false;
    // A setting's words go to consecutive addresses from its reference: two words at 400100 fill
    // 400100 and 400101. Settings marked as not read add nothing, so the image simply lacks them.
    std::map<int, uint16_t> words;
    for (const SavedSetting& s : backup->settings)
        if (s.ok)
            for (std::size_t k = 0; k < s.words.size(); ++k)
                words[s.reference + static_cast<int>(k)] = s.words[k];
    edited() = {path, *backup};
    file_image::open(QFileInfo(path).fileName(), std::move(words));
    return true;
}

bool save_settings_file(QString& error) {
    const Edited& e = edited();
    if (!file_image::is_open() || e.path.isEmpty()) {
        error = ui_text("файл для правки не открыт");
        return false;
    }
    // read as a meter's backup is read, through the access functions the file now serves
    auto backup = read_meter(e.opened.identification, [](int, int) { return true; });
    if (!backup) {
        error = ui_text("настройки не собраны");
        return false;
    }
    // A serial number the image did not yield is taken from the file as opened, so a save does not
    // lose it.
    if (!backup->serial_number) backup->serial_number = e.opened.serial_number;
    QSaveFile file(e.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(backup_to_json(*backup)) < 0 ||
        !file.commit()) {
        error = file.errorString();
        return false;
    }
    file_image::mark_saved();
    return true;
}

void close_settings_file() {
    file_image::close();
    edited() = {};
}

QString edited_file_path() { return file_image::is_open() ? edited().path : QString(); }
