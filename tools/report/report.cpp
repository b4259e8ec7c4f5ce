/*
 * Builds the meter's report as one HTML text and prints it to an A4 PDF. report_html stacks a
 * header table, the measurement section, the settings grouped by page with the calibration page
 * held for last, and this session's changes. Each helper in the anonymous namespace returns one
 * HTML fragment and escapes every text it inserts. write_report_pdf renders that HTML into a
 * memory buffer through QTextDocument and QPdfWriter, and only then writes the bytes to disk
 * through QSaveFile. report_value and settings_read look each table setting up in the Backup by
 * its reference.
 */
#include "report.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include "meter/change_log_texts.h"

namespace {

// The page that report_html takes out of the ordinary page loop and gives its own section at the
// end; it must match the table's page text exactly, or calibration settings would print twice or
// not at all.
const QString calibration_page = QStringLiteral("Калибровка");

// Every label and value passes through this before it enters the HTML, so a value holding "<" or
// "&" shows as text instead of breaking the table.
QString esc(const QString& text) { return text.toHtmlEscaped(); }

// A two-column table of label and value.
QString pairs(const QList<std::pair<QString, QString>>& rows) {
    QString html = QStringLiteral(
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" "
        "border=\"1\" style=\"border-collapse: collapse\">");
    // Rows keep the order of the list; an empty list still gives an empty table element.
    for (const auto& [label, value] : rows)
        html += QStringLiteral("<tr><td width=\"60%\">%1</td><td>%2</td></tr>")
                    .arg(esc(label), esc(value));
    return html + QStringLiteral("</table>");
}

QString heading(const QString& text) { return QStringLiteral("<h2>%1</h2>").arg(esc(text)); }

// Rows follow settings_table's order, filtered by page; a page that no setting names gives its
// heading over an empty table.
QString settings_of_page(const ReportInput& input, const QString& page) {
    QList<std::pair<QString, QString>> rows;
    for (const Setting& s : settings_table())
        if (s.page == page) rows.append({s.label, report_value(input.settings, s)});
    return QStringLiteral("<h3>%1</h3>").arg(esc(page)) + pairs(rows);
}

// Three outcomes: no cycle gives the caller's no_measurement reason, a failed cycle gives its time
// and a no-values line, and an ok cycle gives the labelled values and the lamp table.
QString measurement_section(const ReportInput& input) {
    QString html = heading(QStringLiteral("Текущие измерения"));
    if (!input.measurement)
        return html + QStringLiteral("<p>%1</p>").arg(esc(input.no_measurement));
    const measure::Cycle& c = *input.measurement;
    html += QStringLiteral("<p>Один цикл опроса, %1.</p>")
                .arg(esc(QDateTime::fromMSecsSinceEpoch(c.time_ms).toString(
                    QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
    if (!c.ok)
        return html + QStringLiteral("<p>Прибор не ответил на чтение измерений: значений нет.</p>");
    QList<std::pair<QString, QString>> rows;
    // The labels set the row count; value(i) rather than [i] gives an empty cell to a label the
    // cycle has no value for, instead of reading past the end.
    for (int i = 0; i < input.measurement_labels.size(); ++i)
        rows.append({input.measurement_labels[i], c.values.value(i)});
    html += pairs(rows);
    QList<std::pair<QString, QString>> lamps;
    // Each lamp bit is tested against both state words of the same cycle, so the table shows the
    // state at the moment of the values above.
    for (const measure::LampBit& bit : measure::lamp_bits())
        lamps.append({bit.text, measure::lamp_lit(bit, c.word1, c.word2) ? QStringLiteral("да")
                                                                         : QStringLiteral("нет")});
    return html + QStringLiteral("<h3>Состояние расходомера</h3>") + pairs(lamps);
}

QString changes_section(const ReportInput& input) {
    // A session that changed nothing leaves the whole section out, heading included.
    if (input.changes.empty()) return {};
    QString html = heading(QStringLiteral("Изменения за сеанс"));
    html += QStringLiteral(
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" border=\"1\" "
        "style=\"border-collapse: collapse\"><tr><th width=\"11%\">Время</th>"
        "<th width=\"15%\">Страница</th><th width=\"27%\">Настройка</th>"
        "<th width=\"13%\">Было</th><th width=\"13%\">Записано</th><th>Итог</th></tr>");
    for (const change_log::Entry& e : input.changes) {
        // The time column takes only the text after the first space of the change's time, so a
        // "date time" text shows just its time.
        const ChangeTexts t = change_texts(e);
        html += QStringLiteral(
                    "<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>"
                    "<td>%6</td></tr>")
                    .arg(esc(t.time.section(' ', 1)), esc(t.page), esc(t.label), esc(t.before),
                         esc(t.written), esc(t.outcome));
    }
    return html + QStringLiteral("</table>");
}

}  // namespace

// A setting the Backup lacks, one it holds but with ok unset, and one read are told apart; only
// the last shows its stored text.
QString report_value(const Backup& settings, const Setting& setting) {
    const SavedSetting* saved = settings.find(setting.reference);
    if (!saved) return QStringLiteral("нет в файле");
    return saved->ok ? saved->value : no_answer_text;
}

// Counts only table settings found with ok set, so entries the table does not know are ignored and
// the result never exceeds the table's size.
int settings_read(const Backup& settings) {
    int read = 0;
    for (const Setting& s : settings_table()) {
        const SavedSetting* saved = settings.find(s.reference);
        if (saved && saved->ok) ++read;
    }
    return read;
}

QString report_html(const ReportInput& input) {
    const Backup& b = input.settings;
    QString html = QStringLiteral("<html><body><h1>Отчёт о расходомере КАЛМИР КСИ</h1>");
    QList<std::pair<QString, QString>> header = {
        {QStringLiteral("Идентификация"), input.identification},
        {QStringLiteral("Серийный номер"),
         b.serial_number ? QString::number(*b.serial_number) : no_answer_text},
        {QStringLiteral("Сетевой адрес"), input.address},
        {QStringLiteral("Связь"), input.link},
        {QStringLiteral("Источник данных"), input.source},
        // so that a report cut short says so, and why, on its first page
        {QStringLiteral("Прочитано настроек"),
         QStringLiteral("%1 из %2").arg(settings_read(b)).arg(settings_table().size())},
    };
    // This row appears only when the reading was cut, and so sits between the count and the date
    // rows.
    if (!input.reading_cut.isEmpty())
        header.append({QStringLiteral("Чтение прервано"), input.reading_cut});
    header += {
        {QStringLiteral("Дата и время отчёта"), input.made_at},
        {QStringLiteral("Версия программы"), QStringLiteral(KALMIR_VERSION)},
        {QStringLiteral("Инженер"), input.engineer},
        {QStringLiteral("Примечание"), input.note},
    };
    html += pairs(header);
    html += measurement_section(input);
    html += heading(QStringLiteral("Настройки"));
    // Pages are collected in the table's first-seen order with duplicates dropped, leaving
    // calibration to its own heading after the loop.
    QStringList pages;
    for (const Setting& s : settings_table())
        if (s.page != calibration_page && !pages.contains(s.page)) pages << s.page;
    for (const QString& page : pages) html += settings_of_page(input, page);
    html += heading(QStringLiteral("Калибровка: коэффициенты и опоры"));
    html += settings_of_page(input, calibration_page);
    html += changes_section(input);
    return html + QStringLiteral("</body></html>");
}

// A nonzero rate means a serial line, shown as "port, rate бод"; a zero rate means a TCP link, and
// the flag picks the RTU-over-TCP or Modbus TCP wording.
QString link_description(const QString& port, int rate, bool rtu_over_tcp) {
    // over TCP the link has no bit rate of its own: the meter's line is behind it
    if (rate) return QStringLiteral("%1, %2 бод").arg(port).arg(rate);
    return rtu_over_tcp ? QStringLiteral("преобразователь RTU поверх TCP %1").arg(port)
                        : QStringLiteral("шлюз Modbus TCP %1").arg(port);
}

bool write_report_pdf(const ReportInput& input, const QString& path, QString& error) {
    // QPdfWriter says nothing of a write that failed: the PDF is made in memory, then
    // written whole under a temporary name and renamed, so a full disk never leaves a
    // cut report, nor costs the report that was there before
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Millimeter));  // the document's own 2 cm
        writer.setTitle(QStringLiteral("Отчёт о расходомере КАЛМИР КСИ"));
        writer.setCreator(QStringLiteral("Монитор для расходомера КАЛМИР КСИ ") +
                          QStringLiteral(KALMIR_VERSION));
        QTextDocument document;
        // The family is asked for by name; QFont falls back to another installed family when it is
        // missing.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(9);
        document.setDefaultFont(font);
        document.setHtml(report_html(input));
        document.print(&writer);
    }
    QSaveFile file(path);
    // An empty buffer counts as a failure like a refused open, a short write or a failed commit;
    // the first false stops the chain, and path is replaced only by a successful commit.
    if (pdf.data().isEmpty() || !file.open(QIODevice::WriteOnly) ||
        file.write(pdf.data()) != pdf.data().size() || !file.commit()) {
        error = QStringLiteral("Файл %1 не записан: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
