// The meter search against two simulated meters on one line, each at its own address,
// bit rate and identification: both found in one pass with the probes on the wire in
// order, a bad answer to a probe or identification tried again and never taken for a
// name, noise on the line, "Стоп" ending the search within one probe, the refusal while a
// link is open, and "Подключиться" filling the connection tab and connecting.
#include <QCheckBox>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>

#include "app/main_window.h"
#include "state/config.h"
#include "support/fixture.h"
#include "support/scan_rows.h"
#include "tabs/program_params.h"
#include "tabs/widgets.h"
#include "tools/scan/scan_window.h"

using namespace std::chrono_literals;

namespace {

sim::Options meter_at(int slave, int baud, const char* identification) {
    sim::Options o;
    o.slave = uint8_t(slave);
    o.baud = baud;
    o.identification = identification;
    return o;
}

// A request as "slave:wire", so probes of different addresses can be told apart.
QStringList bus_traffic(sim::Meter& meter) {
    QStringList out;
    for (const auto& r : meter.take_log()) out << QStringLiteral("%1:%2").arg(r.slave).arg(wire(r));
    return out;
}

}  // namespace

class TestScan : public QObject {
    Q_OBJECT
    sim::Meter* first = nullptr;   // address 7 at 38400, owns the line
    sim::Meter* second = nullptr;  // address 12 at 19200, on the same line
    ScanWindow* window = nullptr;
    bool open = false;
    QStringList connected;

    // Ticks the rate boxes by their visible text, unticks the rest.
    void choose_rates(const QStringList& rates) {
        for (QCheckBox* box : window->rate_boxes) box->setChecked(rates.contains(box->text()));
    }
    QStringList found() const { return found_rows(*window); }

private slots:
    void initTestCase() {
        load_link_library_for_tests();
        first = new sim::Meter(meter_at(7, 38400, "КАЛМИР КСИ Ду50 07"));
        second = new sim::Meter(meter_at(12, 19200, "КАЛМИР КСИ Ду80 12"));
        first->share_line(*second);
        QVERIFY(first->start());
    }
    void cleanupTestCase() {
        first->stop();
        delete first;
        delete second;
    }
    void init() {
        open = false;
        connected.clear();
        window =
            new ScanWindow({[this] { return open; },
                            [this] { open = false; },
                            [this](int address, const QString& port, int rate) {
                                connected
                                    << QStringLiteral("%1 %2 %3").arg(address).arg(port).arg(rate);
                            },
                            {}});
        window->show();
        window->port->setEditText(QString::fromStdString(first->port()));
        first->clear_log();
        second->clear_log();
    }
    void cleanup() {
        window->shutdown();
        delete window;
        for (sim::Meter* meter : {first, second}) {
            meter->clear_faults();
            meter->set_throttle_baud(0);
        }
        first->set_noise(0, 0ms);
        QTest::qWait(100);  // a burst of noise under way comes and goes
        config::number_of_retries = 1;
    }

    // Searches addresses first..last at the rates given, with the probe wait given.
    void search(const QStringList& rates, int first_address, int last_address,
                const QString& wait = "0.05") {
        choose_rates(rates);
        type_into(window, "first_address", QString::number(first_address));
        type_into(window, "last_address", QString::number(last_address));
        type_into(window, "probe_wait", wait);
        press(window, "start_scan");
        QTRY_VERIFY_WITH_TIMEOUT(!window->scanner->running(), 60000);
    }

    void start_state() {
        QStringList rates;
        for (QCheckBox* box : window->rate_boxes) {
            QVERIFY(box->isChecked());
            rates << box->text();
        }
        QCOMPARE(rates, bit_rates());
        QCOMPARE(window->first_address->text(), QStringLiteral("1"));
        QCOMPARE(window->last_address->text(), QStringLiteral("247"));
        QCOMPARE(window->wait->text(), QStringLiteral("0.1"));
        auto plan = window->plan();
        QVERIFY(plan);
        QCOMPARE(plan->rates.first(), 19200);  // the meter's default first
        QCOMPARE(plan->rates.size(), bit_rates().size());
        QVERIFY(!window->isModal());
    }

