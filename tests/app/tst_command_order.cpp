// Every command reaches the meter it was pressed for, in the order pressed, on a line of
// meters: a command waiting across a switch goes out before it, the search has the line
// to itself, a close withdraws what has not gone out, and a meter swapped onto the same
// cable at the same address is another meter (pages, comparison, recording and change
// log start afresh; a restore of the first meter's file asks first).
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "link/change_log.h"
#include "link/sequence.h"
#include "meter/change_log_texts.h"
#include "state/config.h"
#include "support/fixture.h"
#include "support/line_window.h"
#include "support/question_answer.h"
#include "tabs/calibration.h"
#include "tabs/doser.h"
#include "tabs/main_params.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tools/backup/backup_window.h"
#include "tools/chart/chart_window.h"
#include "tools/log/measure_log.h"
#include "tools/scan/scan_window.h"

using namespace std::chrono_literals;

class TestCommandOrder : public QObject, WindowOnLine {
    Q_OBJECT

    void start_doser_reading() {
        window->tabs->setCurrentIndex(doser_tab_position);
        press(window->tab5, "startread");
        QTRY_COMPARE_WITH_TIMEOUT(window->tab5->workers(), 1, 5000);
    }
    // The change log's rows as "label|outcome|meter", oldest first.
    static QStringList change_rows() {
        QStringList rows;
        for (const auto& e : change_log::entries()) {
            const ChangeTexts t = change_texts(e);
            rows << QStringList{t.label, t.outcome, t.meter}.join('|');
        }
        return rows;
    }

private slots:
    void initTestCase() { start_line(); }
    void cleanupTestCase() { stop_line(); }
    void init() {
        fresh_window();
        change_log::clear();
    }
    void cleanup() { drop_window(); }

    // "Стоп дозирования" waits its second while the doser reads; a switch chosen in that
    // second waits behind it: the stop reaches the first meter, then the link moves.
    void command_before_a_switch_reaches_its_meter() {
        connect_link();
        add_by_address(7);
        line->take();
        line->at(1).set_word(dosing_command_reg, 1);
        start_doser_reading();
        press(window->tab5, "stopdosing");
        choose(7);
        QCOMPARE(config::device_num, 1);  // not yet: the stop goes first
        QTRY_COMPARE_WITH_TIMEOUT(config::device_num, 7, 5000);
        const QStringList traffic = line->take();
        const qsizetype stop = traffic.indexOf("1:W 400188 0");
        const qsizetype first7 = traffic.indexOf(QRegularExpression("7:.*"));
        QVERIFY2(stop >= 0 && stop < first7, qPrintable(traffic.join(", ")));
        QCOMPARE(traffic.mid(first7), QStringList({"7:ID", "7:R 432777 2"}));
        QCOMPARE(line->at(1).word(dosing_command_reg), 0);
        QCOMPARE(line->at(7).word(dosing_command_reg), 0);
        QCOMPARE(change_rows(),
                 QStringList({"Стоп дозирования|записано|№2305017, " + line->port() + " #1"}));
    }

