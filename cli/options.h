// The command line of kalmir-cli: the link as the connection tab sets it, the command
// and its own options, and the output form.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "state/config.h"

namespace cli {

// Exit codes scripts rely on.
enum Exit {
    all_done = 0,
    not_all_done = 1,  // some settings (or cycles, meters) not read or written
    no_link = 2,       // the port, the gateway or the meter did not answer
    bad_use = 3,       // a wrong option, or a file that is no backup
    refused = 4,       // another meter's file without --force-other-meter
};

enum class Form { text, json, csv };

struct Options {
    // the link
    config::Line line = config::Line::serial;
    QString port = QStringLiteral("/dev/ttyUSB0");
    QString host;  // gateway or serial server
    int tcp_port = 502;
    int rate = 19200;
    int address = 1;
    double wait_s = 2.0;
    double byte_wait_s = 0.02;
    int tries = 2;
    bool blocks = false;
    // the command
    QString command;
    QStringList arguments;  // its positional arguments
    Form form = Form::text;
    bool yes = false;
    bool force_other_meter = false;
    QStringList only;  // restore: references
    int cycles = 1;
    QString engineer;
    int from = 1, to = 247;
    QStringList rates;  // scan
    bool wait_given = false;
    qint64 for_ms = 0;     // log
    QList<int> addresses;  // fleet-save
};

// The options, or none with a one-line reason in `error`. `help` set when --help was asked.
std::optional<Options> parse_options(const QStringList& args, QString& error, bool& help);

// A duration: "90", "90s", "15m", "8h", "1d"; none when it is not one.
std::optional<qint64> duration_ms(const QString& text);

QString usage_text();

}  // namespace cli
