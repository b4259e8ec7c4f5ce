// Pieces the files of the main parameters page share.
#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

namespace main_params {

// A label, a field and, if given, its button on one row of `form`.
void add_row(QGridLayout* form, int row, QWidget* field, const QString& text, QWidget* button);

// A "Запись" button whose objectName is its handler's name.
QPushButton* write_button(const QString& handler_name, QWidget* parent,
                          std::function<void()> handler, const QString& text = "Запись");

// The text as a decimal number with a point; anything else is refused (ValueRefused).
double decimal_value(const QString& text);

// What the right column of an output shows when its type or link has no settings.
QLabel* settings_absent(QWidget* parent);

}  // namespace main_params
