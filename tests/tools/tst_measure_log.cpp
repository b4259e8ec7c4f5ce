// The long-run measurement log of the flow chart window against a live simulated
// meter: one row a cycle holding what the tab showed, on disk as soon as the cycle is
// shown; a cut line gives a failure mark and no values; recording goes on in the same
// file when polling starts again; new files at the size limit and at midnight; the
// chart shows a log's history.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "support/fixture.h"
#include "support/question_answer.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tabs/widgets.h"
#include "tools/chart/chart_window.h"
#include "tools/log/measure_log.h"

namespace {

// The lines of a file as they are on disk now, the byte-order mark dropped.
QStringList lines_on_disk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text.split('\n', Qt::SkipEmptyParts);
}

// The values of a cycle's fields by their names, read from the tab itself.
QStringList field_texts(QWidget* tab, const QStringList& names) {
    QStringList texts;
    for (const QString& name : names) texts << find<QLineEdit>(tab, name)->text();
    return texts;
}

measure::Cycle cycle_at(qint64 time_ms, double flow, double avg, bool ok = true) {
    measure::Cycle c;
    c.time_ms = time_ms;
    c.ok = ok;
    if (ok) {
        c.values = QStringList(34, QStringLiteral("0"));
        c.values[0] = QString::number(flow, 'f', 3);
        c.values[2] = QString::number(avg, 'f', 3);
        c.word1 = 0x80;
        c.word2 = 0x1;
    }
    return c;
}

}  // namespace