    // A meter at an address the Modbus standard reserves (248–255) is found too.
    void finds_a_meter_at_a_reserved_address() {
        sim::Meter reserved(meter_at(250, 19200, "КАЛМИР КСИ Ду32 50"));
        QVERIFY(reserved.start());
        window->port->setEditText(QString::fromStdString(reserved.port()));
        search({"19200"}, 248, 252);
        QCOMPARE(found(), QStringList({"250 19200 КАЛМИР КСИ Ду32 50"}));
        QStringList expected;
        for (int address = 248; address <= 252; ++address) {
            expected << QStringLiteral("%1:R 400001 1").arg(address);
            if (address == 250) expected << QStringLiteral("250:ID");
        }
        QCOMPARE(bus_traffic(reserved), expected);
    }

    // One pass over two rates finds both meters, each at its own rate only, and the
    // line carries exactly one probe per (rate, address) and one identification per find.
    void finds_both_meters_in_one_pass() {
        choose_rates({"19200", "38400"});
        type_into(window, "first_address", "1");
        type_into(window, "last_address", "15");
        type_into(window, "probe_wait", "0.05");
        press(window, "start_scan");
        QTRY_VERIFY_WITH_TIMEOUT(!window->scanner->running(), 60000);
        QCOMPARE(found(),
                 QStringList({"12 19200 КАЛМИР КСИ Ду80 12", "7 38400 КАЛМИР КСИ Ду50 07"}));
        QStringList expected;
        for (int rate : {19200, 38400}) {
            for (int address = 1; address <= 15; ++address) {
                expected << QStringLiteral("%1:R 400001 1").arg(address);
                if ((rate == 19200 && address == 12) || (rate == 38400 && address == 7))
                    expected << QStringLiteral("%1:ID").arg(address);
            }
        }
        QCOMPARE(bus_traffic(*first), expected);
        QCOMPARE(bus_traffic(*second), QStringList({"12:R 400001 1", "12:ID", "12:R 400001 1"}));
        QCOMPARE(window->progress->value(), window->progress->maximum());
        QCOMPARE(window->progress->maximum(), 30);
        QCOMPARE(window->status->text(), QStringLiteral("Поиск закончен: найдено приборов 2"));

        // "Подключиться" hands over the chosen row's address, the port and its bit rate
        window->found->selectRow(1);
        press(window, "connect_found");
        QCOMPARE(
            connected,
            QStringList{QStringLiteral("7 %1 38400").arg(QString::fromStdString(first->port()))});
    }

