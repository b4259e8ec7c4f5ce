// The session's change log against a simulated meter: one entry a setting written,
// its value before and after checked against what the meter held before and after
// the write; page writes add no traffic; a refused write leaves no entry, a write
// the meter never confirms shows as not written; a restore's and an initialization's
// read-back decides the outcome; the window and its CSV show the same entries.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "link/change_log.h"
#include "link/sequence.h"
#include "meter/change_log_texts.h"
#include "support/fixture.h"
#include "tabs/add_params.h"
#include "tabs/ini.h"
#include "tools/backup/backup_window.h"
#include "tools/log/change_log_window.h"

namespace {

// The words the meter holds for the registers of `reference`.
std::vector<uint16_t> held(sim::Meter& meter, int reference, int count) {
    std::vector<uint16_t> words;
    for (int i = 0; i < count; ++i) words.push_back(meter.word(reference + i));
    return words;
}

// "page|label|before|written|outcome" of every entry.
QStringList rows() {
    QStringList out;
    for (const auto& e : change_log::entries()) {
        const ChangeTexts t = change_texts(e);
        out << QStringList{t.page, t.label, t.before, t.written, t.outcome}.join('|');
    }
    return out;
}

QStringList writes(const QStringList& traffic) {
    QStringList w;
    for (const QString& line : traffic)
        if (line.startsWith("W ")) w << line;
    return w;
}

const QString written = QStringLiteral("записано");
const QString equal = QStringLiteral("записано, прочитано обратно: совпадает");
// sent, never answered: the meter may hold it
const QString failed = QStringLiteral("не подтверждено: нет ответа");

}  // namespace

class TestChangeLog : public QObject, TabOnLink<Tab3> {
    Q_OBJECT