    // From "Да" to its end the search alone talks on the line: the doser's polling ends,
    // a command pressed meanwhile is not sent (the link is closed), and afterwards every
    // control shows a closed link.
    void search_takes_the_line_alone() {
        connect_link();
        start_doser_reading();
        QVERIFY(line->host().wait_for_requests(6, 5s));
        window->open_scan();
        ScanWindow* scan = window->scan_window;
        scan->port->setEditText(line->port());
        for (QCheckBox* box : scan->rate_boxes) box->setChecked(box->text() == "19200");
        type_into(scan, "last_address", "7");
        QuestionAnswer yes(QStringLiteral("Да"));
        press(scan, "start_scan");
        QVERIFY(scan->scanner->running());
        QCOMPARE(window->tab5->workers(), 0);
        const QStringList before = line->take();
        QVERIFY(before.filter(QRegularExpression("^1:W")).isEmpty());
        press(window->tab5, "startdosing");
        press(window->tab5, "entryreadall");
        QTRY_VERIFY_WITH_TIMEOUT(!scan->scanner->running(), 20000);
        QTest::qWait(200);
        // nothing but probes and the identifications of the meters found
        const QStringList during = line->take();
        QVERIFY(!during.isEmpty());
        for (const QString& request : during)
            QVERIFY2(request.endsWith(":R 400001 1") || request.endsWith(":ID"),
                     qPrintable(during.join(", ")));
        QCOMPARE(line->at(1).word(dosing_command_reg), 0);
        QCOMPARE(window->channel_state->text(), QStringLiteral("Канал закрыт"));
        QVERIFY(!window->link_open());
        QVERIFY(window->tab5->startread_button->isEnabled());
        QVERIFY(!window->tab5->stopread_button->isEnabled());
        QVERIFY(window->connect_button->isEnabled());
        // the change log tells the dosing start as not written, never as written
        const QStringList rows = change_rows();
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows[0].startsWith("Старт дозирования|не записано"), qPrintable(rows[0]));
    }

    // The window's close withdraws a command still waiting its turn: it never goes out,
    // and the change log says it was not done.
    void close_withdraws_a_waiting_command() {
        connect_link();
        start_doser_reading();
        press(window->tab5, "startdosing");
        window->close();
        QTest::qWait(1500);
        QVERIFY(line->take().filter(QRegularExpression(":W ")).isEmpty());
        QCOMPARE(line->at(1).word(dosing_command_reg), 0);
        QCOMPARE(change_rows(), QStringList({"Старт дозирования|не выполнено: окно закрыто|"
                                             "№2305017, " +
                                             line->port() + " #1"}));
    }

    // "Отмена" of a running read-all withdraws a command pressed while it ran.
    void cancel_withdraws_what_was_pressed_meanwhile() {
        connect_link();
        line->at(1).set_fault({sim::FaultKind::silence});
        QTimer::singleShot(50, window, [this] { press(window->tab5, "startdosing"); });
        QTimer::singleShot(150, window, [] { cancel_sequence(); });
        press(window->tab2, "readall");
        QTest::qWait(600);
        line->clear_faults();
        QVERIFY(line->take().filter(QRegularExpression(":W ")).isEmpty());
        QCOMPARE(line->at(1).word(dosing_command_reg), 0);
        QCOMPARE(change_rows(), QStringList({"Старт дозирования|не выполнено: отменено|"
                                             "№2305017, " +
                                             line->port() + " #1"}));
        QCOMPARE(window->command_status->text(),
                 QStringLiteral("«Старт дозирования»: не выполнено: отменено"));
    }

    // Another meter put on the same cable at the same address: what the pages, the
    // comparison, the recording and the change log held of the first one is not shown
    // or used for it; the first one's file asks before it is restored into it.
    void another_meter_swapped_onto_the_cable() {
        QTemporaryDir folder;
        connect_link();
        press(window->tab6, "readallcallibration");
        auto* serial = find<QLineEdit>(window->tab6, "serial_number_callibration");
        QCOMPARE(serial->text(), QStringLiteral("2305017"));
        window->open_backup();
        BackupWindow* backup = window->backup_window;
        QStringList asked;
        backup->ask = [&](const QString& title, const QString&) {
            asked << title;
            return true;
        };
        const QString file_a = folder.filePath("a.json");
        QVERIFY(backup->save_to(file_a));
        line->at(1).set_word(400147, 9);
        QVERIFY(backup->compare_with_meter(file_a));
        QVERIFY(backup->restore_button->isEnabled());
        window->open_chart();
        QVERIFY(window->chart_window->start_recording(folder.path()));
        QVERIFY(window->tab1->read_one_cycle());
        QTRY_COMPARE(window->chart_window->measure_log()->rows_written(), 1);
        const QString file_of_a = window->chart_window->measure_log()->current_path();
        type_into(window->tab6, "serial_number_callibration", "2305017");
        press(window->tab6, "entryserialnumbercallibration");  // a change of meter A

        window->connect_button->click();  // "Закрыть"
        line->at(1).swap_in("КАЛМИР КСИ Ду100 9", 2309999);
        window->connect_button->click();  // "Соединение", same port and address
        QVERIFY(window->link_open());
        QCOMPARE(window->device_name->text().trimmed(), QStringLiteral("КАЛМИР КСИ Ду100 9"));

        serial = find<QLineEdit>(window->tab6, "serial_number_callibration");
        QCOMPARE(serial->text(), QStringLiteral("10"));  // the page's start text
        QVERIFY(!backup->restore_button->isEnabled());
        QCOMPARE(backup->table->rowCount(), 0);
        QVERIFY(!window->chart_window->measure_log());
        QVERIFY(change_log::current_meter().startsWith("№2309999, "));
        // the report of meter B lists none of meter A's changes
        int of_b = 0;
        for (const auto& e : change_log::entries()) of_b += e.meter == change_log::current_meter();
        QCOMPARE(of_b, 0);
        QCOMPARE(change_log::known_words(400147, 1), std::vector<uint16_t>());

        // a recording started now goes into a file of its own
        QVERIFY(window->chart_window->start_recording(folder.path()));
        QVERIFY(window->tab1->read_one_cycle());
        QTRY_COMPARE(window->chart_window->measure_log()->rows_written(), 1);
        const QString file_of_b = window->chart_window->measure_log()->current_path();
        QVERIFY(file_of_b != file_of_a);
        QVERIFY2(QFileInfo(file_of_b).fileName().startsWith("izmereniya-zn2309999-adr1-"),
                 qPrintable(file_of_b));
        window->chart_window->stop_recording();

        // meter A's file: the restore asks, naming both serial numbers' meters
        line->at(1).set_word(400147, 4);
        QVERIFY(backup->compare_with_meter(file_a));
        line->take();
        asked.clear();
        backup->ask = [&](const QString& title, const QString&) {
            asked << title;
            return false;
        };
        press(backup, "restoresettings");
        QCOMPARE(asked, QStringList({"Другой прибор"}));
        QCOMPARE(line->take(), QStringList({"1:R 432777 2"}));
        QCOMPARE(line->at(1).word(400147), 4);
        line->at(1).swap_in(MeterLine::identification(1).toStdString(), 2305017);
    }

    // A meter swapped while the comparison stands is caught by the restore itself: the
    // serial number is read just before the first write.
    void restore_checks_the_meter_on_the_line() {
        QTemporaryDir folder;
        connect_link();
        window->open_backup();
        BackupWindow* backup = window->backup_window;
        backup->ask = [](const QString&, const QString&) { return true; };
        const QString file_a = folder.filePath("a.json");
        QVERIFY(backup->save_to(file_a));
        line->at(1).set_word(400137, 9);
        QVERIFY(backup->compare_with_meter(file_a));
        line->at(1).swap_in("КАЛМИР КСИ Ду100 9", 2309999);  // unseen by the window
        line->take();
        press(backup, "restoresettings");
        QCOMPARE(line->take(), QStringList({"1:R 432777 2"}));
        QCOMPARE(line->at(1).word(400137), 9);
        QVERIFY2(
            backup->status->text().startsWith("Подключён другой прибор (серийный номер 2309999)"),
            qPrintable(backup->status->text()));
        QVERIFY(!backup->restore_button->isEnabled());
        line->at(1).swap_in(MeterLine::identification(1).toStdString(), 2305017);
        line->at(1).set_word(400137, 3);
    }
};

QTEST_MAIN(TestCommandOrder)
#include "tst_command_order.moc"
