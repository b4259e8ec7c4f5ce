// The meter's report against a simulated meter, read back from the PDF with pdftotext:
// every setting of the table with the value its page would show, "нет ответа" for a
// register the meter refuses, each register read once and nothing written; the
// measurement snapshot with the lamps in words; no value at all from a silent meter, and
// no more than a probe's wait for it; a reading cut short says why on the first page;
// a report from a saved file says what the report from the meter said.
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "link/change_log.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "link/sequence.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/measure.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_meter.h"
#include "tools/report/report_window.h"

namespace {

const QString identification = QStringLiteral("КАЛМИР КСИ Ду50 01");

// The PDF's text, one line a table row, blanks between columns made single.
QStringList pdf_lines(const QString& path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {"-layout", "-enc", "UTF-8", path, "-"});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0) {
        qWarning("pdftotext failed: %s", pdftotext.readAllStandardError().constData());
        return {};
    }
    QStringList lines;
    for (QString line : QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\n')) {
        line = line.simplified();
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

// The words a setting's registers hold now, as the page would show them.
QString page_value(sim::Meter& meter, const Setting& s) {
    std::vector<uint16_t> words;
    for (int i = 0; i < register_count(s.kind); ++i) words.push_back(meter.word(s.reference + i));
    return shown_value(s, words);
}

// The lines from `first` up to (not including) `last`, or to the end.
QStringList section(const QStringList& lines, const QString& first, const QString& last) {
    const int from = lines.indexOf(first);
    const int to = last.isEmpty() ? -1 : lines.indexOf(last);
    QStringList part = lines.mid(from, to < 0 ? -1 : to - from);
    // page numbers fall where each report's pages break
    part.removeIf(
        [](const QString& line) { return QRegularExpression("^\\d+$").match(line).hasMatch(); });
    return part;
}

}  // namespace

class TestReport : public QObject, TabOnLink<Tab1> {
    Q_OBJECT
    QTemporaryDir* dir = nullptr;
    ReportWindow* window = nullptr;

    QString path(const QString& name) const { return dir->filePath(name); }

