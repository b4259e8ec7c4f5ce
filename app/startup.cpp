#include "startup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include "link/library_path.h"
#include "link/linklib.h"
#include "state/config.h"

namespace {
QPointer<QTranslator> installed;
}  // namespace

// Qt's own texts (the buttons of a question box, standard dialogs) in Russian like
// the rest of the window. Runs when the application object exists; a missing
// translation leaves Qt's English texts.
void install_qt_translation() {
    auto* app = QCoreApplication::instance();
    if (!app || (installed && installed->parent() == app)) return;
    auto* translator = new QTranslator(app);
    if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator)) {
        installed = translator;
    } else {
        delete translator;
    }
}

void remove_qt_translation() {
    if (installed) QCoreApplication::removeTranslator(installed);
    delete installed;
}

namespace {
std::string loaded_from;
}  // namespace

bool start_monitor(std::string& error) {
    static LinkLibrary link;
    static bool loaded = false;
    if (!loaded) {
        const std::string path = find_link_library(error);
        if (path.empty()) return false;
        loaded = load_link_library(path.c_str(), link, error);
        if (loaded) loaded_from = path;
    }
    if (!loaded) return false;
    config::reset();
    config::c_program = &link;
    // at once when the application object exists, else when it is made
    static const bool translating = [] {
        qAddPreRoutine(install_qt_translation);
        return true;
    }();
    (void)translating;
    return true;
}

const std::string& link_library_loaded() { return loaded_from; }
