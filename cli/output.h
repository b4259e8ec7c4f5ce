// What a command tells: a table of rows and a summary line, printed as aligned text
// for people, or as JSON or CSV for scripts. Every form carries the same words.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "cli/options.h"

namespace cli {

struct Column {
    QString key;     // JSON and CSV
    QString header;  // text
};

struct Report {
    QString command;
    std::vector<Column> columns;
    std::vector<QStringList> rows;
    QString summary;
    QJsonObject extra;  // JSON only: what a script may want besides the rows
    int exit_code = all_done;
};

// Prints the report on stdout (the CSV form's summary on stderr).
void print(const Report& report, Form form);
// A reason the command did not run (bad use, no link), on stderr; as JSON on stdout.
void print_failure(const QString& command, const QString& reason, int exit_code, Form form);

QString aligned_text(const Report& report);
QByteArray json_text(const Report& report);
QByteArray csv_text(const Report& report);

}  // namespace cli
