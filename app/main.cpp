// The monitor's entry point: load the link library, show the main window.
#include <QApplication>
#include <cstdio>

#include "app/config.h"
#include "app/main_window.h"
#include "link/linklib.h"

int main(int argc, char** argv) {
    static LinkLibrary link;
    std::string error;
    if (!load_link_library(link_library_path, link, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    config::reset();
    config::c_program = &link;

    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
