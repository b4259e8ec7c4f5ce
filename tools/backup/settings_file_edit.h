// A settings file (the backup format, tools/backup_file.h) opened in the pages for
// editing before a visit: while it is open the register access functions serve its values
// (link/file_image.h), and a save writes them back as the backup of a meter that took the
// same writes would hold them.
#pragma once

#include <QString>

// Opens `path` for editing: false, and nothing opened, with a one-line reason in `error`
// when the file cannot be read or is no whole backup.
bool open_settings_file(const QString& path, QString& error);
// Writes the values to the file they came from, through a temporary name (the old file
// stays whole until the new one is complete): the file's identification, the settings in
// the table's order and form, those the file did not hold marked as not read. False with
// the reason in `error`.
bool save_settings_file(QString& error);
// The accesses go to the meter again; unsaved changes are dropped.
void close_settings_file();
// The path of the file open for editing; empty when none is.
QString edited_file_path();
