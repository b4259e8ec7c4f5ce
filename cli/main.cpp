// kalmir-cli: the monitor's service work from a shell, a cron job or a script, with no
// window and no display.
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/session.h"
#include "link/sequence.h"

namespace {

QtMessageHandler qt_handler = nullptr;

// Qt's note that a cron job has no runtime folder is no news to the script reading stderr.
void quiet_runtime_note(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) return;
    if (qt_handler)
        qt_handler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

int main(int argc, char** argv) {
    cli::block_interrupt();
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QString error;
    bool help = false;
    const auto options = cli::parse_options(args, error, help);
    if (help) {
        std::fputs(cli::usage_text().toUtf8().constData(), stdout);
        return cli::all_done;
    }
    if (!options) {
        std::fprintf(stderr, "kalmir-cli: %s\n(kalmir-cli --help: как вызывать)\n",
                     error.toUtf8().constData());
        return cli::bad_use;
    }
    // the report's PDF needs fonts, so a GUI application, drawn on no screen at all
    std::unique_ptr<QCoreApplication> app;
    if (options->command == "report") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        qt_handler = qInstallMessageHandler(quiet_runtime_note);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    if (!cli::load_library(error)) {
        cli::print_failure(options->command, error, cli::no_link, options->form);
        return cli::no_link;
    }
    cli::catch_interrupt();
    cli::Report report;
    {
        const SequenceScope sequence;  // Ctrl-C ends it after the exchange on the wire
        try {
            report = cli::run_command(*options);
        } catch (const SequenceCancelled&) {
            report = cli::failed(*options, QStringLiteral("прервано: команда не завершена"),
                                 cli::not_all_done);
        }
    }
    if (report.columns.empty() && report.exit_code != cli::all_done)
        cli::print_failure(report.command, report.summary, report.exit_code, options->form);
    else
        cli::print(report, options->form);
    return report.exit_code;
}
