// Meters on one line in the main window: the "Прибор" list (first entry the connection
// tab's meter, "+" by address, the search's finds, kept across a close), a switch while
// the measurement tab polls (the worker's cycle ends first, no field ever shows the meter
// before), a switch that costs one exchange and gives every page its start state, a
// switch asked for during a sequence, and a strip where nothing is cut off.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/main_window.h"
#include "app/meter_selector.h"
#include "link/change_log.h"
#include "link/linklib.h"
#include "meter/change_log_texts.h"
#include "state/config.h"
#include "support/fixture.h"
#include "support/line_window.h"
#include "tabs/add_params.h"
#include "tabs/calibration.h"
#include "tabs/doser.h"
#include "tabs/indicator.h"
#include "tabs/ini.h"
#include "tabs/main_params.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tabs/system_settings.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_window.h"
#include "tools/chart/chart_window.h"
#include "tools/chart/flow_chart.h"
#include "tools/report/report_window.h"
#include "tools/scan/scan_window.h"

using namespace std::chrono_literals;

namespace {

// What a page shows, widget by widget in tree order: line edits' texts, lists' entries,
// checked states, lamps' colours.
QStringList page_state(QWidget* page) {
    QStringList state;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (auto* field = qobject_cast<QLineEdit*>(w)) {
            if (!qobject_cast<QComboBox*>(field->parentWidget()))
                state << QStringLiteral("%1=%2").arg(name, field->text());
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            state << QStringLiteral("%1#%2").arg(name, list->currentText());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->isCheckable())
                state << QStringLiteral("%1:%2").arg(name).arg(button->isChecked());
        } else if (auto* lamp = qobject_cast<Lamp*>(w)) {
            state << QStringLiteral("%1*%2").arg(name).arg(int(lamp->color()));
        }
    }
    return state;
}

// The measurement page's fields and lamps by name.
QMap<QString, QString> measured(QWidget* page) {
    QMap<QString, QString> shown;
    for (QLineEdit* field : page->findChildren<QLineEdit*>())
        shown[field->objectName()] = field->text();
    for (Lamp* lamp : page->findChildren<Lamp*>())
        shown[lamp->objectName()] = QString::number(int(lamp->color()));
    return shown;
}

// Values of every register the measurement cycle reads, different for each `k` (1, 2)
// and from the page's start texts where k is 1; the state bits and lamps are all set
// for k 1 and all clear for k 2.
void give_measurements(sim::Meter& m, int k) {
    const int floats[] = {332799, 349237, 349231, 349205, 332803, 332807, 332859, 332863,
                          332809, 349233, 349209, 349211, 349207, 349225, 349215};
    for (int i = 0; i < int(std::size(floats)); ++i)
        m.set_float(floats[i], float(k * 100 + i) + (floats[i] == 332803 ? 0.25f : 0.5f));
    m.set_u32(432775, uint32_t(k * 7200));
    // forward and reverse totals, volume then mass: sums and moduli differ too
    m.set_u32(332801, uint32_t(k * 1000));
    m.set_u32(332805, uint32_t(k * 300));
    m.set_u32(332857, uint32_t(k * 1000 + 5));
    m.set_u32(332861, uint32_t(k * 300 + 1));
    m.set_u32(332793, uint32_t(k * 30));
    m.set_word(300050, uint16_t(k));
    m.set_word(316398, uint16_t(k * 4000 + 321));
    m.set_u32(332795, k == 1 ? 0xFFC8 : 0);
    m.set_u32(332797, k == 1 ? 0x7B : 0);
    m.set_word(316483, k == 1 ? 0xABCD : 0x1234);
    m.set_word(300039, uint16_t(k));
    m.set_word(300040, uint16_t(k));
    m.set_word(316396, uint16_t(k * 111));
}

}  // namespace

class TestMeters : public QObject, WindowOnLine {
    Q_OBJECT

