// The monitor's entry point: answer the command line, load the link library, show the
// main window.
#include <QApplication>
#include <cstdio>

#include "app/command_line.h"
#include "app/language.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/user_settings.h"
#include "state/config.h"

int main(int argc, char** argv) {
    // Help, version and refused arguments end the run before the link library or any window is
    // touched.
    if (auto status = answer_command_line(argc, argv)) return *status;
    if (!display_present(argc, argv)) return 1;
    std::string error;
    if (!start_monitor(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // Set before the QApplication is made, so every QSettings built with the default constructor
    // uses the monitor's settings file.
    QApplication::setOrganizationName(settings_organisation);
    QApplication::setApplicationName(settings_application);
    QApplication app(argc, argv);
    // If the English translation fails to load, the window stays Russian and the run goes on.
    if (!use_language(start_language(argc, argv)))
        std::fprintf(stderr, "kalmir-monitor: the English translation did not load\n");
    MainWindow window;
    window.show();
    return app.exec();
}
