// A text of the window in the language chosen at start: the Russian of the code, or its
// translation (translations/kalmir_en.ts, one context) looked up by the Russian words.
// Files the program writes take the Russian texts themselves, never these.
#pragma once

#include <QCoreApplication>
#include <QString>

inline QString ui_text(const char* russian) {
    return QCoreApplication::translate("kalmir", russian);
}
inline QString ui_text(const QString& russian) {
    return QCoreApplication::translate("kalmir", russian.toUtf8().constData());
}