    MeterSelector* selector() { return window->meter_selector; }
    QStringList entries() {
        QStringList texts;
        for (int i = 0; i < selector()->list->count(); ++i) texts << selector()->list->itemText(i);
        return texts;
    }
    // One whole measurement cycle on the meter now chosen; what the page shows after it.
    QMap<QString, QString> one_cycle() {
        window->tabs->setCurrentIndex(1);
        line->take();
        press(window->tab1, "startread");
        if (!line->host().wait_for_requests(29, 5s)) qWarning("no whole cycle");
        press(window->tab1, "stopread");
        if (!QTest::qWaitFor([this] { return !window->tab1->polling(); }, 5000))
            qWarning("the worker did not end");
        return measured(window->tab1);
    }

private slots:
    void initTestCase() { start_line(); }
    void cleanupTestCase() { stop_line(); }
    void init() { fresh_window(); }
    void cleanup() { drop_window(); }

    // The first entry is the connection tab's meter, with its identification.
    void first_entry_is_the_connected_meter() {
        QVERIFY(!selector()->list->isEnabled());
        QVERIFY(!selector()->add_button->isEnabled());
        QCOMPARE(selector()->list->accessibleName(), QStringLiteral("Прибор"));
        connect_link();
        QCOMPARE(entries(), QStringList({"1 — КАЛМИР КСИ Ду50 01"}));
        QVERIFY(selector()->list->isEnabled());
        QCOMPARE(selector()->current_address(), 1);
    }

    // "+": one exchange, the identification, to the new address; the link stays on the
    // meter chosen. A silent address is said so and not listed.
    void add_by_address_reads_its_identification() {
        MessageBoxCatcher boxes;
        connect_link();
        add_by_address(7);
        QCOMPARE(line->take(), QStringList({"7:ID"}));
        QCOMPARE(entries(), QStringList({"1 — КАЛМИР КСИ Ду50 01", "7 — КАЛМИР КСИ Ду80 02"}));
        QCOMPARE(selector()->current_address(), 1);
        QCOMPARE(config::device_num, 1);
        QCOMPARE(read_16(400001).text(), QStringLiteral("1"));
        QCOMPARE(line->take(), QStringList({"1:R 400001 1"}));

        add_by_address(9);
        QCOMPARE(line->take(), QStringList({"9:ID", "9:ID"}));
        QCOMPARE(entries().size(), 2);
        QCOMPARE(boxes.seen, QStringList({"Добавить прибор|Прибор с адресом 9 не ответил.\n"
                                          "В список не добавлен."}));
    }

    // "+" while the measurement tab polls: the identification goes to the new address
    // between the worker's exchanges, and the worker's reads all stay on the meter chosen.
    void add_while_polling_leaves_the_worker_on_its_meter() {
        MessageBoxCatcher boxes;
        give_measurements(line->at(1), 1);
        give_measurements(line->at(7), 2);
        connect_link();
        const auto before = one_cycle();
        window->tabs->setCurrentIndex(1);
        press(window->tab1, "startread");
        QVERIFY(line->host().wait_for_requests(10, 5s));
        add_by_address(7);
        press(window->tab1, "stopread");
        QTRY_VERIFY_WITH_TIMEOUT(!window->tab1->polling(), 5000);
        const QStringList traffic = line->take();
        QCOMPARE(traffic.filter(QRegularExpression("^7:")), QStringList({"7:ID"}));
        QVERIFY(traffic.size() > 11);
        QCOMPARE(measured(window->tab1), before);
        QCOMPARE(boxes.seen, QStringList());
    }

