// Start-up of the program and of every test and benchmark that stands on it.
#pragma once

#include <string>

// Loads the link library into config::c_program (once per process), from
// ./c_files/main.so or else beside the executable (link/library_path.h), sets every
// other item of the application state to its initial value and puts Qt's own dialog
// texts in Russian (now, or when the application object is made). On failure returns
// false with a one-line reason in `error`.
bool start_monitor(std::string& error);

// The path the link library was loaded from; empty before.
const std::string& link_library_loaded();

// Qt's own dialog texts in Russian (what start_monitor arranges), or back in Qt's English.
void install_qt_translation();
void remove_qt_translation();
