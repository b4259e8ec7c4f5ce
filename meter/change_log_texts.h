// The change log's entries as the user reads them: the page and label a setting is
// shown under, values in the page's units (as the settings backup shows them), the
// outcome in words, and the CSV file form.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "link/change_log.h"

// The page and the label a command register's button or field carries there; empty
// page for a register that is no command.
struct CommandLabel {
    QString page;
    QString label;
};
CommandLabel command_label(int reference, const std::vector<uint16_t>& written);

struct ChangeTexts {
    QString time;  // local, "yyyy-MM-dd HH:mm:ss"
    QString origin;
    QString page;
    QString label;
    QString before;  // "не прочитано" when not known
    QString written;
    QString outcome;
    QString meter;  // which meter of the line: "port #address"
};
ChangeTexts change_texts(const change_log::Entry& entry);

// The text of register words of `reference` as its page shows them.
QString register_value_text(int reference, const std::vector<uint16_t>& words);

inline const QString not_read_text = QStringLiteral("не прочитано");

// ';'-separated, a header line first, every line ended by '\n'; UTF-8.
QString change_log_csv(const std::vector<change_log::Entry>& entries);
