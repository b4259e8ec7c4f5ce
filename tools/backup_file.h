// A settings backup: what was read from a meter, setting by setting, and its file
// form (JSON). A file is taken whole or refused whole, so that a damaged file can
// never have part of it written to a meter.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "link/register_names.h"  // shown_value, with the settings table

struct SavedSetting {
    int reference = 0;
    QString label;
    bool ok = false;              // false: the read failed, no words
    std::vector<uint16_t> words;  // as the registers hold them, lower address first
    QString value;                // as the page shows it
};

struct Backup {
    QString identification;
    std::optional<long long> serial_number;  // none when its read failed
    QString date;                            // ISO 8601, UTC
    QString program_version;
    std::vector<SavedSetting> settings;

    const SavedSetting* find(int reference) const;
};

QByteArray backup_to_json(const Backup& backup);
// The backup in `json`, or none with a one-line reason in `error` when the file is not
// a whole, consistent backup: broken or cut-off JSON, a missing or mistyped field, an
// unknown or repeated setting, register words that do not fit the setting, or a shown
// value that does not match its words.
std::optional<Backup> backup_from_json(const QByteArray& json, QString& error);
