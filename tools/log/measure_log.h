// The long-run measurement log: every polling cycle of the measurement tab as one CSV
// row (time, the texts the tab showed, the two state words, a mark for a failed
// cycle), flushed after each row, a new file each day or when a file reaches its
// size limit. And reading such files back as flow points for the chart.
#pragma once

#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "meter/measure_cycle.h"
#include "tools/chart/flow_point.h"

class MeasureLog {
public:
    static constexpr qint64 default_size_limit = 50LL * 1024 * 1024;

    // Rows go to files in `folder`; `labels` name the cycle's values (measure::cycle_labels).
    // A meter `address` above 0 goes into the file names, so that meters of one line
    // logged into one folder never share a file.
    MeasureLog(const QString& folder, const QStringList& labels, int address = 0);

    // A file that would grow past `bytes` with the next row is closed and a new one begun.
    void set_size_limit(qint64 bytes) { size_limit_ = bytes; }
    // The meter's address for the names of the files opened from now on.
    void set_address(int address) { address_ = address; }
    // And its serial number: meters swapped at one address never share a file.
    void set_serial(std::optional<long long> serial) { serial_ = serial; }

    // Appends the cycle's row and hands it to the system at once, so a killed program
    // or a pulled cable loses at most the row being written. False, with error(), when
    // the file could not be opened or written.
    bool write(const measure::Cycle& cycle);

    QString current_path() const { return file_.fileName(); }
    // The file the last write found gone from its folder (deleted or moved while open)
    // and began anew in its place; empty when the last write found its file there.
    QString vanished_path() const { return vanished_; }
    QString error() const { return error_; }
    int rows_written() const { return rows_; }

private:
    bool open_for(const QDate& day, qint64 next_row);
    bool file_still_there() const;

    QString folder_;
    int address_ = 0;
    std::optional<long long> serial_;
    QStringList labels_;
    QByteArray header_;
    qint64 size_limit_ = default_size_limit;
    QFile file_;
    QDate day_;
    qint64 size_ = 0;
    int rows_ = 0;
    QString error_;
    QString vanished_;
};

// The file name a day's log begins with: "izmereniya-2024-05-31.csv", then "-2", "-3"
// for the files after a size limit; with the meter's address above 0,
// "izmereniya-adr7-2024-05-31.csv", and with its serial number too,
// "izmereniya-zn2305017-adr7-2024-05-31.csv".
QString measure_log_name(const QDate& day, int part, int address = 0,
                         std::optional<long long> serial = std::nullopt);

// The header line's text and one row's (no line end): `value_count` value fields, the
// ones a cycle lacks (all of a failed cycle's) left empty.
QByteArray measure_log_header(const QStringList& labels);
QByteArray measure_log_row(const measure::Cycle& cycle, int value_count);

// The text marking a failed cycle in the last column.
inline const QString failed_cycle_mark = QStringLiteral("сбой");

// The flow points (Q and the user's mean flow, l/min) of measurement log files, in
// time order; failed cycles give none. False with a one-line `error` when a file
// cannot be read or is no measurement log.
bool read_flow_history(const QStringList& paths, std::vector<FlowPoint>& points, QString& error);
