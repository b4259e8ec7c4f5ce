// The initialization tab: puts a meter into a defined state for a chosen nominal
// diameter and model variant from a per-diameter table, and reads back the current
// values with two lamps that judge the standard reference and the resistance.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <array>
#include <optional>

#include "tabs/widgets.h"

class Tab7 : public QFrame {
    Q_OBJECT
public:
    explicit Tab7(QWidget* parent);

    void readcurrentvalues();
    void entryinitialize();

    // The diameters offered, in millimetres; the radio button at position p stands
    // for entry p. 125 comes last, after 1200.
    const QStringList diameter;
    RadioChoice* diameter_choice;
    QLineEdit* serial;
    QLineEdit* ini;
    QCheckBox* ksi;
    QLineEdit* reference_stage;
    QLineEdit* current_r;
    // The upper lamp judges the standard reference, the lower one the resistance.
    QList<Lamp*> indicators;
    // What the last initialization run came to: made, or which writes failed and why.
    QLabel* result;

private:
    // What one reading of the current values got.
    struct CurrentValues {
        std::optional<bool> initialized;  // the status bit; none when not read
        QStringList not_read;             // the values a failed read left unread
    };
    struct InitializationRun;

    void create_cont();
    QWidget* create_diameter();
    void show_initialized(const IntRead& status);
    // Reading the current values, declared as part of the running sequence.
    CurrentValues read_current_values();
    void show_result(const QString& text, bool done);
};
