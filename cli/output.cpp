/*
 * Renders a Report in one of three forms and writes it to stdout. aligned_text pads each column to
 * its widest cell, json_text lays each row out as an object keyed by column key on top of
 * report.extra, and csv_text quotes cells only where needed. print chooses the renderer by Form
 * and flushes. print_failure reuses print for JSON so that scripts get the same top-level shape on
 * failure.
 */
#include "output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

namespace cli {

QString aligned_text(const Report& report) {
    QString out;
    // The table appears only when there are both columns and rows; a report with no rows prints
    // just its summary, with no header line.
    if (!report.columns.empty() && !report.rows.empty()) {
        std::vector<qsizetype> width(report.columns.size());
        // Each width starts at the header length and grows to the longest cell; cells beyond the
        // number of columns are ignored.
        for (std::size_t c = 0; c < width.size(); ++c) width[c] = report.columns[c].header.size();
        for (const QStringList& row : report.rows)
            for (std::size_t c = 0; c < width.size() && c < std::size_t(row.size()); ++c)
                width[c] = std::max(width[c], row[qsizetype(c)].size());
        auto line = [&](const QStringList& cells) {
            QString text;
            for (std::size_t c = 0; c < width.size(); ++c) {
                const QString cell =
                    c < std::size_t(cells.size()) ? cells[qsizetype(c)] : QString();
                // the last column is not padded: no trailing blanks
                text += c + 1 == width.size() ? cell : cell.leftJustified(width[c] + 2);
            }
            out += text + QLatin1Char('\n');
        };
        QStringList headers;
        for (const Column& c : report.columns) headers << c.header;
        line(headers);
        for (const QStringList& row : report.rows) line(row);
    }
    if (!report.summary.isEmpty()) out += report.summary + QLatin1Char('\n');
    return out;
}

QByteArray json_text(const Report& report) {
    // The fixed keys are written after extra, so command, exit_code, summary and rows override any
    // keys of the same name in it.
    QJsonObject top = report.extra;
    top[QStringLiteral("command")] = report.command;
    top[QStringLiteral("exit_code")] = report.exit_code;
    top[QStringLiteral("summary")] = report.summary;
    QJsonArray rows;
    for (const QStringList& row : report.rows) {
        QJsonObject o;
        for (std::size_t c = 0; c < report.columns.size(); ++c)
            o[report.columns[c].key] = c < std::size_t(row.size()) ? row[qsizetype(c)] : QString();
        rows.append(o);
    }
    top[QStringLiteral("rows")] = rows;
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

namespace {

// A cell is quoted only when it holds a comma, a quote or a newline, with inner quotes doubled:
// a"b becomes "a""b".
QString csv_cell(const QString& cell) {
    if (!cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('"')) &&
        !cell.contains(QLatin1Char('\n')))
        return cell;
    QString quoted = cell;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

// The header row uses the column keys; data rows are written cell for cell, neither padded nor cut
// to the column count as the JSON form does.
QByteArray csv_text(const Report& report) {
    QString out;
    QStringList keys;
    for (const Column& c : report.columns) keys << csv_cell(c.key);
    out += keys.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const QStringList& row : report.rows) {
        QStringList cells;
        for (const QString& cell : row) cells << csv_cell(cell);
        out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out.toUtf8();
}

void print(const Report& report, Form form) {
    QByteArray out;
    switch (form) {
        case Form::text:
            out = aligned_text(report).toUtf8();
            break;
        case Form::json:
            out = json_text(report);
            break;
        case Form::csv:
            out = csv_text(report);
            // The summary goes to stderr so that stdout holds nothing but the CSV.
            if (!report.summary.isEmpty())
                std::fprintf(stderr, "%s\n", report.summary.toUtf8().constData());
            break;
    }
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    std::fflush(stdout);
}

// For text and CSV only the reason is printed, on stderr, and exit_code is not shown; for JSON the
// result is a report with an empty rows array.
void print_failure(const QString& command, const QString& reason, int exit_code, Form form) {
    if (form == Form::json) {
        Report r;
        r.command = command;
        r.summary = reason;
        r.exit_code = exit_code;
        print(r, form);
        return;
    }
    std::fprintf(stderr, "kalmir-cli: %s\n", reason.toUtf8().constData());
}

}  // namespace cli
