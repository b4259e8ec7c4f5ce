// The window's language: Russian (the texts of the meter's documentation) whatever the
// locale, English when asked for with --lang en or chosen in "Язык / Language" (kept in
// the user's settings, taken at the next start).
#pragma once

#include <QString>
#include <optional>

class QWidget;

enum class Language { russian, english };

// "ru" / "en" → the language; anything else → nothing.
std::optional<Language> language_named(const QString& name);
// The language of --lang on the command line, else the one kept, else Russian.
Language start_language(int argc, char** argv);
Language kept_language();
void keep_language(Language language);

// Puts the application's texts in `language` from now on: English installs the
// translation and translates every window as it is shown; Russian takes both away.
// False when the translation could not be loaded (the window stays Russian).
bool use_language(Language language);
Language current_language();

// Translates the texts `widget` and its children show now (labels, buttons, titles,
// tips, list entries, tab and column titles, menu entries).
void translate_widget_tree(QWidget* widget);
