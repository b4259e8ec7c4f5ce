// The meter search over a Modbus TCP gateway: the addresses of its line probed over one
// connection (the unit id moving from address to address, no bit rates), the meters
// found with their identification, "Подключиться" handing over the gateway, and the
// gateway's faults said in the status.
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "state/config.h"
#include "support/fixture.h"
#include "support/meter_line.h"
#include "support/tcp_faults.h"
#include "tabs/widgets.h"
#include "support/scan_rows.h"
#include "tools/scan/scan_window.h"

class TestScanGateway : public QObject {
    Q_OBJECT
    MeterLine* line = nullptr;
    ScanWindow* window = nullptr;
    // Holds one "address host port" string per call of the connect_gateway hook; init empties it
    // before each test.
    QStringList connected;

    QStringList found() const { return found_rows(*window); }
    // Fixes the range at 1..13 and the probe wait at 0.05 s, so the expected traffic and the
    // progress count of 13 in the tests below follow from it. Index 1 of link_line is the gateway
    // choice, as gateway_fields checks.
    void search(const QString& host, int port) {
        window->link_line->setCurrentIndex(1);
        window->gateway_host->setText(host);
        window->gateway_port->setText(QString::number(port));
        window->first_address->setText("1");
        window->last_address->setText("13");
        window->wait->setText("0.05");
        press(window, "start_scan");
        QTRY_VERIFY_WITH_TIMEOUT(!window->scanner->running(), 20000);
    }

private slots:
    // One line of meters serves every test; init drains its log, so each test compares only its
    // own traffic.
    void initTestCase() {
        load_link_library_for_tests();
        line = new MeterLine(true);
    }
    void cleanupTestCase() { delete line; }
    void init() {
        connected.clear();
        // The first hook reports no open link, so a search never stops to ask about closing one;
        // only the gateway hook records anything.
        ScanHooks hooks{[] { return false; }, [] {}, {}, {}};
        hooks.connect_gateway = [this](int address, const QString& host, int port) {
            connected << QStringLiteral("%1 %2 %3").arg(address).arg(host).arg(port);
        };
        window = new ScanWindow(hooks);
        window->show();
        // Drops requests left from the previous test, so each comparison of line->take() starts
        // from an empty log.
        line->take();
    }
    void cleanup() {
        window->shutdown();
        delete window;
        config::number_of_retries = 1;
    }

    // The COM port is the default choice. Switching to the gateway enables host and port and
    // disables the COM port and every rate box, since a gateway search has no bit rates.
    void gateway_fields() {
        QCOMPARE(window->link_line->currentText(), QStringLiteral("COM-порт"));
        QVERIFY(!window->gateway_host->isEnabled());
        window->link_line->setCurrentIndex(1);
        QCOMPARE(window->link_line->currentText(), QStringLiteral("Сетевой шлюз (Modbus TCP)"));
        QVERIFY(window->gateway_host->isEnabled() && window->gateway_port->isEnabled());
        QVERIFY(!window->port->isEnabled());
        for (QCheckBox* box : window->rate_boxes) QVERIFY(!box->isEnabled());
        QCOMPARE(window->gateway_port->text(), QStringLiteral("502"));
    }

    // One pass over the addresses, each probed once over the one connection.
    void finds_every_meter_behind_the_gateway() {
        search("127.0.0.1", line->tcp_port());
        QCOMPARE(found(), QStringList({"1 шлюз КАЛМИР КСИ Ду50 01", "7 шлюз КАЛМИР КСИ Ду80 02",
                                       "12 шлюз КАЛМИР КСИ Ду25 03"}));
        // No rate multiplies the count here: 13 addresses give 13 probes, where the serial search
        // over 2 rates and 15 addresses gave 30.
        QCOMPARE(window->progress->value(), 13);
        QCOMPARE(window->progress->maximum(), 13);
        QCOMPARE(window->status->text(), QStringLiteral("Поиск закончен: найдено приборов 3"));
        QStringList expected;
        for (int a = 1; a <= 13; ++a) {
            expected << QStringLiteral("%1:R 400001 1").arg(a);
            if (a == 1 || a == 7 || a == 12) expected << QStringLiteral("%1:ID").arg(a);
        }
        // Every request the line's host logged arrived over TCP, none over the serial side.
        for (const auto& r : line->host().log()) QVERIFY(r.tcp);
        QCOMPARE(line->take(), expected);
        // Row 1 is the second find in address order, address 7, so the hook gets 7 with the host
        // and the port searched.
        window->found->selectRow(1);
        press(window, "connect_found");
        QCOMPARE(connected, QStringList({QStringLiteral("7 127.0.0.1 %1").arg(line->tcp_port())}));
    }

    void gateway_faults_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");  // "closed", "deaf" or a number
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown host") << "no-such-host.invalid"
                                      << "502"
                                      << "Шлюз не найден: неизвестный адрес: найдено приборов 0";
        QTest::newRow("refused") << "127.0.0.1"
                                 << "closed"
                                 << "Шлюз отказал в соединении: найдено приборов 0";
        QTest::newRow("no answer") << "127.0.0.1"
                                   << "deaf"
                                   << "Шлюз не отвечает: найдено приборов 0";
        // The last two rows are refused before any search starts, so their status carries no count
        // of meters.
        QTest::newRow("no host") << ""
                                 << "502"
                                 << "Шлюз не задан";
        QTest::newRow("bad port") << "127.0.0.1"
                                  << "0"
                                  << "Неверно введен TCP-порт шлюза";
    }
    void gateway_faults() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, message);
        std::unique_ptr<DeafListener> deaf;
        // "closed" and "deaf" parse as 0 and are then replaced; "0" keeps 0 for the bad-port row.
        int number = port.toInt();
        if (port == "closed") number = closed_port();
        // The listener is held until the test ends, so it is still listening for the whole search.
        if (port == "deaf") number = (deaf = std::make_unique<DeafListener>())->port;
        search(host, number);
        QCOMPARE(window->status->text(), message);
        QCOMPARE(window->found->rowCount(), 0);
        // No fault row lets any request reach the meters behind the gateway.
        QVERIFY(line->take().isEmpty());
    }
};

QTEST_MAIN(TestScanGateway)
#include "tst_scan_gateway.moc"