    // A probe that drew an answer, if a bad one, is made again: the meter is found.
    // The silent addresses beside it are probed once each.
    void bad_answer_to_a_probe_is_tried_again_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("bad CRC") << int(sim::FaultKind::bad_crc);
        QTest::newRow("another meter's address") << int(sim::FaultKind::foreign);
        QTest::newRow("exception") << int(sim::FaultKind::exception);
    }
    void bad_answer_to_a_probe_is_tried_again() {
        QFETCH(int, kind);
        sim::Fault probe{sim::FaultKind(kind), 400001, 400001};
        probe.times = 1;
        second->set_fault(probe);
        search({"19200"}, 11, 13);
        QCOMPARE(found(), QStringList({"12 19200 КАЛМИР КСИ Ду80 12"}));
        QCOMPARE(bus_traffic(*first), QStringList({"11:R 400001 1", "12:R 400001 1",
                                                   "12:R 400001 1", "12:ID", "13:R 400001 1"}));
    }

    // The identification answer is checked: a bad one is tried again, and a meter that
    // never identifies itself well is listed as such, never with a garbled name.
    void bad_identification_is_never_a_name_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("row");
        const QString named = QStringLiteral("12 19200 КАЛМИР КСИ Ду80 12");
        const QString unnamed = QStringLiteral("12 19200 имя не прочитано");
        QTest::newRow("bad CRC, then good") << int(sim::FaultKind::bad_crc) << 1 << named;
        QTest::newRow("another meter's, then good") << int(sim::FaultKind::foreign) << 1 << named;
        QTest::newRow("bad CRC, always") << int(sim::FaultKind::bad_crc) << -1 << unnamed;
        QTest::newRow("another meter's, always") << int(sim::FaultKind::foreign) << -1 << unnamed;
    }
    void bad_identification_is_never_a_name() {
        QFETCH(int, kind);
        QFETCH(int, times);
        QFETCH(QString, row);
        sim::Fault id{sim::FaultKind(kind)};
        id.function = 17;
        id.times = times;
        second->set_fault(id);
        search({"19200"}, 12, 12);
        QCOMPARE(found(), QStringList{row});
        QCOMPARE(bus_traffic(*first), QStringList({"12:R 400001 1", "12:ID", "12:ID"}));
    }

    // Noise on the line, falling into some answers: the search lists exactly the meters
    // present, each with its own name.
    void noise_on_the_line() {
        config::number_of_retries = 10;
        for (sim::Meter* meter : {first, second}) meter->set_throttle_baud(19200);
        first->set_noise(2, 40ms);
        search({"19200", "38400"}, 7, 12, "0.03");
        first->set_noise(0, 0ms);
        QCOMPARE(found(),
                 QStringList({"12 19200 КАЛМИР КСИ Ду80 12", "7 38400 КАЛМИР КСИ Ду50 07"}));
    }

    // "Стоп" lets at most the probe under way finish: no probe starts after it.
    void stop_ends_within_one_probe() {
        choose_rates({"19200"});
        type_into(window, "probe_wait", "0.1");
        press(window, "start_scan");
        QVERIFY(first->wait_for_requests(3, 10s));
        press(window, "stop_scan");
        const qsizetype at_stop = first->log().size();
        QTRY_VERIFY_WITH_TIMEOUT(!window->scanner->running(), 10000);
        QVERIFY2(
            first->log().size() <= size_t(at_stop) + 1,
            qPrintable(
                QStringLiteral("%1 requests after the stop").arg(first->log().size() - at_stop)));
        QVERIFY(window->status->text().startsWith(QStringLiteral("Поиск остановлен")));
        QVERIFY(first->log().size() < 20);
    }

    // An open link: the search asks to close it, and a refusal sends nothing.
    void open_link_is_not_scanned_over() {
        open = true;
        MessageBoxCatcher catcher;
        press(window, "start_scan");
        QTRY_COMPARE(catcher.seen.size(), 1);
        QVERIFY(catcher.seen[0].contains(QStringLiteral("Закрыть канал?")));
        QVERIFY(!window->scanner->running());
        QVERIFY(open);
        QCOMPARE(window->status->text(), QStringLiteral("Поиск не начат: канал открыт"));
        QTest::qWait(200);
        QCOMPARE(bus_traffic(*first), QStringList());
    }

    // Through the main window: the found meter's address, port and bit rate go into the
    // connection tab, which connects and identifies it.
    void connect_fills_the_connection_tab() {
        MainWindow main;
        main.show();
        main.tab8->response_timeout->setText("0.5");
        press(&main, "open_scan");
        QVERIFY(main.scan_window && main.scan_window->isVisible());
        QVERIFY(!main.scan_window->isModal());
        // while a search runs the link is the search's: both connect buttons wait
        ScanWindow* scan = main.scan_window;
        scan->port->setEditText(QString::fromStdString(first->port()));
        for (QCheckBox* box : scan->rate_boxes) box->setChecked(box->text() == "1200");
        type_into(scan, "last_address", "3");
        press(scan, "start_scan");
        QVERIFY(!main.connect_button->isEnabled());
        QVERIFY(!main.tab8->button->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!scan->scanner->running(), 10000);
        QVERIFY(main.connect_button->isEnabled());
        QVERIFY(main.tab8->button->isEnabled());
        first->clear_log();

        main.connect_to(7, QString::fromStdString(first->port()), 38400);
        QCOMPARE(main.tab8->device_address->text(), QStringLiteral("7"));
        QCOMPARE(main.tab8->com_port->currentText(), QString::fromStdString(first->port()));
        QCOMPARE(main.tab8->rate_list->currentText(), QStringLiteral("38400"));
        QVERIFY(main.link_open());
        QCOMPARE(main.device_name->text().trimmed(), QStringLiteral("КАЛМИР КСИ Ду50 07"));
        QCOMPARE(config::device_num, 7);
        QCOMPARE(config::rate, 38400);
        QCOMPARE(bus_traffic(*first), QStringList({"7:R 400001 1", "7:ID", "7:R 432777 2"}));
        main.close_connection();
    }
};

QTEST_MAIN(TestScan)
#include "tst_scan.moc"