    // Checks one line "label value" for every setting of the table.
    void every_setting(const QStringList& lines,
                       const std::function<QString(const Setting&)>& value) {
        for (const Setting& s : settings_table()) {
            const QString line = s.label.simplified() + ' ' + value(s);
            QVERIFY2(lines.contains(line), qPrintable("no line: " + line));
        }
    }

private slots:
    void link_line_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("rtu_over_tcp");
        QTest::newRow("serial") << "/dev/ttyUSB0" << 19200 << "/dev/ttyUSB0, 19200 бод" << false;
        QTest::newRow("gateway") << "10.0.0.5:502" << 0 << "шлюз Modbus TCP 10.0.0.5:502" << false;
        QTest::newRow("serial server")
            << "10.0.0.7:4001" << 0 << "преобразователь RTU поверх TCP 10.0.0.7:4001" << true;
    }
    // A disk that fills while the report is written: false with the reason, the report
    // that was there before left whole, no temporary file beside it.
    void full_disk_keeps_the_report_before() {
        ReportInput input;
        input.identification = identification;
        QString error;
        QVERIFY(write_report_pdf(input, path("kept.pdf"), error));
        QFile before(path("kept.pdf"));
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray kept = before.readAll();
        before.close();
        QVERIFY(kept.size() > 4096);

        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        input.note = QStringLiteral("второй отчёт");
        const bool written = write_report_pdf(input, path("kept.pdf"), error);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);

        QVERIFY(!written);
        QVERIFY2(error.startsWith(QStringLiteral("Файл ")), qPrintable(error));
        QVERIFY(before.open(QIODevice::ReadOnly));
        QCOMPARE(before.readAll(), kept);
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList({"kept.pdf"}));
    }

    // The header names the port and its rate, or the gateway the meter sits behind.
    void link_line() {
        QFETCH(QString, port);
        QFETCH(int, rate);
        QFETCH(QString, shown);
        QFETCH(bool, rtu_over_tcp);
        QCOMPARE(link_description(port, rate, rtu_over_tcp), shown);
        ReportInput input;
        input.link = link_description(port, rate, rtu_over_tcp);
        QVERIFY(report_html(input).contains(shown));
    }
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        start_link();
    }
    void cleanupTestCase() { stop_link(); }
    void init() {
        QVERIFY(fresh_tab());
        config::rate = 19200;
        config::COM_port = QStringLiteral("/dev/ttyUSB0");
        change_log::clear();
        dir = new QTemporaryDir;
        window = new ReportWindow([] { return identification; }, tab);
    }
    void cleanup() {
        delete window;
        delete dir;
        drop_tab();
    }

    // Every setting once, in table order, after the one measurement cycle; nothing
    // written; every setting shown as its page would show it.
    void report_of_the_meter() {
        meter().set_u32(432777, 765432);
        meter().set_word(400135, 15);  // shown as 1.5 on its page
        meter().set_float(332799, 123.456f);
        meter().set_u32(332797, 0x0001);  // empty pipe
        meter().set_fault({sim::FaultKind::exception, 449467, 449467});
        run_guarded([] { write_discrete(3, 400147); });
        meter().clear_log();
        window->engineer->setText(QStringLiteral("Петров П. П."));
        window->note->setPlainText(QStringLiteral("Плановая поверка"));
        QVERIFY(window->report_from_meter(path("meter.pdf")));

        const QStringList traffic = take_traffic(meter());
        QVERIFY(traffic.filter(QRegularExpression("^W ")).isEmpty());
        QStringList settings_reads;
        for (const Setting& s : settings_table())
            settings_reads
                << QStringLiteral("R %1 %2").arg(s.reference).arg(register_count(s.kind));
        QCOMPARE(traffic.mid(traffic.size() - settings_reads.size()), settings_reads);
        QCOMPARE(traffic.count(QStringLiteral("I 332799 2")), 1);  // one cycle

        const QStringList lines = pdf_lines(path("meter.pdf"));
        QVERIFY(!lines.isEmpty());
        QVERIFY(lines.contains(QStringLiteral("Идентификация ") + identification));
        QVERIFY(lines.contains(QStringLiteral("Серийный номер 765432")));
        QVERIFY(lines.contains(QStringLiteral("Сетевой адрес 1")));
        QVERIFY(lines.contains(QStringLiteral("Связь /dev/ttyUSB0, 19200 бод")));
        QVERIFY(lines.contains(QStringLiteral("Инженер Петров П. П.")));
        QVERIFY(lines.contains(QStringLiteral("Примечание Плановая поверка")));
        QVERIFY(lines.contains(QStringLiteral("Версия программы ") + KALMIR_VERSION));
        QVERIFY(lines.contains(QStringLiteral("Q, л/мин 123.456")));
        QVERIFY(lines.contains(QStringLiteral("Пустая труба да")));
        QVERIFY(lines.contains(QStringLiteral("Проводимость вне диапазона нет")));
        every_setting(lines, [this](const Setting& s) {
            return s.reference == 449467 ? QStringLiteral("нет ответа") : page_value(meter(), s);
        });
        QVERIFY(lines.contains(QStringLiteral("По убыванию 1.5")));
        QVERIFY(lines.contains(QStringLiteral("Изменения за сеанс")));
        const QStringList changes = section(lines, QStringLiteral("Изменения за сеанс"), QString());
        QVERIFY2(changes.size() > 1, qPrintable(changes.join('\n')));
        // the row's cells wrap in their columns: time, page, label, before, written, outcome
        QVERIFY2(
            changes.size() >= 3 &&
                QRegularExpression(
                    QStringLiteral("^\\d\\d:\\d\\d:\\d\\d Доп\\. Константа фильтра не 3 записано$"))
                    .match(changes[2])
                    .hasMatch() &&
                changes.value(3) == QStringLiteral("настройки прочитано"),
            qPrintable(changes.join('\n')));

        // the name is there the next time
        ReportWindow again([] { return identification; }, tab);
        QCOMPARE(again.engineer->text(), QStringLiteral("Петров П. П."));
    }

    // "Отмена" during the report's measurement cycle ends it without a file and leaves
    // nothing of the report tied to the measurement tab.
    void cancelled_in_the_cycle() {
        meter().set_fault({.kind = sim::FaultKind::silence, .function = 4});  // the probe answers
        QTimer::singleShot(50, [] { cancel_sequence(); });
        bool made = true;
        run_guarded([&] { made = window->report_from_meter(path("cancelled.pdf")); });
        QVERIFY(made);  // the handler ended by the cancel: never got to return
        QVERIFY(!QFile::exists(path("cancelled.pdf")));
        QVERIFY2(!QObject::disconnect(tab, &Tab1::cycle_read, window, nullptr),
                 "the report still listens to the measurement tab");
    }

    // A silent meter: a report without a single value, and no session changes heading
    // when nothing was written.
    void silent_meter() {
        QVERIFY(link->open(30));  // every read waits its whole response time
        meter().set_fault({sim::FaultKind::silence});
        QVERIFY(window->report_from_meter(path("silent.pdf")));
        QVERIFY(window->status->text().contains(QStringLiteral("не отвечает")));
        const QStringList lines = pdf_lines(path("silent.pdf"));
        QVERIFY(lines.contains(QStringLiteral("Серийный номер нет ответа")));
        QVERIFY(
            lines.contains(QStringLiteral("Прибор не ответил на чтение измерений: значений нет.")));
        QVERIFY(lines.filter(QStringLiteral("Q, л/мин")).isEmpty());
        every_setting(lines, [](const Setting&) { return QStringLiteral("нет ответа"); });
        QVERIFY(!lines.contains(QStringLiteral("Изменения за сеанс")));
    }

    // Saved, then reported from the file: the same settings, the same identity, and a
    // measurement section that says there was none.
    void report_from_file_matches() {
        meter().set_u32(432777, 111222);
        meter().set_float(449401, 5123456.0f);
        meter().set_fault({sim::FaultKind::exception, 416420, 416420});
        auto backup = read_meter(identification, [](int, int) { return true; });
        QVERIFY(backup);
        QFile file(path("saved.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(backup_to_json(*backup));
        file.close();
        QVERIFY(window->report_from_meter(path("meter.pdf")));
        meter().set_fault({sim::FaultKind::silence});  // the file needs no meter
        meter().clear_log();
        QVERIFY(window->report_from_file(path("saved.json"), path("file.pdf")));
        QVERIFY(meter().log().empty());

        const QStringList from_meter = pdf_lines(path("meter.pdf"));
        const QStringList from_file = pdf_lines(path("file.pdf"));
        const QString settings = QStringLiteral("Настройки");
        QVERIFY(from_file.contains(settings));
        QCOMPARE(section(from_file, settings, QString()), section(from_meter, settings, QString()));
        for (const char* line : {"Серийный номер 111222", "Сетевой адрес 1", "Связь 19200 бод",
                                 "Тест УВ: F1, Гц нет ответа"})
            QVERIFY2(from_file.contains(QString::fromUtf8(line)), line);
        QVERIFY(from_file.contains(QStringLiteral("Идентификация ") + identification));
        QVERIFY(from_file.contains(
            QStringLiteral("Отчёт составлен по файлу настроек, без прибора: измерений нет.")));
        QVERIFY(!from_file.filter(QStringLiteral("Источник данных файл настроек saved.json"))
                     .isEmpty());
    }

    // The port hangs up half-way through the settings: what was read is shown, the rest
    // says "нет ответа", the first page counts them, and the window does not call the
    // report complete.
    void link_lost_half_way() {
        const int half = static_cast<int>(settings_table().size()) / 2;
        // the probe, the measurement cycle's 29 reads, then half of the settings
        meter().set_fault({sim::FaultKind::hang_up, 0, 0, {}, 2, -1, {}, 1 + 29 + half});
        QVERIFY(window->report_from_meter(path("cut.pdf")));
        const QString status = window->status->text();
        QVERIFY2(status.contains(QStringLiteral("Не прочитано настроек: %1 из %2; связь потеряна")
                                     .arg(settings_table().size() - half)
                                     .arg(settings_table().size())),
                 qPrintable(status));
        const QStringList lines = pdf_lines(path("cut.pdf"));
        QVERIFY(lines.contains(
            QStringLiteral("Прочитано настроек %1 из %2").arg(half).arg(settings_table().size())));
        QVERIFY(lines.contains(QStringLiteral("Чтение прервано связь потеряна")));
        int shown = 0;
        every_setting(lines, [&](const Setting& s) {
            const auto& table = settings_table();
            const auto at =
                std::find_if(table.begin(), table.end(),
                             [&](const Setting& t) { return t.reference == s.reference; }) -
                table.begin();
            if (at >= half) return QStringLiteral("нет ответа");
            ++shown;
            return page_value(meter(), s);
        });
        QCOMPARE(shown, half);
        link->close();  // the line was hung up: the meter gets a new one
        meter().stop();
        QVERIFY(meter().start());
    }

    // The gateway lets go half-way through the settings and the window closes the lost
    // link at once, as it does: the report still knows, on its first page and in the
    // window, and nothing is asked after the loss.
    void gateway_dropped_half_way() {
        sim::Options options;
        options.tcp_port = 0;
        sim::Meter gateway(options);
        QVERIFY(gateway.start());
        QCOMPARE(config::c_program->build_server_tcp(1, "127.0.0.1", gateway.tcp_port(), 0, 150000),
                 0);
        watch_link_lost([] { config::c_program->close_connection(); });
        const int half = static_cast<int>(settings_table().size()) / 2;
        // the probe, the measurement cycle's 29 reads, then half of the settings
        gateway.set_fault({.kind = sim::FaultKind::drop_connection, .after = 1 + 29 + half});
        const bool made = window->report_from_meter(path("dropped.pdf"));
        watch_link_lost(nullptr);
        QVERIFY(made);
        QVERIFY(!link_was_lost());  // the close cleared it
        QCOMPARE(gateway.log().size(), size_t(1 + 29 + half + 1));
        const QString status = window->status->text();
        QVERIFY2(status.endsWith(QStringLiteral("Не прочитано настроек: %1 из %2; связь потеряна")
                                     .arg(settings_table().size() - half)
                                     .arg(settings_table().size())),
                 qPrintable(status));
        const QStringList lines = pdf_lines(path("dropped.pdf"));
        QVERIFY(lines.contains(
            QStringLiteral("Прочитано настроек %1 из %2").arg(half).arg(settings_table().size())));
        QVERIFY(lines.contains(QStringLiteral("Чтение прервано связь потеряна")));
    }

    // A silent meter costs the probe's tries, not every setting's wait: the report is
    // made at once without values and says why on its first page and in the window.
    void silent_meter_ends_at_the_probe() {
        QVERIFY(link->open(150, 3));
        meter().set_fault({sim::FaultKind::silence});
        QElapsedTimer clock;
        clock.start();
        QVERIFY(window->report_from_meter(path("silent.pdf")));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(take_traffic(meter()), QStringList({"R 400001 1", "R 400001 1", "R 400001 1"}));
        QCOMPARE(window->status->text(),
                 QStringLiteral("Прибор не отвечает: отчёт %1 составлен без значений")
                     .arg(QDir::toNativeSeparators(path("silent.pdf"))));
        const QStringList lines = pdf_lines(path("silent.pdf"));
        QVERIFY(lines.contains(
            QStringLiteral("Прочитано настроек 0 из %1").arg(settings_table().size())));
        QVERIFY(lines.contains(QStringLiteral("Чтение прервано прибор не отвечает")));
    }

    // A meter that falls silent half-way: three settings running unanswered, then one
    // probe, and the reading ends there, said so on the first page and in the window.
    void meter_falls_silent_half_way() {
        const int half = static_cast<int>(settings_table().size()) / 2;
        meter().set_fault({.kind = sim::FaultKind::silence, .after = 1 + 29 + half});
        QVERIFY(window->report_from_meter(path("fell.pdf")));
        const QStringList traffic = take_traffic(meter());
        QCOMPARE(traffic.size(), 1 + 29 + half + 3 + 1);
        QCOMPARE(traffic.last(), QStringLiteral("R 400001 1"));
        QVERIFY2(window->status->text().endsWith(
                     QStringLiteral("Не прочитано настроек: %1 из %2; прибор перестал отвечать")
                         .arg(settings_table().size() - half)
                         .arg(settings_table().size())),
                 qPrintable(window->status->text()));
        const QStringList lines = pdf_lines(path("fell.pdf"));
        QVERIFY(lines.contains(
            QStringLiteral("Прочитано настроек %1 из %2").arg(half).arg(settings_table().size())));
        QVERIFY(lines.contains(QStringLiteral("Чтение прервано прибор перестал отвечать")));
    }

    // A link lost once in the session and opened again: the next report reads the
    // meter as any other (the loss before is not this report's).
    void report_after_the_link_came_back() {
        meter().set_fault({sim::FaultKind::hang_up, 0, 0, {}, 2, 1});
        QVERIFY(!read_16(400001).ok());
        QVERIFY(link_was_lost());
        link->close();
        meter().stop();
        QVERIFY(meter().start());
        QVERIFY(link->open());
        meter().set_float(332799, 42.5f);
        QVERIFY(window->report_from_meter(path("again.pdf")));
        const QStringList lines = pdf_lines(path("again.pdf"));
        QVERIFY(lines.contains(QStringLiteral("Q, л/мин 42.500")));
        QVERIFY(lines.contains(
            QStringLiteral("Прочитано настроек %1 из %1").arg(settings_table().size())));
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
