/*
 * Turns the command-line words into an Options value in one left-to-right pass, then checks the
 * combination once every word has been read. An option that takes a value consumes the next word
 * through the local helpers, which range-check it and set the one-line error when it fails. The
 * first word not starting with "--" must be a known command, and any later such word is one of its
 * positional arguments. duration_ms turns a number with an optional s/m/h/d unit into milliseconds
 * for --for, and usage_text is the help printed for --help.
 */
#include "options.h"

#include <QRegularExpression>

namespace cli {

namespace {

// The first positional word must be one of these; any other first word is rejected as an unknown
// command.
const QStringList commands = {"identify", "read",   "measure", "save", "compare",
                              "restore",  "report", "scan",    "log",  "fleet-save"};

// "host[:port]"; false when the port is not a TCP port.
bool split_host(const QString& text, QString& host, int& port, int default_port) {
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    host = colon < 0 ? text : text.left(colon);
    port = default_port;
    if (colon >= 0) {
        bool ok = false;
        // An empty or non-numeric port, as in "host:" or "host:abc", fails toInt and so returns
        // false.
        port = text.mid(colon + 1).toInt(&ok);
        if (!ok || port < 1 || port > 65535) return false;
    }
    // An empty host, as in ":502", is refused even when the port is good.
    return !host.isEmpty();
}

}  // namespace

std::optional<qint64> duration_ms(const QString& text) {
    // A plain or decimal number followed by at most one lowercase unit letter, after trimming; a
    // sign, an inner space or an uppercase unit ("-5", "1.5 h", "8H") does not match.
    static const QRegularExpression form(QStringLiteral("^(\\d+(?:\\.\\d+)?)([smhd]?)$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const double n = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    // No unit and "s" both scale by 1; e.g. "1.5h" gives 1.5 × 3600 × 1000 = 5 400 000 ms.
    const double scale = unit == "m" ? 60 : unit == "h" ? 3600 : unit == "d" ? 86400 : 1;
    // The cast drops fractions of a millisecond, so "0.0001" yields 0, which --for then rejects
    // through its *ms <= 0 check.
    return static_cast<qint64>(n * scale * 1000);
}

// help is reset on every call, and error is written only on a failure; a failure returns at the
// first bad word.
std::optional<Options> parse_options(const QStringList& args, QString& error, bool& help) {
    Options o;
    help = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        // Advances i past the consumed word, so the loop's own ++i moves on to the word after the
        // value; when the option is the last word it fails with an error naming the option.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("%1: нет значения").arg(a);
                return std::nullopt;
            }
            return args[++i];
        };
        // Both bounds are inclusive, e.g. whole(0, 255) takes "0" and "255" but not "256" or "7x".
        auto whole = [&](int low, int high) -> std::optional<int> {
            auto v = value();
            if (!v) return std::nullopt;
            bool ok = false;
            const int n = v->toInt(&ok);
            if (!ok || n < low || n > high) {
                error = QStringLiteral("%1: неверное значение %2").arg(a, *v);
                return std::nullopt;
            }
            return n;
        };
        auto seconds = [&]() -> std::optional<double> {
            auto v = value();
            if (!v) return std::nullopt;
            bool ok = false;
            const double s = v->toDouble(&ok);
            // An open interval: 0 and 10 themselves are refused, so "0.02" passes and "10" fails.
            if (!ok || s <= 0 || s >= 10) {
                error = QStringLiteral("%1: неверное значение %2 (от 0 до 10 с)").arg(a, *v);
                return std::nullopt;
            }
            return s;
        };
        // Returns at once without the final checks, so no command is needed and words after --help
        // are never looked at.
        if (a == "--help" || a == "-h") {
            help = true;
            return o;
        } else if (a == "--port") {
            auto v = value();
            if (!v) return std::nullopt;
            o.port = *v;
            // Each link option also sets the line, so the last of --port, --gateway and
            // --converter decides it; "--gateway h --port p" ends on serial.
            o.line = config::Line::serial;
        } else if (a == "--gateway" || a == "--converter") {
            auto v = value();
            if (!v) return std::nullopt;
            const bool gateway = a == "--gateway";
            // Without ":port" the gateway defaults to 502 and the converter to 4001.
            if (!split_host(*v, o.host, o.tcp_port, gateway ? 502 : 4001)) {
                error = QStringLiteral("%1: неверный адрес %2").arg(a, *v);
                return std::nullopt;
            }
            o.line = gateway ? config::Line::gateway : config::Line::rtu_over_tcp;
        } else if (a == "--rate") {
            auto v = whole(1, 10'000'000);
            if (!v) return std::nullopt;
            o.rate = *v;
        } else if (a == "--address") {
            auto v = whole(0, 255);
            if (!v) return std::nullopt;
            o.address = *v;
        } else if (a == "--wait") {
            auto v = seconds();
            if (!v) return std::nullopt;
            o.wait_s = *v;
            // Records that --wait was given explicitly, since a value equal to the 2.0 default
            // cannot show that on its own.
            o.wait_given = true;
        } else if (a == "--byte-wait") {
            auto v = seconds();
            if (!v) return std::nullopt;
            o.byte_wait_s = *v;
        } else if (a == "--tries") {
            auto v = whole(1, 1000);
            if (!v) return std::nullopt;
            o.tries = *v;
        } else if (a == "--blocks") {
            o.blocks = true;
        } else if (a == "--json") {
            o.form = Form::json;
        } else if (a == "--csv") {
            o.form = Form::csv;
        } else if (a == "--yes") {
            o.yes = true;
        } else if (a == "--force-other-meter") {
            o.force_other_meter = true;
        } else if (a == "--only") {
            auto v = value();
            if (!v) return std::nullopt;
            // Repeated --only options add up, whereas a repeated --rates replaces the earlier
            // list.
            o.only += v->split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (a == "--cycles") {
            auto v = whole(1, 1'000'000);
            if (!v) return std::nullopt;
            o.cycles = *v;
        } else if (a == "--engineer") {
            auto v = value();
            if (!v) return std::nullopt;
            o.engineer = *v;
        } else if (a == "--from") {
            auto v = whole(0, 255);
            if (!v) return std::nullopt;
            o.from = *v;
        } else if (a == "--to") {
            auto v = whole(0, 255);
            if (!v) return std::nullopt;
            o.to = *v;
        } else if (a == "--rates") {
            auto v = value();
            if (!v) return std::nullopt;
            o.rates = v->split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (a == "--for") {
            auto v = value();
            if (!v) return std::nullopt;
            auto ms = duration_ms(*v);
            if (!ms || *ms <= 0) {
                error = QStringLiteral("--for: неверная длительность %1").arg(*v);
                return std::nullopt;
            }
            o.for_ms = *ms;
        } else if (a == "--addresses") {
            auto v = value();
            if (!v) return std::nullopt;
            // Unlike --address, 0 is refused here; repeats append and duplicates are kept.
            for (const QString& part : v->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int n = part.toInt(&ok);
                if (!ok || n < 1 || n > 255) {
                    error = QStringLiteral("--addresses: неверный адрес %1").arg(part);
                    return std::nullopt;
                }
                o.addresses << n;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("неизвестный ключ %1").arg(a);
            return std::nullopt;
        } else if (o.command.isEmpty()) {
            if (!commands.contains(a)) {
                error = QStringLiteral("неизвестная команда %1").arg(a);
                return std::nullopt;
            }
            o.command = a;
        } else {
            o.arguments << a;
        }
    }
    if (o.command.isEmpty()) {
        error = QStringLiteral("не задана команда");
        return std::nullopt;
    }
    // Checked after all words, so the order of --from and --to does not matter; the defaults are 1
    // and 247.
    if (o.from > o.to) {
        error = QStringLiteral("--from больше --to");
        return std::nullopt;
    }
    const QStringList need_file = {"save", "compare", "restore", "report", "log", "fleet-save"};
    // Each of these commands takes exactly one file or folder argument.
    if (need_file.contains(o.command) && o.arguments.size() != 1) {
        error = QStringLiteral("%1: нужен один файл или папка").arg(o.command);
        return std::nullopt;
    }
    // Besides those, only "read" may take an argument (at most one); identify, measure and scan
    // take none. The error names the last extra word.
    if (o.arguments.size() > 1 ||
        (o.command != "read" && !need_file.contains(o.command) && !o.arguments.isEmpty())) {
        error = QStringLiteral("%1: лишний аргумент %2").arg(o.command, o.arguments.last());
        return std::nullopt;
    }
    // A for_ms of 0 can only mean --for was not given, because parsing rejects a zero duration.
    if (o.command == "log" && o.for_ms == 0) {
        error = QStringLiteral("log: нужен --for ДЛИТЕЛЬНОСТЬ");
        return std::nullopt;
    }
    if (o.command == "fleet-save" && o.addresses.isEmpty()) {
        error = QStringLiteral("fleet-save: нужен --addresses 1,7,12");
        return std::nullopt;
    }
    return o;
}

// The defaults shown in this text are the initial values in Options.
QString usage_text() {
    return QStringLiteral(
        "Использование: kalmir-cli [связь] КОМАНДА [аргументы] [--json | --csv]\n"
        "\n"
        "Связь (как на вкладке соединения):\n"
        "  --port ПОРТ          последовательный порт (по умолчанию /dev/ttyUSB0)\n"
        "  --rate БОД           скорость, бит/с (19200)\n"
        "  --gateway ХОСТ[:502] шлюз Modbus TCP\n"
        "  --converter ХОСТ[:4001] преобразователь RS-485/Ethernet (RTU поверх TCP)\n"
        "  --address N          сетевой адрес прибора (1)\n"
        "  --wait С             время ожидания ответа, с (2.0)\n"
        "  --byte-wait С        межбайтовый таймаут, с (0.02)\n"
        "  --tries N            количество повторов (2)\n"
        "  --blocks             групповое чтение\n"
        "\n"
        "Команды:\n"
        "  identify                          идентификация и серийный номер\n"
        "  read [СТРАНИЦА]                   настройки страницы (или все) в её единицах\n"
        "  measure [--cycles N]              циклы измерений\n"
        "  save ФАЙЛ                         сохранить настройки прибора в файл\n"
        "  compare ФАЙЛ                      сравнить файл с прибором\n"
        "  restore ФАЙЛ [--only РЕГ,...] --yes  записать настройки файла в прибор;\n"
        "                                    без --yes только список, ничего не записывается\n"
        "         [--force-other-meter]      файл другого прибора (другой серийный номер)\n"
        "  report ФАЙЛ.pdf [--engineer ИМЯ]  отчёт о приборе\n"
        "  scan [--from A --to B --rates 9600,19200]  поиск приборов на линии\n"
        "  log ПАПКА --for 8h                журнал измерений (s, m, h, d)\n"
        "  fleet-save ПАПКА --addresses 1,7,12  настройки нескольких приборов линии\n"
        "\n"
        "Вывод: выровненный текст; --json или --csv для сценариев.\n"
        "Ctrl-C останавливает после обмена на линии и выводит, что сделано.\n"
        "\n"
        "Коды завершения:\n"
        "  0  всё выполнено\n"
        "  1  часть настроек не прочитана или не записана (вывод называет какие)\n"
        "  2  нет связи: порт, шлюз или прибор не отвечает\n"
        "  3  неверный вызов или файл\n"
        "  4  отказано: файл другого прибора без --force-other-meter\n");
}

}  // namespace cli
