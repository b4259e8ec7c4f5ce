// "Ещё" → "О программе": what a service call asks for first (versions, where things
// are kept).
#pragma once

#include <QString>

class QWidget;

// The lines the box shows: the program's version, its link library and the libmodbus
// it uses, Qt's version, the settings file and the folders saves and recordings go to.
QString about_text();
// Shows them in a box of its own over `parent` (Escape or "OK" closes it).
void show_about(QWidget* parent);
