// The folder the save dialogs of the report and the logs offer: the one the user last
// saved into, else ~/Documents/КАЛМИР, never the working folder (a build folder).
#pragma once

#include <QString>

QString offered_folder();
// `name` inside the offered folder (made when missing), for a save dialog to start from.
QString offered_path(const QString& name);
// Remembers the folder of a file the user chose to save into.
void remember_folder_of(const QString& path);
