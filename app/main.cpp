// The monitor's entry point: load the link library, show the main window.
#include <QApplication>
#include <cstdio>

#include "app/config.h"
#include "app/main_window.h"

int main(int argc, char** argv) {
    std::string error;
    if (!config::start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
