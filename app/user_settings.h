// The user's own choices, kept between runs in the user's settings (QSettings under
// the names below, not the working folder).
#pragma once

#include <QString>

inline const QString settings_organisation = QStringLiteral("kalmir");
inline const QString settings_application = QStringLiteral("kalmir-monitor");

// Takes the kept choices into the application state ("Групповое чтение": off when
// never chosen; the serial server last connected to: none, port 4001).
void load_user_settings();
// Keeps the serial server (RTU over TCP) of the application state for the next start.
void save_converter();
// Keeps "Групповое чтение" on or off.
void save_block_reads(bool on);