    // The switch while the measurement worker polls: its cycle ends on the old meter
    // (no message), every field goes back to its start text, and from then on only the
    // new meter's values are shown.
    void switch_while_measurement_polls() {
        MessageBoxCatcher boxes;
        give_measurements(line->at(1), 1);
        give_measurements(line->at(7), 2);
        connect_link();
        add_by_address(7);
        window->open_chart();
        const auto start = measured(window->tab1);

        choose(7);
        const auto shown7 = one_cycle();
        QCOMPARE(shown7.value("flow_lmin"), QStringLiteral("200.500"));
        choose(1);
        const auto shown1 = one_cycle();
        QCOMPARE(shown1.value("flow_lmin"), QStringLiteral("100.500"));
        QCOMPARE(shown1.keys(), start.keys());
        for (const QString& name : start.keys()) {
            QVERIFY2(shown1[name] != start[name], qPrintable(name + " shows its start text"));
            QVERIFY2(shown1[name] != shown7[name], qPrintable(name + " the same on both"));
        }

        // polling meter 1, in the middle of a cycle
        window->tabs->setCurrentIndex(1);
        press(window->tab1, "startread");
        QVERIFY(line->host().wait_for_requests(29 + 12, 5s));
        QVERIFY(!window->chart_window->chart->points().empty());
        choose(7);
        QCOMPARE(boxes.seen, QStringList());
        QCOMPARE(config::device_num, 7);
        QCOMPARE(window->device_name->text(), QStringLiteral("КАЛМИР КСИ Ду80 02"));
        QCOMPARE(window->tabs->currentIndex(), 1);
        QCOMPARE(config::tab_num.load(), 1);
        QVERIFY(!window->tab1->polling());
        QCOMPARE(measured(window->tab1), start);
        QVERIFY(window->chart_window->chart->points().empty());
        // on the wire: the worker ended after its exchange on meter 1 (its cycle left
        // unfinished), then the identification; nothing of meter 1 after it
        const QStringList traffic = line->take();
        const qsizetype first7 = traffic.indexOf(QRegularExpression("7:.*"));
        QCOMPARE(traffic.mid(first7), QStringList({"7:ID", "7:R 432777 2"}));
        QVERIFY(first7 >= 29);
        QVERIFY2(traffic.at(first7 - 1).startsWith("1:"), qPrintable(traffic.at(first7 - 1)));

        // nothing of meter 1 comes later, and the next cycle shows meter 7's values
        QStringList late;
        for (QLineEdit* field : window->tab1->findChildren<QLineEdit*>())
            connect(field, &QLineEdit::textChanged, this, [&, field](const QString& text) {
                if (text == shown1.value(field->objectName())) late << field->objectName();
            });
        QTest::qWait(200);
        QCOMPARE(measured(window->tab1), start);
        QCOMPARE(one_cycle(), shown7);
        QCOMPARE(late, QStringList());
        QCOMPARE(boxes.seen, QStringList());
        QVERIFY(line->take().filter(QRegularExpression("^1:")).isEmpty());
    }

    // The change log knows each meter's values apart: a value read on meter 1 is never
    // the value before of a write made on meter 7, and each entry names its meter.
    void change_log_keeps_meters_apart() {
        line->at(1).set_float(449467, 998.5f);
        line->at(7).set_float(449467, 1100.25f);
        connect_link();
        add_by_address(7);
        change_log::clear();
        window->tabs->setCurrentIndex(3);
        press(window->tab3, "readall");
        QCOMPARE(window->tab3->findChild<QLineEdit*>("density")->text(), QStringLiteral("998.5"));

        choose(7);
        line->take();
        type_into(window->tab3, "density", "1012.3");
        press(window->tab3, "entrydensity");
        QCOMPARE(line->take().filter(QRegularExpression("^7:W ")).size(), 1);
        choose(1);
        type_into(window->tab3, "density", "1013.4");
        press(window->tab3, "entrydensity");

        const auto entries = change_log::entries();
        QCOMPARE(entries.size(), size_t(2));
        QVERIFY2(entries[0].meter.endsWith(QStringLiteral("#7")), qPrintable(entries[0].meter));
        QCOMPARE(change_texts(entries[0]).before, not_read_text);
        QCOMPARE(change_texts(entries[0]).written, QStringLiteral("1012.3"));
        QVERIFY2(entries[1].meter.endsWith(QStringLiteral("#1")), qPrintable(entries[1].meter));
        QCOMPARE(change_texts(entries[1]).before, QStringLiteral("998.5"));
        // the saved log names each entry's meter
        const QStringList csv = change_log_csv(entries).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(csv.size(), 3);
        QVERIFY2(csv[1].endsWith(QStringLiteral(" #7")), qPrintable(csv[1]));
        QVERIFY2(csv[2].endsWith(QStringLiteral(" #1")), qPrintable(csv[2]));
        QCOMPARE(line->at(7).to_float(449467), 1012.3f);
        QCOMPARE(line->at(1).to_float(449467), 1013.4f);
    }

