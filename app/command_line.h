// What the monitor answers on its command line before any window: --help, --version,
// a refused argument, and a start without a display.
#pragma once

#include <optional>

// The exit status when the command line is answered without starting the window
// (help, version, an unknown argument, no display to show it on); nothing otherwise.
// Writes its answer to standard output or, for a refusal, standard error.
std::optional<int> answer_command_line(int argc, char** argv);

// True when Qt's window system can start: the platform asked for (-platform,
// QT_QPA_PLATFORM, or the default X11/Wayland) has its display. False with a one-line
// reason on stderr, where Qt would abort.
bool display_present(int argc, char** argv);