class TestMeasureLog : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    MainWindow* window = nullptr;
    ChartWindow* chart = nullptr;
    QTemporaryDir* dir = nullptr;

    void start_polling() {
        window->tabs->setCurrentIndex(1);
        press(window->tab1, "startread");
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        sim::Options options;
        options.live = true;  // flow and totals that change from cycle to cycle
        link = new MeterLink(options);
    }
    void cleanupTestCase() { delete link; }
    void init() {
        QVERIFY(link->open(300));
        dir = new QTemporaryDir;
        window = new MainWindow;
        window->show();
        press(window, "open_chart");
        chart = window->chart_window;
        QVERIFY(chart->start_recording(dir->path()));
        link->meter.clear_log();
    }
    void cleanup() {
        window->close();
        delete window;
        delete dir;
        link->meter.clear_faults();
    }

    // Each cycle: the row on disk (the file still open) holds the time, the texts the
    // tab's fields show, and the two state words; one row for every cycle on the wire.
    void rows_hold_what_the_tab_showed() {
        const QStringList names = {"flow_lmin",
                                   "flow_m3h",
                                   "flow_avg_lmin",
                                   "flow_avg_m3h",
                                   "mass_flow_kgmin",
                                   "mass_flow_th",
                                   "flow_max_lmin",
                                   "flow_max_m3h",
                                   "operating_time_h",
                                   "volume_sum",
                                   "mass_sum",
                                   "volume_forward",
                                   "mass_forward",
                                   "volume_reverse",
                                   "mass_reverse",
                                   "volume_modulus",
                                   "mass_modulus",
                                   "dose_m3",
                                   "dosing_time_s",
                                   "doser_state",
                                   "dose_t",
                                   "frequency_out1_hz",
                                   "frequency_out2_hz",
                                   "output_current_ma",
                                   "initialization",
                                   "software_checksum",
                                   "operating_mode",
                                   "flow_direction",
                                   "flow_range",
                                   "channel_resistance_kohm",
                                   "internal_temperature",
                                   "reference_calibration",
                                   "current_reference",
                                   "amplifier_signal_outp"};
        QStringList labels = window->tab1->cycle_labels();
        QCOMPARE(labels.size(), names.size());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(labels[i], find<QLineEdit>(window->tab1, names[i])->accessibleName());

        QStringList failures;
        int cycles = 0;
        QString path;
        connect(window->tab1, &Tab1::cycle_read, this, [&](const measure::Cycle& cycle) {
            ++cycles;
            path = chart->measure_log()->current_path();
            const QStringList lines = lines_on_disk(path);
            const QStringList fields = lines.value(lines.size() - 1).split(';');
            QStringList expected = {
                QDateTime::fromMSecsSinceEpoch(cycle.time_ms).toString("yyyy-MM-ddTHH:mm:ss.zzz")};
            expected += field_texts(window->tab1, names);
            expected << "0x" + QString::number(cycle.word1, 16).toUpper()
                     << "0x" + QString::number(cycle.word2, 16).toUpper() << QString();
            // the words are the ones the tab's lamps show
            const auto& bits = measure::lamp_bits();
            for (const auto& bit : bits) {
                const bool red = find<Lamp>(window->tab1, bit.name)->color() == LampColor::red;
                if (red != measure::lamp_lit(bit, cycle.word1, cycle.word2))
                    failures << "lamp " + bit.name;
            }
            if (lines.size() != cycles + 1 || fields != expected)
                failures << lines.value(lines.size() - 1) + "\n  expected " + expected.join(';');
        });
        start_polling();
        QTRY_VERIFY_WITH_TIMEOUT(cycles >= 5, 20000);
        press(window->tab1, "stopread");
        QTRY_VERIFY_WITH_TIMEOUT(!window->tab1->polling(), 10000);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));

        const QStringList lines = lines_on_disk(path);
        const QStringList header = QStringList{"Время"} + labels +
                                   QStringList{"Слово состояния 1", "Слово состояния 2", "Сбой"};
        QCOMPARE(lines[0].split(';'), header);
        const int flow_reads = take_traffic(link->meter).count(QStringLiteral("I 332799 2"));
        QCOMPARE(lines.size() - 1, flow_reads);
        QCOMPARE(cycles, flow_reads);
        QVERIFY(QFileInfo(path).fileName().startsWith("izmereniya-adr1-" +
                                                      QDate::currentDate().toString(Qt::ISODate)));
    }

    // The file deleted while recording: the next row notices, begins a new file with its
    // header in its place, and the window says so; no row goes into the deleted file.
    void deleted_file_begins_anew() {
        QString path;
        int cycles = 0;
        connect(window->tab1, &Tab1::cycle_read, this, [&](const measure::Cycle&) { ++cycles; });
        start_polling();
        QTRY_VERIFY_WITH_TIMEOUT(cycles >= 2, 20000);
        path = chart->measure_log()->current_path();
        QVERIFY(QFile::remove(path));
        const int before = chart->measure_log()->rows_written();
        QTRY_VERIFY_WITH_TIMEOUT(chart->measure_log()->rows_written() >= before + 2, 20000);
        press(window->tab1, "stopread");
        QTRY_VERIFY_WITH_TIMEOUT(!window->tab1->polling(), 10000);
        QCOMPARE(chart->measure_log()->current_path(), path);
        const QStringList lines = lines_on_disk(path);
        QVERIFY(lines.value(0).startsWith("Время;"));
        QCOMPARE(lines.size() - 1, chart->measure_log()->rows_written() - before);
        const QString said = QStringLiteral(
                                 "Файл %1 удалён или перемещён во время записи. Идёт запись в "
                                 "новый файл: %1")
                                 .arg(QDir::toNativeSeparators(path));
        QCOMPARE(chart->record_status->text(), said);
        QCOMPARE(chart->record_status->accessibleDescription(), said);
    }

    // A cut line fails the cycle: its row has the mark and no values; a new start of
    // polling goes on in the same file.
    void cut_line_gives_a_mark() {
        MessageBoxCatcher boxes;
        int good = 0, bad = 0;
        connect(window->tab1, &Tab1::cycle_read, this,
                [&](const measure::Cycle& c) { ++(c.ok ? good : bad); });
        start_polling();
        QTRY_VERIFY_WITH_TIMEOUT(good >= 2, 20000);
        link->meter.set_fault({sim::FaultKind::silence});
        QTRY_VERIFY_WITH_TIMEOUT(!window->tab1->polling(), 20000);
        QCOMPARE(bad, 1);
        QCOMPARE(boxes.seen.size(), 1);
        const QString path = chart->measure_log()->current_path();
        QStringList lines = lines_on_disk(path);
        QCOMPARE(lines.size(), 1 + good + 1);
        const QStringList failed = lines.last().split(';');
        QCOMPARE(failed.size(), 1 + 34 + 3);
        QCOMPARE(failed.mid(1, 36), QStringList(36, QString()));  // no value invented
        QCOMPARE(failed.last(), failed_cycle_mark);

        link->meter.clear_faults();
        const int before = good;
        start_polling();
        QTRY_VERIFY_WITH_TIMEOUT(good >= before + 2, 20000);
        press(window->tab1, "stopread");
        QTRY_VERIFY_WITH_TIMEOUT(!window->tab1->polling(), 10000);
        QCOMPARE(chart->measure_log()->current_path(), path);
        lines = lines_on_disk(path);
        QCOMPARE(lines.size(), 1 + good + bad);
        QCOMPARE(lines.filter(";" + failed_cycle_mark).size(), 1);
    }

    // Past the size limit a new file begins, each with its header; a new day begins a
    // new file too; no row is lost or doubled.
    void rotation() {
        QTemporaryDir folder;
        MeasureLog log(folder.path(), window->tab1->cycle_labels());
        const QDateTime start(QDate(2031, 3, 14), QTime(23, 59, 50));
        const qint64 row =
            measure_log_row(cycle_at(start.toMSecsSinceEpoch(), 1, 1), 34).size() + 1;
        log.set_size_limit(measure_log_header(window->tab1->cycle_labels()).size() + 4 + 3 * row);
        for (int i = 0; i < 14; ++i)
            QVERIFY(log.write(cycle_at(start.toMSecsSinceEpoch() + i * 1000, i, i, i != 4)));
        const QStringList files = QDir(folder.path()).entryList({"*.csv"}, QDir::Files, QDir::Name);
        // ten seconds in the first day (ten rows: four files), four in the next (two)
        QCOMPARE(files, QStringList({"izmereniya-2031-03-14-2.csv", "izmereniya-2031-03-14-3.csv",
                                     "izmereniya-2031-03-14-4.csv", "izmereniya-2031-03-14.csv",
                                     "izmereniya-2031-03-15-2.csv", "izmereniya-2031-03-15.csv"}));
        int rows = 0;
        for (const QString& f : files) {
            const QStringList lines = lines_on_disk(folder.filePath(f));
            QVERIFY(lines[0].startsWith("Время;"));
            QVERIFY(QFileInfo(folder.filePath(f)).size() <=
                    measure_log_header(window->tab1->cycle_labels()).size() + 4 + 3 * row);
            rows += lines.size() - 1;
        }
        QCOMPARE(rows, 14);
    }

    // The chart opens log files: one point for every read cycle, in time order, none
    // for a failed cycle or a last row cut short by a kill; the span reaches 7 days.
    void chart_opens_history() {
        QTemporaryDir folder;
        MeasureLog log(folder.path(), window->tab1->cycle_labels());
        const qint64 start = QDateTime(QDate(2031, 3, 14), QTime(12, 0)).toMSecsSinceEpoch();
        for (int i = 0; i < 100; ++i)
            QVERIFY(log.write(cycle_at(start + i * 3600'000LL, 1.5 * i, 0.5 * i, i % 10 != 3)));
        QFile file(log.current_path());
        QVERIFY(file.open(QIODevice::Append));
        file.write(measure_log_row(cycle_at(start + 101 * 3600'000LL, 7, 7), 34).left(40));
        file.close();
        const QStringList files = QDir(folder.path()).entryList({"*.csv"}, QDir::Files);
        QStringList paths;
        for (auto it = files.rbegin(); it != files.rend(); ++it) paths << folder.filePath(*it);

        QVERIFY(chart->open_log(paths));
        const auto& points = chart->chart->points();
        QCOMPARE(int(points.size()), 90);
        int k = 0;
        for (int i = 0; i < 100; ++i) {
            if (i % 10 == 3) continue;
            QCOMPARE(points[k].time_ms, start + i * 3600'000LL);
            QCOMPARE(points[k].flow, 1.5 * i);
            QCOMPARE(points[k].flow_avg, 0.5 * i);
            ++k;
        }
        chart->span->setCurrentIndex(chart->span->findText(QStringLiteral("7 сут")));
        QCOMPARE(chart->chart->span_minutes(), 7 * 24 * 60);
        chart->chart->resize(800, 400);
        const QString text = chart->chart->readout_at(chart->chart->width() - 21);
        QVERIFY2(text.contains(QStringLiteral("Q = 148.500 л/мин")), qPrintable(text));
        // live points wait until "Продолжить": then the history goes, and the live
        // points are kept for the longest span only, as before
        chart->take("1.000", "2.000");
        QCOMPARE(int(chart->chart->points().size()), 90);
        chart->pause();
        QVERIFY(!chart->chart->showing_history());
        QVERIFY(chart->chart->points().empty());
        chart->take("1.000", "2.000");
        QCOMPARE(int(chart->chart->points().size()), 1);
        chart->chart->add({QDateTime::currentMSecsSinceEpoch() + 8 * 24 * 3600'000LL, 3, 4});
        QCOMPARE(int(chart->chart->points().size()), 1);  // the one 8 days older went
        QVERIFY(chart->open_log(paths));  // and a log opens again over the live points
        QCOMPARE(int(chart->chart->points().size()), 90);

        QTemporaryDir other;
        QFile wrong(other.filePath("x.csv"));
        QVERIFY(wrong.open(QIODevice::WriteOnly));
        wrong.write("time;flow_lmin;flow_avg_lmin\n");
        wrong.close();
        QVERIFY(!chart->open_log({wrong.fileName()}));
        QVERIFY(chart->record_status->text().contains(QStringLiteral("не является записью")));
    }

    // Leaving "Измерения" would end the polling and so the recording: asked first. "Нет"
    // keeps the tab and the rows coming; "Да" ends the recording, said in red and why.
    void leaving_the_tab_while_recording_asks_first() {
        int rows = 0;
        connect(window->tab1, &Tab1::cycle_read, this, [&] { ++rows; });
        start_polling();
        QTRY_VERIFY_WITH_TIMEOUT(rows >= 1, 20000);
        {
            QuestionAnswer no(QStringLiteral("Нет"));
            window->tabs->setCurrentIndex(2);
            QCOMPARE(no.asked.size(), 1);
            QVERIFY2(no.asked[0].contains(QStringLiteral("запись остановится")),
                     qPrintable(no.asked[0]));
        }
        QCOMPARE(window->tabs->currentIndex(), 1);
        const int before = rows;
        QTRY_VERIFY_WITH_TIMEOUT(rows >= before + 2, 20000);
        QVERIFY(window->tab1->polling());
        QCOMPARE(chart->measure_log()->rows_written(), rows);

        QuestionAnswer yes(QStringLiteral("Да"));
        window->tabs->setCurrentIndex(2);
        QCOMPARE(yes.asked.size(), 1);
        QCOMPARE(window->tabs->currentIndex(), 2);
        QVERIFY(!chart->measure_log());
        QTRY_VERIFY_WITH_TIMEOUT(!window->tab1->polling(), 10000);
        const QString said = chart->record_status->text();
        QVERIFY2(said.contains(QStringLiteral("Запись остановлена")) &&
                     said.contains(QStringLiteral("«Основные параметры»")),
                 qPrintable(said));
        QCOMPARE(chart->record_status->styleSheet(), QStringLiteral("color: red"));
        QCOMPARE(chart->record_status->accessibleDescription(), said);
    }

    // The recording belongs to the meter of its first row: begun before the link opens,
    // its file takes that meter's address; a link opened to another meter ends it, and
    // no row of the other meter reaches the file.
    void recording_belongs_to_its_meter() {
        chart->stop_recording();
        link->close();
        QVERIFY(chart->start_recording(dir->path()));
        sim::Options another;
        another.serial_number = 2305099;  // another meter: its own serial number
        sim::Meter other(another);
        QVERIFY(other.start());
        auto connect_to = [this](const std::string& port) {
            if (window->link_open()) window->connect_button->click();  // "Закрыть"
            window->tab8->com_port->setEditText(QString::fromStdString(port));
            window->tab8->device_address->setText("1");
            window->tab8->response_timeout->setText("0.3");
            window->tab8->retries->setText("1");
            window->connect_button->click();
            return window->link_open();
        };
        auto one_polling = [this](sim::Meter& meter) {
            meter.clear_log();
            start_polling();
            const bool read = meter.wait_for_requests(29, std::chrono::seconds(5));
            press(window->tab1, "stopread");
            return QTest::qWaitFor([this] { return !window->tab1->polling(); }, 10000) && read;
        };

        QVERIFY(connect_to(link->meter.port()));
        QVERIFY(one_polling(link->meter));
        QVERIFY(chart->measure_log());
        const int rows = chart->measure_log()->rows_written();
        QVERIFY(rows >= 1);
        const QString path = chart->measure_log()->current_path();
        QVERIFY2(QFileInfo(path).fileName().startsWith("izmereniya-zn2305017-adr1-"), qPrintable(path));

        QVERIFY(connect_to(other.port()));
        QVERIFY(one_polling(other));
        QVERIFY(!chart->measure_log());
        QVERIFY2(chart->record_status->text().contains("связь перешла на другой прибор"),
                 qPrintable(chart->record_status->text()));
        QCOMPARE(lines_on_disk(path).size(), rows + 1);  // the header and the first meter's rows
        window->connect_button->click();
        other.stop();
    }

    // A file edited in a spreadsheet, the flows moved far to the right: refused as a
    // log, not read past what a row may hold.
    void history_refuses_a_reshaped_file() {
        QByteArray header = "Время";
        QByteArray row = "2031-03-14T10:00:00.000";
        for (int i = 0; i < 70; ++i) {
            header += ";столбец " + QByteArray::number(i);
            row += ";" + QByteArray::number(i);
        }
        header += ";Q, л/мин;Q ср. польз. л/мин;Сбой\n";
        row += ";1.5;2.5;\n";
        const QString path = QDir(dir->path()).filePath("reshaped.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(header + row);
        file.close();
        std::vector<FlowPoint> points;
        QString error;
        QVERIFY(!read_flow_history({path}, points, error));
        QVERIFY2(error.contains("не является записью измерений"), qPrintable(error));
        QVERIFY(points.empty());
    }
};

QTEST_MAIN(TestMeasureLog)
#include "tst_measure_log.moc"
