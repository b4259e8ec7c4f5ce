// "Отчёт": the engineer's name (remembered between runs) and a note, then a PDF report
// of the connected meter or of a saved settings file. Nothing is written to the meter.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "tabs/measure.h"
#include "tools/report/report.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;

class ReportWindow : public QWidget {
    Q_OBJECT
public:
    // `identification` gives the identification text of the meter now connected;
    // `measurement` takes the report's measurement cycle.
    ReportWindow(std::function<QString()> identification, Tab1* measurement,
                 QWidget* parent = nullptr);

    // Takes the report's measurement cycle from this page from now on (the pages were
    // built anew for another meter).
    void follow(Tab1* measurement) { measurement_ = measurement; }

    // Button handlers: each asks for its file(s), then does the work below.
    void reportfrommeter();
    void reportfromfile();

    // One measurement cycle and every setting read once, then the PDF.
    bool report_from_meter(const QString& pdf_path);
    // The settings kept in a file (saved by "Настройки прибора"), then the PDF.
    bool report_from_file(const QString& json_path, const QString& pdf_path);

    QLineEdit* engineer;
    QPlainTextEdit* note;
    QLabel* status;

private:
    ReportInput begun() const;
    std::optional<measure::Cycle> one_cycle(QProgressDialog& progress);
    bool write(const ReportInput& input, const QString& pdf_path);
    void say(const QString& text, bool error = false);

    std::function<QString()> identification_;
    QPointer<Tab1> measurement_;
};
