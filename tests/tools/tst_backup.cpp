// The settings backup against a simulated meter: the saved file, the comparison,
// the restore on the wire and its read-back, files that are refused before any
// traffic, the link settings written last and only when ticked, and a file from
// another meter.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "link/sequence.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "link/traffic.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tools/backup/backup_window.h"

using JsonEdit = std::function<void(QByteArray&)>;
Q_DECLARE_METATYPE(JsonEdit)
Q_DECLARE_METATYPE(sim::Fault)

namespace {

const QString identification = QStringLiteral("КАЛМИР КСИ Ду50 01");

// The registers of a setting as the meter holds them now, as a write would send them.
QString meter_words(sim::Meter& meter, const Setting& s) {
    if (register_count(s.kind) == 1) return QString::number(meter.word(s.reference));
    const uint32_t v = meter.u32(s.reference);
    return QStringLiteral("%1 %2").arg(v >> 16).arg(v & 0xFFFF);
}

// Edits the first setting entry of `reference` in a saved file.
void edit_setting(QByteArray& json, int reference, const std::function<void(QJsonObject&)>& edit) {
    QJsonObject root = QJsonDocument::fromJson(json).object();
    QJsonArray settings = root.value("settings").toArray();
    for (int i = 0; i < settings.size(); ++i) {
        QJsonObject o = settings[i].toObject();
        if (o.value("reference").toInt() != reference) continue;
        edit(o);
        settings[i] = o;
    }
    root.insert("settings", settings);
    json = QJsonDocument(root).toJson();
}

// A setting of a restore: its words in the saved file, its words on the meter when the
// restore starts, and the file's value as the window shows it.
struct Restorable {
    int reference;
    QString in_file, changed, shown;
};
// Eight settings of every kind, in the order a restore writes them.
std::vector<Restorable> eight_settings() {
    return {
        {432779, "0 1001", "0 2002", "1001"},
        {400137, "3", "5", "3"},
        {449437, float_words(12.5f), float_words(20.0f), "12.5"},
        {400147, "4", "6", "4"},
        {449467, float_words(998.0f), float_words(1100.0f), "998.0"},
        {400191, "20", "25", "20"},
        {449443, float_words(0.25f), float_words(0.5f), "0.25000"},
        {416407, "50", "80", "50"},
    };
}

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    BackupWindow* window = nullptr;
    QTemporaryDir* dir = nullptr;
    QStringList questions;  // "title|text" of every question asked
    bool answer = true;

    sim::Meter& meter() { return link->meter; }
    QString path(const QString& name) const { return dir->filePath(name); }

    // Rows of the differences table: "page|label|file value|meter value|tick".
    QStringList rows() const {
        QStringList out;
        for (int r = 0; r < window->table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c < 5; ++c) cells << window->table->item(r, c)->text();
            auto* tick = window->table->item(r, 0);
            cells << (!(tick->flags() & Qt::ItemIsUserCheckable) ? "-"
                      : tick->checkState() == Qt::Checked        ? "x"
                                                                 : " ");
            out << cells.join('|');
        }
        return out;
    }
    void tick(const QString& label, bool on) {
        for (int r = 0; r < window->table->rowCount(); ++r)
            if (window->table->item(r, 2)->text() == label)
                window->table->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Rows of a restore's result: "page|label|file value|result".
    QStringList result_rows() const {
        QStringList out;
        for (int r = 0; r < window->table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c < 5; ++c) cells << window->table->item(r, c)->text();
            out << cells.join('|');
        }
        return out;
    }
    // Puts register words ("high low", or one word) into the meter at `reference`.
    void put_words(int reference, const QString& words) {
        const QStringList each = words.split(' ');
        for (int i = 0; i < each.size(); ++i)
            meter().set_word(reference + i, static_cast<uint16_t>(each[i].toUInt()));
    }
    QString words_of(int reference) { return meter_words(meter(), *find_setting(reference)); }
    QStringList writes(const QStringList& traffic) const {
        QStringList w;
        for (const QString& line : traffic)
            if (line.startsWith("W ")) w << line;
        return w;
    }

