/*
 * Switches the window between its Russian source texts and an English translation, and keeps the
 * choice in the user's settings. English installs a QTranslator from a compiled-in resource and an
 * application-wide filter. On every Show event, that filter passes a widget's visible texts
 * through ui_text and writes back those that changed. Widgets already on screen are translated at
 * once. Russian removes both and puts Qt's own translation back, but texts already turned English
 * are not restored.
 */
#include "language.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTranslator>
#include <cstring>

#include "app/startup.h"
#include "app/user_settings.h"
#include "link/ui_text.h"

// outside any namespace, as Qt's resource macro requires
static void init_translation_resource() { Q_INIT_RESOURCE(translations); }

namespace {

const QString language_key = QStringLiteral("window/language");

// The scope and names are given explicitly, so this reads and writes the same file whether or not
// the application's names are set yet.
QSettings user_settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, settings_organisation,
                     settings_application);
}

// Only a text with its own translation changes: values, units and register numbers
// have none and stay as they are.
QString translated(const QString& text) { return text.isEmpty() ? text : ui_text(text); }

template <class Get, class Set>
void translate(Get get, Set set) {
    const QString text = get();
    const QString english = translated(text);
    if (english != text) set(english);
}

// Recurses into submenus, so nested menus of any depth get their titles, entries and tips
// translated.
void translate_actions(const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        translate([&] { return action->text(); }, [&](const QString& t) { action->setText(t); });
        translate([&] { return action->toolTip(); },
                  [&](const QString& t) { action->setToolTip(t); });
        if (action->menu()) {
            translate([&] { return action->menu()->title(); },
                      [&](const QString& t) { action->menu()->setTitle(t); });
            translate_actions(action->menu()->actions());
        }
    }
}

// Both header orientations are covered, and for a QListWidget the item texts too. The cells of
// other models are left as they are.
void translate_items(QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    if (!model) return;
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        const int count = orientation == Qt::Horizontal ? model->columnCount() : model->rowCount();
        for (int section = 0; section < count; ++section) {
            const QString text = model->headerData(section, orientation).toString();
            const QString english = translated(text);
            if (english != text) model->setHeaderData(section, orientation, english);
        }
    }
    if (auto* list = qobject_cast<QListWidget*>(view))
        for (int row = 0; row < list->count(); ++row)
            translate([&] { return list->item(row)->text(); },
                      [&](const QString& t) { list->item(row)->setText(t); });
}

// One widget can match several of these casts. A QListWidget, for example, is handled as an item
// view and then has its actions translated as well.
void translate_widget(QWidget* widget) {
    translate([&] { return widget->windowTitle(); },
              [&](const QString& t) { widget->setWindowTitle(t); });
    translate([&] { return widget->toolTip(); }, [&](const QString& t) { widget->setToolTip(t); });
    translate([&] { return widget->accessibleName(); },
              [&](const QString& t) { widget->setAccessibleName(t); });
    translate([&] { return widget->accessibleDescription(); },
              [&](const QString& t) { widget->setAccessibleDescription(t); });
    if (auto* label = qobject_cast<QLabel*>(widget))
        translate([&] { return label->text(); }, [&](const QString& t) { label->setText(t); });
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        translate([&] { return button->text(); }, [&](const QString& t) { button->setText(t); });
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        translate([&] { return box->title(); }, [&](const QString& t) { box->setTitle(t); });
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        translate([&] { return line->placeholderText(); },
                  [&](const QString& t) { line->setPlaceholderText(t); });
        // a read-only line shows a state the program words; a field one can type in, a value
        if (line->isReadOnly())
            translate([&] { return line->text(); }, [&](const QString& t) { line->setText(t); });
    }
    if (auto* list = qobject_cast<QComboBox*>(widget); list && !list->isEditable())
        for (int i = 0; i < list->count(); ++i)
            translate([&] { return list->itemText(i); },
                      [&](const QString& t) { list->setItemText(i, t); });
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
        for (int i = 0; i < tabs->count(); ++i) {
            translate([&] { return tabs->tabText(i); },
                      [&](const QString& t) { tabs->setTabText(i, t); });
            translate([&] { return tabs->tabToolTip(i); },
                      [&](const QString& t) { tabs->setTabToolTip(i, t); });
        }
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) translate_items(view);
    if (auto* menu = qobject_cast<QMenu*>(widget))
        translate([&] { return menu->title(); }, [&](const QString& t) { menu->setTitle(t); });
    translate_actions(widget->actions());
    if (auto* tool = qobject_cast<QToolButton*>(widget); tool && tool->menu())
        translate_actions(tool->menu()->actions());
}

// Every widget is translated when it is shown (each child of a window or page shown is
// shown too): a window, a page, a message box, a menu.
class ShowTranslator : public QObject {
public:
    using QObject::QObject;
    // Always returns false, so the event is never consumed. The filter only translates each widget
    // as it becomes visible.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            translate_widget(static_cast<QWidget*>(watched));
        return false;
    }
};

// These QPointers turn null if qApp deletes the objects as its children, so the tests and deletes
// in use_language still see the objects' real state.
QPointer<QTranslator> translator;
QPointer<ShowTranslator> show_translator;
// The language in force now. It can differ from the kept one after the menu has changed the
// setting.
Language current = Language::russian;

}  // namespace

std::optional<Language> language_named(const QString& name) {
    if (name == QLatin1String("ru")) return Language::russian;
    if (name == QLatin1String("en")) return Language::english;
    return std::nullopt;
}

Language start_language(int argc, char** argv) {
    // Looks for --lang followed by a value. An unrecognised value is passed over and the search
    // goes on, so "--lang de" ends with the kept language.
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--lang"))
            if (auto language = language_named(QString::fromLocal8Bit(argv[i + 1])))
                return *language;
    return kept_language();
}

Language kept_language() {
    // Any value other than "ru" or "en" under the key, or no value at all, gives Russian.
    return language_named(user_settings().value(language_key).toString())
        .value_or(Language::russian);
}

void keep_language(Language language) {
    QSettings settings = user_settings();
    settings.setValue(language_key,
                      language == Language::english ? QStringLiteral("en") : QStringLiteral("ru"));
    // sync writes the choice to storage now instead of when the QSettings object is destroyed.
    settings.sync();
}

bool use_language(Language language) {
    if (language == Language::russian) {
        // Deleting the filter object also takes it off the application, since Qt drops a destroyed
        // object's event filter.
        delete show_translator;
        if (translator) QCoreApplication::removeTranslator(translator);
        delete translator;
        install_qt_translation();
        current = Language::russian;
        return true;
    }
    // The translator is loaded once and kept across later switches. A failed load or install
    // deletes it and leaves the texts Russian.
    if (!translator) {
        init_translation_resource();
        auto* english = new QTranslator(qApp);
        if (!english->load(QStringLiteral(":/translations/kalmir_en.qm")) ||
            !QCoreApplication::installTranslator(english)) {
            delete english;
            return false;
        }
        translator = english;
    }
    if (!show_translator) {
        show_translator = new ShowTranslator(qApp);
        qApp->installEventFilter(show_translator);
    }
    remove_qt_translation();  // Qt's buttons in English too
    current = Language::english;
    // Windows already on screen would get no new Show event, so each top-level tree is translated
    // now.
    for (QWidget* window : QApplication::topLevelWidgets()) translate_widget_tree(window);
    return true;
}

Language current_language() { return current; }

void translate_widget_tree(QWidget* widget) {
    // findChildren is recursive, so every descendant is visited, as well as the widget itself.
    translate_widget(widget);
    for (QWidget* child : widget->findChildren<QWidget*>()) translate_widget(child);
}
