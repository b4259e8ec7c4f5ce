/*
 * A tool window that makes the report either from the live meter or from a saved settings file,
 * each after asking for the PDF's path. Both ways start with begun(), which stamps the time, takes
 * the engineer and note and stores the engineer's name for later runs; they fill the rest of
 * ReportInput and end in write(), which makes the PDF and posts the outcome to the status line.
 * The meter way probes the address, takes one measurement cycle from the measurement tab, then
 * reads every setting under a progress window. Its cancel button and a stop rule can end that
 * read; link losses are found by comparing a counter before and after.
 */
#include "report_window.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QThread>
#include <QVBoxLayout>

#include "link/frames.h"
#include "link/registers.h"
#include "link/ui_text.h"
#include "state/config.h"
#include "tabs/measure.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_meter.h"
#include "tools/monitor_settings.h"
#include "tools/progress.h"
#include "tools/save_folder.h"

namespace {

// The QSettings key under which the engineer's name is kept between runs.
const QString engineer_key = QStringLiteral("report/engineer");
const QString pdf_filter = QStringLiteral("PDF (*.pdf)");

QString now_text() {
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

}  // namespace

// identification is called only when a meter report is built; measurement may be null, and then
// the meter report refuses while the file report still works.
ReportWindow::ReportWindow(std::function<QString()> identification, Tab1* measurement,
                           QWidget* parent)
    : QWidget(parent, Qt::Window),
      identification_(std::move(identification)),
      measurement_(measurement) {
    setWindowTitle(ui_text("Отчёт"));
    close_on_escape(this);
    setObjectName(QStringLiteral("report"));
    resize(560, 320);

    // The field opens with the name saved by the last report begun.
    engineer = make_entry(QStringLiteral("engineer"),
                          monitor_settings()->value(engineer_key).toString(), this);
    note = new QPlainTextEdit(this);
    note->setObjectName(QStringLiteral("note"));
    auto* form = new QFormLayout;
    form->addRow(label_for(engineer, ui_text("Инженер"), this), engineer);
    form->addRow(label_for(note, ui_text("Примечание"), this), note);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(make_button(ui_text("Отчёт о приборе…"), QStringLiteral("reportfrommeter"),
                                   this, [this] { reportfrommeter(); }));
    buttons->addWidget(make_button(ui_text("Отчёт по файлу настроек…"),
                                   QStringLiteral("reportfromfile"), this,
                                   [this] { reportfromfile(); }));
    buttons->addStretch(1);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(status);
    layout->addStretch(1);
}

// Red marks an error; a plain message clears any red left by an earlier one.
void ReportWindow::say(const QString& text, bool error) {
    status->setText(text);
    status->setAccessibleDescription(text);  // a screen reader reads the message, not a name
    status->setStyleSheet(error ? QStringLiteral("color: red") : QString());
}

void ReportWindow::reportfrommeter() {
    // The offered name carries today's date in ISO form, so reports of different days do not
    // overwrite each other by default.
    const QString name =
        QStringLiteral("otchet-%1.pdf").arg(QDate::currentDate().toString(Qt::ISODate));
    const QString path = QFileDialog::getSaveFileName(this, ui_text("Сохранить отчёт"),
                                                      offered_path(name), pdf_filter);
    if (path.isEmpty()) return;
    remember_folder_of(path);
    report_from_meter(path);
}

// Two dialogs in a row, the JSON to read and then the PDF path offered under the JSON's base name
// with ".pdf"; cancelling either does nothing.
void ReportWindow::reportfromfile() {
    const QString json =
        QFileDialog::getOpenFileName(this, ui_text("Файл настроек"), offered_path(QString()),
                                     ui_text("Настройки прибора (*.json)"));
    if (json.isEmpty()) return;
    const QString path = QFileDialog::getSaveFileName(
        this, ui_text("Сохранить отчёт"),
        offered_path(QFileInfo(json).completeBaseName() + QStringLiteral(".pdf")), pdf_filter);
    if (path.isEmpty()) return;
    remember_folder_of(path);
    report_from_file(json, path);
}

// The engineer's name is saved as each report begins, even one that later fails, so it is offered
// next time.
ReportInput ReportWindow::begun() const {
    ReportInput input;
    input.made_at = now_text();
    input.engineer = engineer->text().trimmed();
    input.note = note->toPlainText().trimmed();
    monitor_settings()->setValue(engineer_key, input.engineer);
    return input;
}

// The next cycle of a polling worker, or one cycle run here through the tab's own
// code; none when "Отмена" was pressed.
std::optional<measure::Cycle> ReportWindow::one_cycle(QProgressDialog& progress) {
    std::optional<measure::Cycle> got;
    // Only the first cycle_read is kept; cycles signalled later during the wait are ignored.
    auto taken =
        connect(measurement_, &Tab1::cycle_read, this, [&got](const measure::Cycle& cycle) {
            if (!got) got = cycle;
        });
    // "Отмена" ends the cycle by an exception: `got` must not outlive this call's frame
    const auto untie = qScopeGuard([taken] { disconnect(taken); });
    // True when the tab ran a cycle itself; when false the loop waits for a polling worker and
    // gives up once polling stops.
    const bool ran_here = measurement_->read_one_cycle();
    while (!got && !progress.wasCanceled() && (ran_here || measurement_->polling())) {
        // Events are handled in slices of up to 20 ms with a 2 ms sleep between, so the tab's
        // signal and the cancel click both get through without spinning the processor.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!got) QThread::msleep(2);
    }
    return got;
}

namespace {

// One read of the meter's address, never served from a block read before: is it there now?
bool meter_answers() {
    const BlockReads alone({});
    return read_16(probe_reg).ok();
}

}  // namespace

// Returns false with no PDF when there is no measurement tab or the user cancels; a meter that
// does not answer still yields a saved report, marked in red as having no values.
bool ReportWindow::report_from_meter(const QString& pdf_path) {
    if (!measurement_) {
        say(ui_text("Отчёт не составлен: нет вкладки измерений"), true);
        return false;
    }
    ReportInput input = begun();
    input.identification = identification_();
    input.address = QString::number(config::device_num);
    input.link = link_description(config::COM_port, config::rate,
                                  config::line == config::Line::rtu_over_tcp);
    input.source = ui_text("прибор, прочитан при составлении отчёта");
    input.measurement_labels = measurement_->cycle_labels();

    // One step per table setting plus one: the callback below sets done + 1, so with 40 settings
    // the range is 0 to 41.
    const int total = static_cast<int>(settings_table().size()) + 1;
    QProgressDialog progress(ui_text("Чтение прибора для отчёта"), ui_text("Отмена"), 0, total,
                             this);
    block_no_window(progress);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    // The loss count at the start; lost() compares against it, so only losses during this report
    // count.
    const int losses = link_losses();
    const auto lost = [losses] { return link_losses() != losses; };
    // a silent meter would cost every setting's response wait: one probe first, as the
    // fleet save does, and no more exchanges when it goes unanswered
    const bool answers = meter_answers();
    if (answers) {
        input.measurement = one_cycle(progress);
        if (!input.measurement) {
            // A cancel during the cycle writes no PDF and leaves the status without red.
            say(ui_text("Отчёт не составлен: чтение прервано"));
            return false;
        }
    } else {
        input.no_measurement = ui_text("Прибор не ответил на чтение измерений: значений нет.");
        // Setting reading_cut here makes go_on answer false from its first call, so no setting's
        // exchange is tried.
        input.reading_cut = lost() ? link_lost_text : not_answering_text;
    }
    int unanswered = 0;  // settings running that got no answer (an exception is one)
    auto go_on = [&](const Backup& so_far) {
        if (!input.reading_cut.isEmpty()) return false;
        if (lost()) {
            input.reading_cut = link_lost_text;
            return false;
        }
        // The run of unanswered settings restarts on an empty list, an ok setting, or when
        // last_access_failure() is 100 or more.
        if (so_far.settings.empty() || so_far.settings.back().ok || last_access_failure() >= 100)
            unanswered = 0;
        else if (++unanswered >= 3) {
            // three silent settings running: the probe tells a meter gone from a few holes
            unanswered = 0;
            // A probe that answers lets the read go on with the count back at zero, so only
            // another three silent settings probe again.
            if (!meter_answers()) {
                input.reading_cut = lost() ? link_lost_text : stopped_answering_text;
                return false;
            }
        }
        return true;
    };
    auto settings = read_meter(
        input.identification,
        [&progress](int done, int) {
            // Cancel is checked before and after moving the bar, since step_progress lets the
            // click be handled in between.
            if (progress.wasCanceled()) return false;
            step_progress(progress, done + 1);
            return !progress.wasCanceled();
        },
        go_on);
    if (!settings) {
        say(ui_text("Отчёт не составлен: чтение прервано"));
        return false;
    }
    input.settings = std::move(*settings);
    // A loss after go_on's last call is still recorded.
    if (input.reading_cut.isEmpty() && lost()) input.reading_cut = link_lost_text;
    const QString meter = change_log::current_meter();
    // Only change-log entries of the current meter enter the report.
    for (const change_log::Entry& e : change_log::entries())
        if (e.meter == meter) input.changes.push_back(e);
    if (!write(input, pdf_path)) return false;
    const int read = settings_read(input.settings);
    const int all = static_cast<int>(settings_table().size());
    // Short-circuit keeps the dereference safe: input.measurement is read only when the probe
    // answered, and then one_cycle returned a cycle or the call already left.
    if (!answers || (!input.measurement->ok && read == 0))
        say(ui_text("Прибор не отвечает: отчёт %1 составлен без значений%2")
                .arg(QDir::toNativeSeparators(pdf_path),
                     input.reading_cut == link_lost_text ? ui_text("; связь потеряна") : QString()),
            true);
    else if (read < all)
        say(ui_text("Отчёт сохранён: %1. Не прочитано настроек: %2 из %3%4")
                .arg(QDir::toNativeSeparators(pdf_path))
                .arg(all - read)
                .arg(all)
                .arg(input.reading_cut.isEmpty() ? QString() : "; " + input.reading_cut),
            true);
    return true;
}

bool ReportWindow::report_from_file(const QString& json_path, const QString& pdf_path) {
    QFile file(json_path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(ui_text("Файл %1 не открывается: %2").arg(json_path, file.errorString()), true);
        return false;
    }
    QString error;
    auto backup = backup_from_json(file.readAll(), error);
    if (!backup) {
        say(ui_text("Файл %1 не принят: %2").arg(json_path, error), true);
        return false;
    }
    ReportInput input = begun();
    input.identification = backup->identification;
    // The settings at references 400001 and 400003 give the address and link texts; a missing,
    // unread or out-of-range one gives no_answer_text.
    const SavedSetting* address = backup->find(400001);
    const SavedSetting* rate = backup->find(400003);
    input.address = address && address->ok ? address->value : no_answer_text;
    input.link = rate && rate->ok && !rate->words.empty() && rate->words[0] < bit_rates().size()
                     ? ui_text("%1 бод").arg(bit_rates()[rate->words[0]])
                     : no_answer_text;
    // The file's date is read as ISO text and shown in local time; a date that does not parse
    // leaves that part empty.
    input.source = ui_text("файл настроек %1, сохранён %2")
                       .arg(QFileInfo(json_path).fileName(),
                            QDateTime::fromString(backup->date, Qt::ISODate)
                                .toLocalTime()
                                .toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    input.no_measurement =
        ui_text("Отчёт составлен по файлу настроек, без прибора: измерений нет.");
    input.settings = std::move(*backup);
    return write(input, pdf_path);
}

// The shared ending of both reports: a failed PDF shows its one-line error in red, a saved one its
// native path.
bool ReportWindow::write(const ReportInput& input, const QString& pdf_path) {
    QString error;
    if (!write_report_pdf(input, pdf_path, error)) {
        say(error, true);
        return false;
    }
    say(ui_text("Отчёт сохранён: %1").arg(QDir::toNativeSeparators(pdf_path)));
    return true;
}