    // The measurement log never mixes two meters: a switch ends the recording, and a
    // recording begun on the next meter goes to a file of its own.
    void measurement_log_follows_the_meter() {
        MessageBoxCatcher boxes;
        give_measurements(line->at(1), 1);
        give_measurements(line->at(7), 2);
        connect_link();
        add_by_address(7);
        window->open_chart();
        QTemporaryDir folder;
        QVERIFY(window->chart_window->start_recording(folder.path()));
        one_cycle();
        choose(7);
        QVERIFY(!window->chart_window->measure_log());
        QVERIFY2(window->chart_window->record_status->text().contains("связь перешла на другой прибор"),
                 qPrintable(window->chart_window->record_status->text()));
        QVERIFY(window->chart_window->start_recording(folder.path()));
        one_cycle();
        QVERIFY(window->chart_window->measure_log()->rows_written() >= 1);  // the new page's cycles
        window->chart_window->stop_recording();

        const QString day = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name),
                 QStringList({"izmereniya-zn2305017-adr1-" + day + ".csv",
                              "izmereniya-zn2305018-adr7-" + day + ".csv"}));
        auto rows_of = [&](int address) {
            const int serial = address == 1 ? 2305017 : 2305018;
            QFile file(QDir(folder.path()).filePath(
                QStringLiteral("izmereniya-zn%1-adr%2-%3.csv").arg(serial).arg(address).arg(day)));
            if (!file.open(QIODevice::ReadOnly)) return QStringList();
            QStringList rows = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
            rows.removeFirst();  // the header
            return rows;
        };
        const QStringList rows1 = rows_of(1), rows7 = rows_of(7);
        QVERIFY(!rows1.isEmpty());
        QVERIFY(!rows7.isEmpty());
        for (const QString& row : rows1) QCOMPARE(row.split(';').value(1), QStringLiteral("100.500"));
        for (const QString& row : rows7) QCOMPARE(row.split(';').value(1), QStringLiteral("200.500"));
        QCOMPARE(boxes.seen, QStringList());
    }

    // The report takes its measurement cycle from the page of the meter chosen now, not
    // from the page built for the meter before.
    void report_follows_the_meter() {
        give_measurements(line->at(1), 1);
        give_measurements(line->at(7), 2);
        connect_link();
        add_by_address(7);
        window->open_report();
        choose(7);
        int cycles = 0;
        QString flow;
        connect(window->tab1, &Tab1::cycle_read, this, [&](const measure::Cycle& cycle) {
            ++cycles;
            flow = cycle.values.value(0);
        });
        QTemporaryDir folder;
        QVERIFY(window->report_window->report_from_meter(folder.filePath("7.pdf")));
        QCOMPARE(cycles, 1);
        QCOMPARE(flow, QStringLiteral("200.500"));
    }

    // The doser's worker ends its cycle before the switch too, without a message.
    void switch_while_doser_polls() {
        MessageBoxCatcher boxes;
        connect_link();
        add_by_address(7);
        line->take();
        window->tabs->setCurrentIndex(doser_tab_position);
        press(window->tab5, "startread");  // the worker starts half a second later
        QTRY_VERIFY_WITH_TIMEOUT(line->host().log().size() >= 8, 5000);
        Tab5* before = window->tab5;
        choose(7);
        QVERIFY(window->tab5 != before);
        QCOMPARE(window->tab5->workers(), 0);
        QCOMPARE(config::flag_read_doser.load(), 0);
        const QStringList traffic = line->take();
        const qsizetype first7 = traffic.indexOf(QRegularExpression("7:.*"));
        QVERIFY(first7 > 0);
        QCOMPARE(traffic.mid(first7), QStringList({"7:ID", "7:R 432777 2"}));
        QTest::qWait(700);  // a start still pending would have begun by now
        QVERIFY(line->take().isEmpty());
        QCOMPARE(boxes.seen, QStringList());
        QCOMPARE(config::tab_num.load(), doser_tab_position);
    }

    // No worker: the switch costs the identification alone, and every page starts
    // afresh in its place, whatever it showed of the meter before.
    void switch_gives_every_page_its_start_state_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("button");
        QTest::newRow("main parameters") << 2 << "readall";
        QTest::newRow("additional settings") << 3 << "readall";
        QTest::newRow("indicator") << 4 << "readall";
        QTest::newRow("doser") << 5 << "entryreadall";
        QTest::newRow("calibration") << 6 << "readallcallibration";
        QTest::newRow("initialization") << 7 << "readcurrentvalues";
        QTest::newRow("communication settings") << 8 << "readparameters";
    }
    void switch_gives_every_page_its_start_state() {
        QFETCH(int, position);
        QFETCH(QString, button);
        connect_link();
        add_by_address(7);
        QWidget* fresh = nullptr;
        switch (position) {
            case 2:
                fresh = new Tab2(nullptr);
                break;
            case 3:
                fresh = new Tab3(nullptr);
                break;
            case 4:
                fresh = new Tab4(nullptr);
                break;
            case 5:
                fresh = new Tab5(nullptr);
                break;
            case 6:
                fresh = new Tab6(nullptr);
                break;
            case 7:
                fresh = new Tab7(nullptr);
                break;
            case 8:
                fresh = new Tab9(nullptr);
                break;
        }
        const QStringList start = page_state(fresh);
        delete fresh;
        line->at(1).set_word(416385, 37);  // a pause other than the page's start text
        window->tabs->setCurrentIndex(position);
        QWidget* page = window->tabs->widget(position);
        press(page, button);
        QVERIFY2(page_state(page) != start, "the read-all showed nothing");
        const QStringList texts = [&] {
            QStringList t;
            for (int i = 0; i < window->tabs->count(); ++i) t << window->tabs->tabText(i);
            return t;
        }();
        QWidget* connection = window->tabs->widget(0);
        line->take();

        choose(7);
        QCOMPARE(line->take(), QStringList({"7:ID", "7:R 432777 2"}));
        QCOMPARE(page_state(window->tabs->widget(position)), start);
        QCOMPARE(window->tabs->currentIndex(), position);
        QCOMPARE(config::tab_num.load(), position);
        QCOMPARE(window->tabs->widget(0), connection);
        const QList<QWidget*> pages = {window->tab8, window->tab1, window->tab2,
                                       window->tab3, window->tab4, window->tab5,
                                       window->tab6, window->tab7, window->tab9};
        for (int i = 0; i < pages.size(); ++i) {
            QCOMPARE(window->tabs->widget(i), pages[i]);
            QCOMPARE(window->tabs->tabText(i), texts[i]);
        }
        QVERIFY(page != window->tabs->widget(position));
        // the pages work on the new meter
        line->at(7).set_word(400001, 7);
        press(window->tabs->widget(position), button);
        QVERIFY(!line->take().filter(QRegularExpression("^7:")).isEmpty());
        QVERIFY(line->take().filter(QRegularExpression("^1:")).isEmpty());
    }

    // Asked for while a handler's sequence runs, the switch waits for its end.
    void switch_waits_for_the_sequence() {
        connect_link();
        add_by_address(7);
        line->take();
        run_guarded([&] {
            choose(7);
            QCOMPARE(config::device_num, 1);
            read_16(400137);
        });
        QTRY_COMPARE(config::device_num, 7);
        QCOMPARE(line->take(), QStringList({"1:R 400137 1", "7:ID", "7:R 432777 2"}));
    }

    // A comparison with the meter before cannot be restored to the new one.
    void switch_drops_a_comparison_with_the_meter_before() {
        connect_link();
        add_by_address(7);
        QTemporaryDir folder;
        window->open_backup();
        BackupWindow* backup = window->backup_window;
        backup->ask = [](const QString&, const QString&) { return true; };
        QVERIFY(backup->save_to(folder.filePath("one.json")));
        line->at(1).set_word(400137, 9);
        QVERIFY(backup->compare_with_meter(folder.filePath("one.json")));
        QVERIFY(backup->restore_button->isEnabled());
        choose(7);
        QVERIFY(!backup->restore_button->isEnabled());
        QCOMPARE(backup->table->rowCount(), 0);
        line->at(1).set_word(400137, 3);
    }

    // "Сохранить все приборы" while the measurement tab polls: the worker ends its cycle
    // before the link leaves the chosen meter, and the page keeps that meter's values.
    void fleet_save_stops_polling_first() {
        MessageBoxCatcher boxes;
        give_measurements(line->at(1), 1);
        connect_link();
        add_by_address(7);
        const auto shown1 = one_cycle();
        window->tabs->setCurrentIndex(1);
        press(window->tab1, "startread");
        QVERIFY(line->host().wait_for_requests(10, 5s));
        window->open_backup();
        window->backup_window->now = [] { return QDateTime(QDate(2026, 12, 17), QTime(9, 15)); };
        QTemporaryDir folder;
        QVERIFY(window->backup_window->save_fleet_to(folder.path()));
        QVERIFY(!window->tab1->polling());
        QCOMPARE(QDir(folder.filePath("2026-12-17_0915")).entryList(QDir::Files),
                 QStringList({"2305017_адрес1.json", "2305018_адрес7.json"}));
        const QStringList traffic = line->take();
        const qsizetype probe = traffic.indexOf("1:R 400001 1");
        QVERIFY(probe > 0);
        // the cycle ends after the exchange on the wire, not at its last read
        QVERIFY2(traffic.at(probe - 1).startsWith("1:"), qPrintable(traffic.at(probe - 1)));
        QVERIFY(traffic.mid(probe).filter(QRegularExpression("^1:I ")).isEmpty());
        QCOMPARE(traffic.mid(0, probe).filter(QRegularExpression("^7:")), QStringList());
        QCOMPARE(measured(window->tab1), shown1);
        QCOMPARE(config::device_num, 1);
        QCOMPARE(window->device_name->text(), QStringLiteral("КАЛМИР КСИ Ду50 01"));
        QCOMPARE(boxes.seen, QStringList());
    }

    // The list stays while the link is closed and opened again; the reopened link is
    // on the connection tab's meter, the first entry.
    void list_kept_across_close_and_reopen() {
        connect_link();
        add_by_address(7);
        add_by_address(12);
        choose(12);
        QCOMPARE(config::device_num, 12);
        window->connect_button->click();  // "Закрыть"
        QVERIFY(!selector()->list->isEnabled());
        QCOMPARE(entries().size(), 3);
        // one press opens the link again to the meter chosen before, now the
        // connection tab's address and so the first entry
        QCOMPARE(window->tab8->device_address->text(), QStringLiteral("12"));
        window->connect_button->click();
        QCOMPARE(window->channel_state->text(), QStringLiteral("Канал открыт"));
        QCOMPARE(entries(), QStringList({"12 — КАЛМИР КСИ Ду25 03", "1 — КАЛМИР КСИ Ду50 01",
                                         "7 — КАЛМИР КСИ Ду80 02"}));
        QCOMPARE(selector()->current_address(), 12);
        QCOMPARE(config::device_num, 12);
        QCOMPARE(window->device_name->text(), QStringLiteral("КАЛМИР КСИ Ду25 03"));
        line->take();
        QCOMPARE(read_16(400001).text(), QStringLiteral("12"));
        QCOMPARE(line->take(), QStringList({"12:R 400001 1"}));
    }

    // The link opened to another meter than the pages were read from (another address
    // typed in): the pages start afresh and the backup's comparison is forgotten, so
    // nothing of the meter before can be shown, or restored, as this one's.
    void link_opened_to_another_meter() {
        line->at(1).set_float(449467, 998.5f);
        connect_link();
        window->tabs->setCurrentIndex(3);
        press(window->tab3, "readall");
        auto density = [this] { return window->tab3->findChild<QLineEdit*>("density"); };
        QCOMPARE(density()->text(), QStringLiteral("998.5"));
        window->connect_button->click();  // "Закрыть"
        QCOMPARE(density()->text(), QStringLiteral("998.5"));  // a close alone keeps the page
        window->tab8->device_address->setText("7");
        window->connect_button->click();
        QCOMPARE(config::device_num, 7);
        Tab3 fresh(nullptr);
        QCOMPARE(page_state(window->tab3), page_state(&fresh));
        // the same meter again keeps what was read
        press(window->tab3, "readall");
        const QString shown7 = density()->text();
        window->connect_button->click();
        window->connect_button->click();
        QCOMPARE(density()->text(), shown7);
    }

    // The search's "Добавить найденные" lists every meter it found.
    void search_adds_what_it_found() {
        window->open_scan();
        ScanWindow* scan = window->scan_window;
        scan->port->setEditText(line->port());
        for (QCheckBox* box : scan->rate_boxes) box->setChecked(box->text() == "19200");
        scan->first_address->setText("1");
        scan->last_address->setText("13");
        scan->wait->setText("0.05");
        press(scan, "start_scan");
        QTRY_VERIFY_WITH_TIMEOUT(!scan->scanner->running(), 20000);
        QCOMPARE(scan->found->rowCount(), 3);
        press(scan, "add_found");
        QCOMPARE(entries(), QStringList({"1 — КАЛМИР КСИ Ду50 01", "7 — КАЛМИР КСИ Ду80 02",
                                         "12 — КАЛМИР КСИ Ду25 03"}));
        QCOMPARE(scan->status->text(), QStringLiteral("В список «Прибор» добавлено приборов: 3"));
        connect_link();
        QCOMPARE(entries().size(), 3);
        choose(12);
        QCOMPARE(window->device_name->text(), QStringLiteral("КАЛМИР КСИ Ду25 03"));
        // pressed again: nothing new, and the count says so
        press(scan, "add_found");
        QCOMPARE(entries().size(), 3);
        QCOMPARE(scan->status->text(), QStringLiteral("В список «Прибор» добавлено приборов: 0"));
    }

    // With a link open, only meters that link reaches are listed: a find at another bit
    // rate, or on another port, would be a switch to silence.
    void search_adds_only_what_the_link_reaches() {
        connect_link();
        QList<FoundMeter> found{{7, 19200, "КАЛМИР КСИ Ду80 02"},
                                {12, 9600, "КАЛМИР КСИ Ду25 03"}};
        FoundAdded result = window->add_found_meters(found, line->port());
        QCOMPARE(result.added, 1);
        QCOMPARE(result.elsewhere, 1);
        QCOMPARE(entries(), QStringList({"1 — КАЛМИР КСИ Ду50 01", "7 — КАЛМИР КСИ Ду80 02"}));
        result = window->add_found_meters({{12, 19200, "КАЛМИР КСИ Ду25 03"}}, "/dev/ttyUSB9");
        QCOMPARE(result.added, 0);
        QCOMPARE(result.elsewhere, 1);
        QCOMPARE(entries().size(), 2);
        QCOMPARE(line->take(), QStringList());  // listing reads nothing
    }

    // The strip holds the list and "+" beside everything it had: nothing is cut off.
    void strip_fits() {
        connect_link();
        add_by_address(12);
        choose(12);
        QApplication::processEvents();
        QWidgetList strip = {window->connect_button, window->channel_state, selector()->list,
                             selector()->add_button, window->device_name};
        for (const char* name : {"open_scan", "open_traffic", "open_chart", "open_backup"})
            strip << window->findChild<QWidget*>(name);
        for (QWidget* w : strip) {
            const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
            QVERIFY2(window->rect().contains(at), qPrintable(w->objectName()));
            QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(w->objectName()));
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                QVERIFY2(w->width() >= button->sizeHint().width(), qPrintable(w->objectName()));
        }
        for (int i = 0; i + 1 < strip.size(); ++i)
            QVERIFY(strip[i]->mapTo(window, QPoint(0, 0)).x() + strip[i]->width() <=
                    strip[i + 1]->mapTo(window, QPoint(0, 0)).x());
        auto fits = [](QWidget* w, const QString& text, int margin) {
            return w->fontMetrics().horizontalAdvance(text) <= w->width() - margin;
        };
        QVERIFY(fits(window->device_name, window->device_name->text(), 8));
        QVERIFY(fits(window->channel_state, window->channel_state->text(), 8));
        QVERIFY(fits(selector()->list, selector()->list->currentText(), 30));
    }
};

QTEST_MAIN(TestMeters)
#include "tst_meters.moc"
