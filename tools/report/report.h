// The meter's report ("Отчёт"): one A4 PDF in Russian of what a service visit leaves
// behind: who and when, the meter's identity, one snapshot of the measurements, every
// setting by page, the calibration, and what this session wrote. Made by Qt's own PDF
// writer from an HTML text; nothing here talks to the meter.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "link/change_log.h"
#include "meter/measure_cycle.h"
#include "meter/state_texts.h"
#include "tools/backup/backup_file.h"

struct ReportInput {
    // header
    QString identification;
    QString address;  // the meter's network address, as text
    QString link;     // how it was reached: "/dev/ttyUSB0, 19200 бод", or the gateway
    QString made_at;  // date and time the report was made, local
    QString engineer;
    QString note;
    QString source;  // where the values come from: the meter, or a settings file
    // one measurement cycle (its fields' labels and the cycle), none without a meter
    QStringList measurement_labels;
    std::optional<measure::Cycle> measurement;
    QString no_measurement;  // why there is none
    // every setting, as read once from the meter or kept in the file
    Backup settings;
    QString reading_cut;  // why the reading ended before the last setting; empty: it did not
    std::vector<change_log::Entry> changes;
};

// The text a setting shows in the report: its value in the page's units, "нет ответа"
// for a read that failed, "нет в файле" for a file that lacks it.
QString report_value(const Backup& settings, const Setting& setting);
// Why a report's reading ended early.
inline const QString link_lost_text = QStringLiteral("связь потеряна");
inline const QString not_answering_text = QStringLiteral("прибор не отвечает");
inline const QString stopped_answering_text = QStringLiteral("прибор перестал отвечать");

// How many settings of the table hold a value (read, or kept in the file as read).
int settings_read(const Backup& settings);

QString report_html(const ReportInput& input);
// How the meter is reached: a serial port and its bit rate, or, when the link has no bit
// rate of its own, a Modbus TCP gateway or a serial server carrying RTU ("host:port").
QString link_description(const QString& port, int rate, bool rtu_over_tcp = false);
// Writes the report as an A4 PDF; false with a one-line `error`.
bool write_report_pdf(const ReportInput& input, const QString& path, QString& error);