private slots:
    void initTestCase() { link = new MeterLink; }
    void cleanupTestCase() { delete link; }
    void init() {
        link->meter.set_live(false);
        link->meter.clear_faults();
        QVERIFY(link->open());
        dir = new QTemporaryDir;
        questions.clear();
        answer = true;
        window = new BackupWindow([] { return identification; });
        window->ask = [this](const QString& title, const QString& text) {
            questions << title + "|" + text;
            return answer;
        };
        window->show();
    }
    void cleanup() {
        delete window;
        delete dir;
        const bool hung_up = link_was_lost();
        link->close();
        if (hung_up) {  // the test hung the line up: the meter gets a new one
            meter().stop();
            QVERIFY(meter().start());
        }
    }

    // The file holds every setting of the table as the meter holds it, read in table
    // order, with the meter's identification, serial number and the program version;
    // a failed read is recorded as failed.
    void save_holds_every_setting() {
        meter().set_u32(432777, 123456);
        meter().set_word(400135, 15);    // a cut-off of 1.5 %
        meter().set_u32(432775, 90000);  // 25 hours of operation
        meter().set_fault({sim::FaultKind::exception, 449467, 449467});
        meter().clear_log();
        QVERIFY(window->save_to(path("meter.json")));
        meter().clear_faults();
        QCOMPARE(questions, QStringList({QStringLiteral("Сохранение настроек|Не прочитано 1 из "
                                                        "%1. Сохранить всё равно?")
                                             .arg(settings_table().size())}));

        QStringList expected_traffic;
        for (const Setting& s : settings_table())
            expected_traffic
                << QStringLiteral("R %1 %2").arg(s.reference).arg(register_count(s.kind));
        QCOMPARE(take_traffic(meter()), expected_traffic);

        QFile file(path("meter.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString error;
        auto backup = backup_from_json(file.readAll(), error);
        QVERIFY2(backup, qPrintable(error));
        QCOMPARE(backup->identification, identification);
        QCOMPARE(backup->serial_number, std::optional<long long>(123456));
        QCOMPARE(backup->program_version, QStringLiteral(KALMIR_VERSION));
        QVERIFY(QDateTime::fromString(backup->date, Qt::ISODate).isValid());
        QCOMPARE(backup->settings.size(), settings_table().size());
        for (std::size_t i = 0; i < settings_table().size(); ++i) {
            const Setting& s = settings_table()[i];
            const SavedSetting& saved = backup->settings[i];
            QCOMPARE(saved.reference, s.reference);
            QCOMPARE(saved.label, s.label);
            if (s.reference == 449467) {
                QVERIFY(!saved.ok);
                continue;
            }
            QVERIFY2(saved.ok, qPrintable(s.label));
            QStringList words;
            for (uint16_t w : saved.words) words << QString::number(w);
            QCOMPARE(words.join(' '), meter_words(meter(), s));
            QCOMPARE(saved.value, shown_value(s, saved.words));
        }
        QCOMPARE(find_setting(449399)->format, format_float1);  // Q = 100 %
        QCOMPARE(backup->find(449399)->value, QString::number(meter().to_float(449399), 'f', 1));
        // the raw words are kept; the value is as the page shows it, in its units
        QCOMPARE(backup->find(400135)->words, std::vector<uint16_t>{15});
        QCOMPARE(backup->find(400135)->value, QStringLiteral("1.5"));
        QCOMPARE(backup->find(432775)->value, QStringLiteral("25.00"));
        QVERIFY(window->status->text().contains("не прочитано: 1"));
    }

    // Save, change three settings, compare: exactly those three; restore: exactly
    // their three writes, then their read-back, and the meter holds the saved values.
    void save_change_compare_restore() {
        QVERIFY(window->save_to(path("before.json")));
        const QString filter = QString::number(meter().word(400147));
        const uint32_t object = meter().u32(432779);
        const float density = meter().to_float(449467);
        meter().set_word(400147, meter().word(400147) == 7 ? 8 : 7);
        meter().set_u32(432779, object + 1000);
        meter().set_float(449467, density + 12.5f);

        QVERIFY(window->compare_with_meter(path("before.json")));
        QCOMPARE(rows(), QStringList({
                             QStringLiteral("Основные параметры|Номер объекта|%1|%2|x")
                                 .arg(object)
                                 .arg(object + 1000),
                             QStringLiteral("Доп. настройки|Константа фильтра|%1|%2|x")
                                 .arg(filter)
                                 .arg(meter().word(400147)),
                             QStringLiteral("Доп. настройки|Плотность вещества, кг/м3|%1|%2|x")
                                 .arg(QString::number(density, 'f', 1))
                                 .arg(QString::number(density + 12.5f, 'f', 1)),
                         }));
        QVERIFY(window->restore_button->isEnabled());

        meter().clear_log();
        press(window, "restoresettings");
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].startsWith("Восстановление настроек|"));
        for (const char* label : {"Номер объекта", "Константа фильтра", "Плотность вещества"})
            QVERIFY2(questions[0].contains(QString::fromUtf8(label)), qPrintable(questions[0]));
        // the serial number of the meter on the line first, then each write is read back
        // before the next one goes out
        QCOMPARE(
            take_traffic(meter()),
            QStringList({"R 432777 2", QStringLiteral("W 432779 %1 %2").arg(object >> 16).arg(object & 0xFFFF),
                         "R 432779 2", "W 400147 " + filter, "R 400147 1",
                         "W 449467 " + float_words(density), "R 449467 2"}));
        QCOMPARE(meter().u32(432779), object);
        QCOMPARE(QString::number(meter().word(400147)), filter);
        QCOMPARE(meter().to_float(449467), density);
        const QString confirmed = QStringLiteral("записано, прочитано обратно: совпадает");
        QCOMPARE(result_rows(),
                 QStringList({QStringLiteral("Основные параметры|Номер объекта|%1|").arg(object) +
                                  confirmed,
                              "Доп. настройки|Константа фильтра|" + filter + "|" + confirmed,
                              "Доп. настройки|Плотность вещества, кг/м3|" +
                                  QString::number(density, 'f', 1) + "|" + confirmed}));
        QCOMPARE(window->status->text(), QStringLiteral("Записано и подтверждено: 3 из 3"));
        QCOMPARE(window->status->styleSheet(), QString());
        QVERIFY(!window->restore_button->isEnabled());
    }

    // Eight ticked settings of every kind, restored while the meter misbehaves in one
    // way: each setting's result, the summary counted from them, the exact requests (none
    // after a lost link) and what the meter holds afterwards.
    // wire: per setting "WR" written and read back, "W" written only, "" nothing sent;
    // held: per setting 1 when the meter holds the file's value afterwards.
    void restore_outcomes_data() {
        using sim::FaultKind;
        QTest::addColumn<sim::Fault>("fault");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QStringList>("wire");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("window_closes");  // the lost link at once, as the window does
        const QString ok = QStringLiteral("записано, прочитано обратно: совпадает");
        const QString not_tried = QStringLiteral("не выполнялось: восстановление остановлено");
        QTest::newRow("the port vanishes after the 3rd write")
            << sim::Fault{FaultKind::hang_up, 400147, 400147}
            // the 4th write reached the meter before the line went: sent, not confirmed
            << QStringList{ok,        ok,        ok,        "не подтверждено: связь потеряна",
                           not_tried, not_tried, not_tried, not_tried}
            << QStringList{"WR", "WR", "WR", "W", "", "", "", ""} << "11100000"
            << "Записано и подтверждено: 3 из 8; не подтверждено: 1; не выполнялось: 4. Связь "
               "потеряна." << false;
        QTest::newRow("one write answered with exception 4")
            << sim::Fault{FaultKind::exception, 400147, 400147, {}, 4, -1, 6}
            << QStringList{ok, ok, ok, "не записано: прибор отказал, исключение 4", ok, ok, ok, ok}
            << QStringList{"WR", "WR", "WR", "W", "WR", "WR", "WR", "WR"} << "11101111"
            << "Записано и подтверждено: 7 из 8; не записано: 1" << false;
        QTest::newRow("one write unanswered")
            << sim::Fault{FaultKind::silence, 416407, 416407, {}, 2, -1, 6}
            << QStringList{ok, ok, ok, ok, ok, ok, ok, "не подтверждено: нет ответа"}
            << QStringList{"WR", "WR", "WR", "WR", "WR", "WR", "WR", "W"} << "11111110"
            << "Записано и подтверждено: 7 из 8; не подтверждено: 1" << false;
        // the meter took the write but its answer came garbled: not confirmed
        QTest::newRow("one write's answer garbled")
            << sim::Fault{FaultKind::bad_crc, 449467, 449467, {}, 2, -1, 16}
            << QStringList{ok, ok, ok, ok, "не подтверждено: ответ искажён", ok, ok, ok}
            << QStringList{"WR", "WR", "WR", "WR", "W", "WR", "WR", "WR"} << "11111111"
            << "Записано и подтверждено: 7 из 8; не подтверждено: 1" << false;
        QTest::newRow("one read-back refused")
            << sim::Fault{FaultKind::exception, 400191, 400191, {}, 2, -1, 3}
            << QStringList{ok, ok, ok, ok, ok, "записано, прочитать обратно не удалось", ok, ok}
            << QStringList{"WR", "WR", "WR", "WR", "WR", "WR", "WR", "WR"} << "11111111"
            << "Записано и подтверждено: 7 из 8; записано, не прочитано обратно: 1" << false;
        QTest::newRow("the port vanishes at the 2nd read-back")
            << sim::Fault{FaultKind::hang_up, 400137, 400137, {}, 2, -1, 3}
            << QStringList{ok,        "записано, прочитать обратно не удалось: связь потеряна",
                           not_tried, not_tried,
                           not_tried, not_tried,
                           not_tried, not_tried}
            << QStringList{"WR", "WR", "", "", "", "", "", ""} << "11000000"
            << "Записано и подтверждено: 1 из 8; записано, не прочитано обратно: 1; не "
               "выполнялось: 6. Связь потеряна."
            << false;
        QTest::newRow("the port vanishes after the 3rd write, the window closing it")
            << sim::Fault{FaultKind::hang_up, 400147, 400147}
            << QStringList{ok,        ok,        ok,        "не подтверждено: связь потеряна",
                           not_tried, not_tried, not_tried, not_tried}
            << QStringList{"WR", "WR", "WR", "W", "", "", "", ""} << "11100000"
            << "Записано и подтверждено: 3 из 8; не подтверждено: 1; не выполнялось: 4. Связь "
               "потеряна."
            << true;
        QTest::newRow("the port vanishes at the 2nd read-back, the window closing it")
            << sim::Fault{FaultKind::hang_up, 400137, 400137, {}, 2, -1, 3}
            << QStringList{ok,        "записано, прочитать обратно не удалось: связь потеряна",
                           not_tried, not_tried,
                           not_tried, not_tried,
                           not_tried, not_tried}
            << QStringList{"WR", "WR", "", "", "", "", "", ""} << "11000000"
            << "Записано и подтверждено: 1 из 8; записано, не прочитано обратно: 1; не "
               "выполнялось: 6. Связь потеряна."
            << true;
    }
    void restore_outcomes() {
        QFETCH(sim::Fault, fault);
        QFETCH(QStringList, results);
        QFETCH(QStringList, wire);
        QFETCH(QString, held);
        QFETCH(QString, summary);
        QFETCH(bool, window_closes);
        const auto eight = eight_settings();
        for (const Restorable& r : eight) put_words(r.reference, r.in_file);
        QVERIFY(window->save_to(path("before.json")));
        for (const Restorable& r : eight) put_words(r.reference, r.changed);
        QVERIFY(window->compare_with_meter(path("before.json")));
        QCOMPARE(rows().size(), 8);
        for (const QString& row : rows()) QVERIFY2(row.endsWith("|x"), qPrintable(row));

        meter().set_fault(fault);
        meter().clear_log();
        const uint64_t before_restore = traffic::last_number();
        if (window_closes) watch_link_lost([] { config::c_program->close_connection(); });
        press(window, "restoresettings");
        watch_link_lost(nullptr);
        if (window_closes) {
            QVERIFY(!link_was_lost());  // the close cleared it
            meter().stop();             // the line was hung up: the meter gets a new one
            QVERIFY(meter().start());
        }

        // the serial number first: the meter is the file's
        QStringList traffic = {QStringLiteral("R 432777 2")}, shown;
        for (std::size_t i = 0; i < eight.size(); ++i) {
            const Restorable& r = eight[i];
            const Setting* s = find_setting(r.reference);
            if (wire[i].contains('W'))
                traffic << QStringLiteral("W %1 %2").arg(r.reference).arg(r.in_file);
            if (wire[i].contains('R'))
                traffic << QStringLiteral("R %1 %2").arg(r.reference).arg(register_count(s->kind));
            shown << QStringList{s->page, s->label, r.shown, results[i]}.join('|');
        }
        QCOMPARE(take_traffic(meter()), traffic);
        // the monitor's own record: not one try after the loss, not even one left unsent
        QStringList tried, asked;
        for (const traffic::Entry& e : traffic::entries_after(before_restore))
            tried << QStringLiteral("%1 %2").arg(e.function == 3 ? "R" : "W").arg(e.reference);
        for (const QString& line : traffic) asked << line.section(' ', 0, 1);
        QCOMPARE(tried, asked);
        QCOMPARE(window->table->horizontalHeaderItem(4)->text(), QStringLiteral("Результат"));
        QCOMPARE(result_rows(), shown);
        QCOMPARE(window->status->text(), summary);
        QCOMPARE(window->status->styleSheet(), QStringLiteral("color: red"));
        for (std::size_t i = 0; i < eight.size(); ++i)
            QCOMPARE(words_of(eight[i].reference) == eight[i].in_file, held[int(i)] == '1');
        QVERIFY(!window->restore_button->isEnabled());
    }

    // The link closed between the comparison and the restore: the first write is not
    // sent, and nothing after it is tried.
    void restore_without_a_link_stops_at_once() {
        const auto eight = eight_settings();
        for (const Restorable& r : eight) put_words(r.reference, r.in_file);
        QVERIFY(window->save_to(path("before.json")));
        for (const Restorable& r : eight) put_words(r.reference, r.changed);
        QVERIFY(window->compare_with_meter(path("before.json")));
        link->close();
        meter().clear_log();
        const uint64_t before_restore = traffic::last_number();
        press(window, "restoresettings");
        QCOMPARE(take_traffic(meter()), QStringList());
        // tried, not sent: the serial number's read and the first write
        QCOMPARE(int(traffic::entries_after(before_restore).size()), 2);
        QStringList results;
        for (const QString& row : result_rows()) results << row.section('|', 3);
        const QString not_tried = QStringLiteral("не выполнялось: восстановление остановлено");
        QCOMPARE(results, QStringList({"не записано: нет связи", not_tried, not_tried, not_tried,
                                       not_tried, not_tried, not_tried, not_tried}));
        QCOMPARE(window->status->text(),
                 QStringLiteral(
                     "Записано и подтверждено: 0 из 8; не записано: 1; не выполнялось: 7. Нет "
                     "связи."));
    }

    // A read-back that gives another value names it; the summary counts it apart.
    void differing_read_back_is_named() {
        Restored r;
        r.wanted = {400147, QStringLiteral("Константа фильтра"), true, {4}, QStringLiteral("4")};
        r.result = RestoreResult::differs;
        r.read_back = std::vector<uint16_t>{6};
        QCOMPARE(result_text(r), QStringLiteral("записано, прочитано обратно: 6 — не совпадает"));
        RestoreReport report;
        report.settings = {r};
        QCOMPARE(summary_text(report),
                 QStringLiteral("Записано и подтверждено: 0 из 1; записано, прочитано другое "
                                "значение: 1"));
    }

    // "Отмена" pressed while the line settles after a write that went unanswered: the next
    // setting's write, already handed to the link, never goes out.
    void cancel_while_the_line_settles_sends_nothing_more() {
        QVERIFY(link->open(400, 2));
        const auto eight = eight_settings();
        for (const Restorable& r : eight) put_words(r.reference, r.in_file);
        QVERIFY(window->save_to(path("before.json")));
        for (const Restorable& r : eight) put_words(r.reference, r.changed);
        QVERIFY(window->compare_with_meter(path("before.json")));
        const Setting* first = find_setting(eight[0].reference);
        meter().set_fault({sim::FaultKind::silence, first->reference, first->reference});
        meter().clear_log();
        // two tries of 0.4 s, then the line settles for up to 0.8 s before the next write
        QTimer::singleShot(1100, [] { cancel_sequence(); });
        press(window, "restoresettings");
        QTest::qWait(1500);
        const QString write = QStringLiteral("W %1 %2").arg(first->reference).arg(eight[0].in_file);
        QCOMPARE(take_traffic(meter()), QStringList({"R 432777 2", write, write}));
        QStringList results;
        for (const QString& row : result_rows()) results << row.section('|', 3);
        QCOMPARE(results.value(0), QStringLiteral("не подтверждено: нет ответа"));
        QCOMPARE(results.value(1), QStringLiteral("не записано: восстановление отменено"));
        QCOMPARE(results.mid(2).filter("не выполнялось").size(), 6);
    }

    // "Отмена" while a write waits for its answer: what was confirmed stays so, the write
    // is not counted as made, nothing more is sent.
    void cancelled_restore_says_so() {
        QVERIFY(link->open(900));
        const auto eight = eight_settings();
        for (const Restorable& r : eight) put_words(r.reference, r.in_file);
        QVERIFY(window->save_to(path("before.json")));
        for (const Restorable& r : eight) put_words(r.reference, r.changed);
        QVERIFY(window->compare_with_meter(path("before.json")));
        meter().set_fault({sim::FaultKind::silence, 400147, 400147, {}, 2, -1, 6});
        meter().clear_log();
        QTimer canceller;
        connect(&canceller, &QTimer::timeout, this, [this] {
            auto* cancel = window->findChild<QPushButton*>("cancel_sequence");
            if (cancel && cancel->isVisible()) cancel->click();
        });
        canceller.start(10);
        press(window, "restoresettings");
        canceller.stop();
        QTest::qWait(1000);  // the abandoned write's wait ends; nothing follows it
        QStringList traffic = {"R 432777 2"};
        for (std::size_t i = 0; i < 4; ++i) {
            const Setting* s = find_setting(eight[i].reference);
            traffic << QStringLiteral("W %1 %2").arg(s->reference).arg(eight[i].in_file);
            if (i < 3)
                traffic << QStringLiteral("R %1 %2").arg(s->reference).arg(register_count(s->kind));
        }
        QCOMPARE(take_traffic(meter()), traffic);
        QStringList results;
        for (const QString& row : result_rows()) results << row.section('|', 3);
        const QString ok = QStringLiteral("записано, прочитано обратно: совпадает");
        const QString not_tried = QStringLiteral("не выполнялось: восстановление остановлено");
        // the write on the wire when "Отмена" came was waited for: sent, never confirmed
        QCOMPARE(results,
                 QStringList({ok, ok, ok, "не подтверждено: нет ответа, восстановление отменено",
                              not_tried, not_tried, not_tried, not_tried}));
        QCOMPARE(window->status->text(),
                 QStringLiteral("Записано и подтверждено: 3 из 8; не подтверждено: 1; не "
                                "выполнялось: 4. Восстановление отменено."));
    }

    // A save in which settings went unread asks first, with how many; "Нет" leaves the
    // good file byte for byte, "Да" replaces it whole. Either way no temporary file is
    // left beside it.
    void save_with_unread_settings_asks_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("Нет: the good file stays") << false;
        QTest::newRow("Да: the file is replaced") << true;
    }
    void save_with_unread_settings_asks() {
        QFETCH(bool, replace);
        QVERIFY(window->save_to(path("meter.json")));
        QCOMPARE(questions, QStringList());
        QFile good(path("meter.json"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        const QByteArray good_bytes = good.readAll();
        good.close();

        // every float setting refused, and one whole setting changed
        meter().set_word(400147, meter().word(400147) == 7 ? 8 : 7);
        meter().set_fault({sim::FaultKind::exception, 449001, 449999});
        int unread = 0;
        for (const Setting& s : settings_table()) unread += s.reference / 1000 == 449;
        const int total = static_cast<int>(settings_table().size());
        QVERIFY(unread > 0 && unread < total);
        answer = replace;
        meter().clear_log();
        QCOMPARE(window->save_to(path("meter.json")), replace);
        QCOMPARE(questions, QStringList({QStringLiteral("Сохранение настроек|Не прочитано %1 из "
                                                        "%2. Сохранить всё равно?")
                                             .arg(unread)
                                             .arg(total)}));
        QCOMPARE(take_traffic(meter()).size(), total);

        QFile now(path("meter.json"));
        QVERIFY(now.open(QIODevice::ReadOnly));
        const QByteArray now_bytes = now.readAll();
        if (!replace) {
            QCOMPARE(now_bytes, good_bytes);
            QCOMPARE(window->status->text(),
                     QStringLiteral("Сохранение отменено, файл не записан"));
        } else {
            QString error;
            auto saved = backup_from_json(now_bytes, error);
            QVERIFY2(saved, qPrintable(error));
            QCOMPARE(int(saved->settings.size()), total);
            int failed = 0;
            for (const SavedSetting& s : saved->settings) failed += !s.ok;
            QCOMPARE(failed, unread);
            QCOMPARE(saved->find(400147)->words, std::vector<uint16_t>{meter().word(400147)});
            QCOMPARE(window->status->text(),
                     QStringLiteral("Сохранено настроек: %1, из них не прочитано: %2")
                         .arg(total)
                         .arg(unread));
        }
        QCOMPARE(QDir(dir->path())
                     .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"meter.json"});
    }

    void refused_file_writes_nothing_data() {
        QTest::addColumn<JsonEdit>("edit");
        QTest::addColumn<QString>("reason");
        QTest::newRow("register word too large") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 416414, [](QJsonObject& o) { o["words"] = QJsonArray{70000}; });
        }) << "недопустимое значение регистра";
        QTest::newRow("byte setting over 255") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 400147, [](QJsonObject& o) {
                o["words"] = QJsonArray{300};
                o["value"] = "300";
            });
        }) << "недопустимое значение регистра";
        QTest::newRow("word not a number") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 400147, [](QJsonObject& o) { o["words"] = QJsonArray{"7"}; });
        }) << "недопустимое значение регистра";
        QTest::newRow("value edited, words not") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 449467, [](QJsonObject& o) { o["value"] = "1.0"; });
        }) << "не совпадает";
        QTest::newRow("one word of two") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 449467, [](QJsonObject& o) { o["words"] = QJsonArray{17530}; });
        }) << "число неверно";
        QTest::newRow("missing date") << JsonEdit([](QByteArray& j) {
            QJsonObject root = QJsonDocument::fromJson(j).object();
            root.remove("date");
            j = QJsonDocument(root).toJson();
        }) << "нет поля date";
        QTest::newRow("missing words") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 400147, [](QJsonObject& o) { o.remove("words"); });
        }) << "нет слов регистров";
        QTest::newRow("unknown setting") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 400147, [](QJsonObject& o) { o["reference"] = 400144; });
        }) << "такой настройки";
        QTest::newRow("truncated body")
            << JsonEdit([](QByteArray& j) { j.truncate(j.size() * 2 / 3); }) << "обрезан";
        QTest::newRow("empty file") << JsonEdit([](QByteArray& j) { j.clear(); }) << "обрезан";
    }
    // The meter is changed so that a restore would write; the damaged file is refused
    // before any traffic, and the restore button stays off.
    void refused_file_writes_nothing() {
        QFETCH(JsonEdit, edit);
        QFETCH(QString, reason);
        QVERIFY(window->save_to(path("good.json")));
        QFile good(path("good.json"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        QByteArray json = good.readAll();
        edit(json);
        QFile bad(path("bad.json"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(json);
        bad.close();
        meter().set_word(400147, meter().word(400147) == 3 ? 4 : 3);
        meter().set_float(449467, meter().to_float(449467) + 1);

        meter().clear_log();
        QVERIFY(!window->compare_with_meter(path("bad.json")));
        press(window, "restoresettings");
        QCOMPARE(take_traffic(meter()), QStringList());
        QVERIFY(!window->restore_button->isEnabled());
        QCOMPARE(window->table->rowCount(), 0);
        QVERIFY2(window->status->text().contains("не принят, в прибор ничего не записано"),
                 qPrintable(window->status->text()));
        QVERIFY2(window->status->text().contains(reason), qPrintable(window->status->text()));
        QVERIFY(questions.isEmpty());
    }

    // Address and bit rate are offered unticked; ticked, they are written after
    // every other setting.
    void link_settings_last_and_only_when_ticked() {
        QVERIFY(window->save_to(path("before.json")));
        const QString address = QString::number(meter().word(400001));
        const QString rate = QString::number(meter().word(400003));
        const QString rts = QString::number(meter().word(400002));
        meter().set_word(400001, 17);
        meter().set_word(400003, meter().word(400003) == 2 ? 3 : 2);
        meter().set_word(400002, meter().word(400002) + 5);
        meter().set_word(400189, meter().word(400189) == 0 ? 1 : 0);
        QVERIFY(window->compare_with_meter(path("before.json")));
        QStringList ticks;
        for (const QString& row : rows()) ticks << row.section('|', 1, 1) + row.right(1);
        QCOMPARE(ticks, QStringList({"Связь: Сетевой адрес ", "Связь: Задержка RTS, мсx",
                                     "Связь: Скорость бод ", "Блокировкаx"}));
        meter().clear_log();
        press(window, "restoresettings");
        QCOMPARE(
            writes(take_traffic(meter())),
            QStringList({"W 400002 " + rts, "W 400189 " + QString::number(meter().word(400189))}));

        meter().set_word(400189, meter().word(400189) == 0 ? 1 : 0);
        QVERIFY(window->compare_with_meter(path("before.json")));
        tick("Связь: Скорость бод", true);
        tick("Связь: Сетевой адрес", true);
        meter().clear_log();
        press(window, "restoresettings");
        QVERIFY(questions.last().contains("Сетевой адрес: 17 → " + address +
                                          " (последней: связь прервётся)"));
        QCOMPARE(writes(take_traffic(meter())),
                 QStringList({"W 400189 " + QString::number(meter().word(400189)),
                              "W 400001 " + address, "W 400003 " + rate}));
    }

    // A file of another serial number asks first; "no" writes nothing. The serial
    // number itself is offered unticked.
    void other_meter_asks_first() {
        meter().set_u32(432777, 1111);
        QVERIFY(window->save_to(path("other.json")));
        meter().set_u32(432777, 2222);
        meter().set_word(400193, meter().word(400193) == 0 ? 1 : 0);
        QVERIFY(window->compare_with_meter(path("other.json")));
        QCOMPARE(rows().size(), 2);
        QVERIFY(rows()[0].startsWith("Индикатор|Диапазон контраста|"));
        QCOMPARE(rows()[1], QStringLiteral("Калибровка|Серийный номер|1111|2222| "));
        answer = false;
        meter().clear_log();
        press(window, "restoresettings");
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].startsWith("Другой прибор|"));
        QVERIFY(questions[0].contains("1111") && questions[0].contains("2222"));
        QCOMPARE(writes(take_traffic(meter())), QStringList());
        answer = true;
        press(window, "restoresettings");
        QCOMPARE(questions.size(), 3);  // the other meter, then the list
        QCOMPARE(writes(take_traffic(meter())).size(), 1);
        QCOMPARE(meter().u32(432777), 2222u);
    }

    void compare_two_files() {
        QVERIFY(window->save_to(path("a.json")));
        const int units = meter().word(400139);
        meter().set_word(400139, units == 0 ? 1 : 0);
        QVERIFY(window->save_to(path("b.json")));
        meter().clear_log();
        QVERIFY(window->compare_files(path("a.json"), path("b.json")));
        QCOMPARE(take_traffic(meter()), QStringList());
        QCOMPARE(rows(), QStringList({QStringLiteral("Индикатор|Единицы измерения расхода|%1|%2|-")
                                          .arg(units)
                                          .arg(units == 0 ? 1 : 0)}));
        QVERIFY(!window->restore_button->isEnabled());
    }

    // Without an answering meter nothing is saved and nothing is compared.
    void no_link_saves_nothing() {
        QVERIFY(window->save_to(path("good.json")));
        link->close();
        QVERIFY(!window->save_to(path("none.json")));
        QVERIFY(!QFile::exists(path("none.json")));
        QVERIFY(window->status->text().contains("Прибор не отвечает"));
        QVERIFY(!window->compare_with_meter(path("good.json")));
        QVERIFY(!window->restore_button->isEnabled());
        QCOMPARE(window->table->rowCount(), 0);
    }

    // "Отмена" in the progress stops the reads and leaves no file.
    void cancel_saves_nothing() {
        QTimer canceller;
        connect(&canceller, &QTimer::timeout, this, [this] {
            if (auto* progress = window->findChild<QProgressDialog*>())
                if (progress->value() >= 5) progress->cancel();
        });
        canceller.start(0);
        meter().clear_log();
        QVERIFY(!window->save_to(path("cancelled.json")));
        QVERIFY(!QFile::exists(path("cancelled.json")));
        const int reads = take_traffic(meter()).size();
        QVERIFY2(reads >= 5 && reads < int(settings_table().size()),
                 qPrintable(QString::number(reads)));
    }
};

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