    // Presses `button` of the tab and checks each entry it adds against the meter's
    // registers before and after the press: the value before is what the meter held
    // (or "не прочитано" when the session never read it), the value written is what
    // it holds now.
    void press_and_check(const QString& button, const QList<int>& references, bool read_before) {
        std::vector<std::vector<uint16_t>> before;
        for (int reference : references)
            before.push_back(
                held(meter(), reference, register_count(find_setting(reference)->kind)));
        const size_t first = change_log::entries().size();
        meter().clear_log();
        press(tab, button);
        const QStringList traffic = take_traffic(meter());
        QCOMPARE(writes(traffic), traffic);  // no read added to a page's write
        const auto entries = change_log::entries();
        QCOMPARE(entries.size() - first, size_t(references.size()));
        for (int i = 0; i < references.size(); ++i) {
            const auto& e = entries[first + i];
            const Setting& s = *find_setting(references[i]);
            const auto after = held(meter(), s.reference, register_count(s.kind));
            QCOMPARE(e.reference, s.reference);
            QCOMPARE(e.origin, QStringLiteral("Доп. настройки"));
            const ChangeTexts t = change_texts(e);
            QCOMPARE(t.page, s.page);
            QCOMPARE(t.label, s.label);
            QCOMPARE(t.before, read_before ? shown_value(s, before[i]) : not_read_text);
            QCOMPARE(e.written, after);
            QCOMPARE(t.written, shown_value(s, after));
            QCOMPARE(t.outcome, written);
        }
    }

private slots:
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }
    void init() {
        QVERIFY(fresh_tab());
        change_log::clear();
        change_log::set_origin(QStringLiteral("Доп. настройки"));
    }
    void cleanup() { drop_tab(); }

    // A button that writes two settings makes two entries; after a read-all the
    // value before each write is the one read, in the page's units.
    void page_writes() {
        meter().set_word(416414, 40);
        meter().set_word(416415, 150);
        meter().set_float(449467, 998.5f);
        press(tab, "readall");
        type_into(tab, "empty_pipe", "55");
        type_into(tab, "ascending", "160");
        press_and_check("entryascending", {416414, 416415}, true);
        type_into(tab, "density", "1012.3");
        press_and_check("entrydensity", {449467}, true);
        // written again: the value before is the one the meter confirmed
        type_into(tab, "density", "1013.4");
        press_and_check("entrydensity", {449467}, true);
        QCOMPARE(
            rows().last(),
            QStringLiteral("Доп. настройки|Плотность вещества, кг/м3|1012.3|1013.4|") + written);
    }

    // Never read in this session: the value before is not known.
    void write_without_read() {
        type_into(tab, "ns_empty_pipe", "12");
        type_into(tab, "conductivity", "9");
        press_and_check("entryconductivity", {400145, 400146}, false);
    }

    void refused_write_leaves_no_entry() {
        type_into(tab, "density", "12,5.1");
        press(tab, "entrydensity");
        QVERIFY(take_traffic(meter()).isEmpty());
        QVERIFY(change_log::entries().empty());
    }

    // Every try unanswered: the entry says so, the meter keeps its value, and what it
    // holds afterwards is no longer taken as known.
    void failed_write_shows_as_failed() {
        meter().set_float(449467, 998.5f);
        press(tab, "readall");
        meter().set_fault({sim::FaultKind::silence, 449467, 449467});
        type_into(tab, "density", "1005.0");
        meter().clear_log();
        press(tab, "entrydensity");
        QCOMPARE(take_traffic(meter()), QStringList({"W 449467 " + float_words(1005.0f)}));
        QCOMPARE(meter().to_float(449467), 998.5f);
        QCOMPARE(
            rows(),
            QStringList({QStringLiteral("Доп. настройки|Плотность вещества, кг/м3|998.5|1005.0|") +
                         failed}));
        meter().clear_faults();
        press(tab, "entrydensity");
        QCOMPARE(rows().last(),
                 QStringLiteral("Доп. настройки|Плотность вещества, кг/м3|не прочитано|1005.0|") +
                     written);
    }

    // A read of the written register by the same handler is its read-back; a read
    // made later, by another handler, is not.
    void read_back_within_the_handler() {
        run_guarded([this] {
            write_discrete(5, 400147);
            meter().set_word(400147, 6);  // the meter keeps another value than it confirmed
            read_discrete(400147);
        });
        run_guarded([] { write_discrete(7, 400147); });
        QCoreApplication::processEvents();
        run_guarded([] { read_discrete(400147); });
        QCOMPARE(rows(), QStringList({
                             QStringLiteral("Доп. настройки|Константа фильтра|не прочитано|5|"
                                            "записано, прочитано обратно другое: 6"),
                             QStringLiteral("Доп. настройки|Константа фильтра|6|7|") + written,
                         }));
    }

    // Restore: each setting written from the file, before = what the comparison read
    // from the meter, read back by the restore itself.
    void restore() {
        QTemporaryDir dir;
        BackupWindow window([] { return QStringLiteral("КАЛМИР КСИ Ду50 01"); });
        window.ask = [](const QString&, const QString&) { return true; };
        QVERIFY(window.save_to(dir.filePath("before.json")));
        const uint16_t filter = meter().word(400147);
        const float density = meter().to_float(449467);
        meter().set_word(400147, filter == 7 ? 8 : 7);
        meter().set_float(449467, density + 12.5f);
        const auto changed_filter = held(meter(), 400147, 1);
        const auto changed_density = held(meter(), 449467, 2);
        change_log::clear();  // only the comparison's reads are known
        QVERIFY(window.compare_with_meter(dir.filePath("before.json")));
        meter().clear_log();
        press(&window, "restoresettings");
        QCOMPARE(writes(take_traffic(meter())).size(), 2);
        const auto entries = change_log::entries();
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(entries[0].origin, QStringLiteral("Настройки прибора: восстановление"));
        QCOMPARE(entries[0].before, changed_filter);
        QCOMPARE(entries[0].written, held(meter(), 400147, 1));
        QCOMPARE(entries[0].written, std::vector<uint16_t>{filter});
        QCOMPARE(entries[1].before, changed_density);
        QCOMPARE(entries[1].written, held(meter(), 449467, 2));
        for (const auto& e : entries) QCOMPARE(change_texts(e).outcome, equal);
    }

    // Initialization: every write an entry in the order sent, the command by its
    // button's text, and the read-back its own reading gives.
    void initialization() {
        Tab7 ini(nullptr);
        change_log::set_origin(QStringLiteral("Инициализация"));
        meter().set_word(416407, 50);
        type_into(&ini, "serial", "4321");
        meter().clear_log();
        press(&ini, "entryinitialize");
        const QStringList sent = writes(take_traffic(meter()));
        const auto entries = change_log::entries();
        QCOMPARE(int(entries.size()), sent.size());
        QStringList outcomes;
        for (int i = 0; i < sent.size(); ++i) {
            QCOMPARE(QStringLiteral("W %1").arg(entries[i].reference), sent[i].section(' ', 0, 1));
            const ChangeTexts t = change_texts(entries[i]);
            outcomes << QStringLiteral("%1 %2").arg(entries[i].reference).arg(t.outcome);
            if (entries[i].reference == 400163) {
                QCOMPARE(t.page, QStringLiteral("Инициализация"));
                QCOMPARE(t.label, QStringLiteral("Провести инициализацию"));
                QCOMPARE(t.written, QStringLiteral("1"));
            }
        }
        // what its reading after the writes reads again is read back; the rest is not
        for (int reference : {416407, 432777, 400009})
            QVERIFY2(outcomes.contains(QStringLiteral("%1 %2").arg(reference).arg(equal)),
                     qPrintable(outcomes.join('\n')));
        for (int reference : {449363, 432779, 400163})
            QVERIFY2(outcomes.contains(QStringLiteral("%1 %2").arg(reference).arg(written)),
                     qPrintable(outcomes.join('\n')));
    }

    // "Отмена" while the meter takes its time to answer a write: the request had gone
    // out, so its answer is waited for and the entry says what it was, never "не записано".
    void cancelled_write_is_what_it_was_data() {
        QTest::addColumn<int>("answer_ms");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("answered") << 300 << written;
        QTest::newRow("never answered") << -1 << failed;
    }
    void cancelled_write_is_what_it_was() {
        QFETCH(int, answer_ms);
        QFETCH(QString, outcome);
        QVERIFY(link->open(900));
        if (answer_ms < 0)
            meter().set_fault({sim::FaultKind::silence, 449467, 449467});
        else
            meter().set_fault(
                {sim::FaultKind::late, 449467, 449467, std::chrono::milliseconds(answer_ms)});
        type_into(tab, "density", "1001.5");
        QTimer::singleShot(100, [] { cancel_sequence(); });
        press(tab, "entrydensity");
        QCOMPARE(rows(), QStringList({QStringLiteral("Доп. настройки|Плотность вещества, кг/м3|"
                                                     "не прочитано|1001.5|") +
                                      outcome}));
        QCOMPARE(take_traffic(meter()), QStringList({"W 449467 " + float_words(1001.5f)}));
        QCOMPARE(change_log::known_words(449467, 2).empty(), answer_ms < 0);
    }

    // The window shows every entry as change_texts words it, and saves the same as CSV.
    void window_and_csv() {
        type_into(tab, "density", "1001.5");
        press(tab, "entrydensity");
        meter().set_fault({sim::FaultKind::silence, 400147, 400147});
        press(tab, "entrynumberobject");
        ChangeLogWindow window;
        QTRY_COMPARE(window.table->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            QStringList cells;
            for (int c = 2; c < 7; ++c) cells << window.table->item(row, c)->text();
            QCOMPARE(cells.join('|'), rows()[row]);
        }
        QTemporaryDir dir;
        QVERIFY(window.save_csv(dir.filePath("log.csv")));
        QFile file(dir.filePath("log.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(QStringLiteral("Время;Откуда;Страница;Настройка")));
        QCOMPARE(lines[1].section(';', 2, 7), QStringLiteral("Доп. настройки;Плотность вещества, "
                                                          "кг/м3;449467;не прочитано;1001.5;") +
                                               written);
        QCOMPARE(lines[2].section(';', 3, 4), QStringLiteral("Константа фильтра;400147"));
        QCOMPARE(lines[2].section(';', 7, 7), failed);
        QCOMPARE(lines[2].section(';', 8), change_log::current_meter());
        QCOMPARE(window.table->item(1, 7)->text(), change_log::current_meter());
    }
};

QTEST_MAIN(TestChangeLog)
#include "tst_change_log.moc"
