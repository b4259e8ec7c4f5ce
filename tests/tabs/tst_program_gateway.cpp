// The connection tab with a network gateway in front of three meters (Modbus TCP,
// the simulator's gateway): the line's fields, connecting and identifying the meter at
// the address typed (the unit id), a page's read-all and writes with their read-back
// as on the serial line, the link-settings reset in TCP framing, and the gateway's
// faults each said in the status, two lines like the serial ones.
#include <QComboBox>
#include <QTest>
#include <memory>

#include "link/linklib.h"
#include "state/config.h"
#include "support/fixture.h"
#include "support/meter_line.h"
#include "support/tcp_faults.h"
#include "tabs/indicator.h"
#include "tabs/main_params.h"
#include "tabs/program_params.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_meter.h"

namespace {
const QString gateway_text = QStringLiteral("Сетевой шлюз (Modbus TCP)");
}

class TestConnectionGateway : public QObject {
    Q_OBJECT
    MeterLine* line = nullptr;
    Tab8* tab = nullptr;

    void choose_line(const QString& text) {
        const int index = tab->link_line->findText(text);
        QVERIFY(index >= 0);
        tab->link_line->setCurrentIndex(index);
    }
    // The gateway's fields for a quick exchange with the simulated line.
    void fill_gateway(const QString& host, int port, int address = 1) {
        choose_line(gateway_text);
        tab->gateway_host->setText(host);
        tab->gateway_port->setText(QString::number(port));
        tab->device_address->setText(QString::number(address));
        tab->response_timeout->setText("0.2");
        tab->retries->setText("2");
    }
    void fill_serial() {
        choose_line(QStringLiteral("COM-порт"));
        tab->com_port->setEditText(line->port());
        tab->response_timeout->setText("0.2");
        tab->retries->setText("2");
    }
    // Every request since the last call came over TCP.
    bool all_tcp() {
        for (const auto& r : line->host().log())
            if (!r.tcp) return false;
        return true;
    }

private slots:
    void initTestCase() {
        load_link_library_for_tests();
        line = new MeterLine(true);
        QVERIFY(line->tcp_port() > 0);
    }
    void cleanupTestCase() {
        config::c_program->close_connection();
        delete line;
    }
    void init() {
        config::c_program->close_connection();
        config::reset();
        line->clear_faults();
        tab = new Tab8(nullptr);
        line->take();
    }
    void cleanup() {
        delete tab;
        config::c_program->close_connection();
    }

    // The serial line is the default; choosing the gateway by its text switches the
    // fields that apply. Every field has its label.
    void line_fields() {
        QCOMPARE(tab->link_line->currentText(), QStringLiteral("COM-порт"));
        QCOMPARE(tab->link_line->count(), 3);
        QCOMPARE(tab->link_line->itemText(1), gateway_text);
        QCOMPARE(tab->gateway_port->text(), QStringLiteral("502"));
        QCOMPARE(tab->gateway_host->text(), QString());
        QCOMPARE(tab->link_line->accessibleName(), QStringLiteral("Линия связи"));
        QCOMPARE(tab->gateway_host->accessibleName(), QStringLiteral("Адрес шлюза (имя или IP)"));
        QCOMPARE(tab->gateway_port->accessibleName(), QStringLiteral("TCP-порт шлюза"));
        QCOMPARE(find<QLineEdit>(tab, "gateway_host"), tab->gateway_host);
        QCOMPARE(find<QLineEdit>(tab, "gateway_port"), tab->gateway_port);
        auto enabled = [this] {
            return QList<bool>{tab->com_port->isEnabled(), tab->rate_list->isEnabled(),
                               tab->byte_timeout->isEnabled(), tab->gateway_host->isEnabled(),
                               tab->gateway_port->isEnabled()};
        };
        QCOMPARE(enabled(), QList<bool>({true, true, true, false, false}));
        choose_line(gateway_text);
        QVERIFY(tab->gateway_chosen());
        QCOMPARE(enabled(), QList<bool>({false, false, false, true, true}));
        QVERIFY(tab->response_timeout->isEnabled() && tab->retries->isEnabled() &&
                tab->device_address->isEnabled());
    }

    // The meter at the address typed answers through the gateway: the probe and the
    // identification go with that unit id, over TCP.
    void connect_through_the_gateway_data() {
        QTest::addColumn<int>("address");
        QTest::newRow("address 1") << 1;
        QTest::newRow("address 12") << 12;
    }
    void connect_through_the_gateway() {
        QFETCH(int, address);
        fill_gateway("127.0.0.1", line->tcp_port(), address);
        tab->byte_timeout->setText("x");  // the gateway has none: not asked for
        QVERIFY(tab->submit());
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Соединение\nустановлено"));
        QCOMPARE(tab->answer_parsed, MeterLine::identification(address));
        QCOMPARE(tab->button->text(), QStringLiteral("Закрыть"));
        QVERIFY(tab->gateway_link());
        QCOMPARE(config::device_num, address);
        QCOMPARE(config::COM_port, QStringLiteral("127.0.0.1:%1").arg(line->tcp_port()));
        QCOMPARE(config::rate, 0);
        QVERIFY(all_tcp());
        const auto log = line->host().log();
        for (const auto& r : log) QCOMPARE(int(r.raw[6]), address);
        QCOMPARE(line->take(), QStringList({QStringLiteral("%1:R 400001 1").arg(address),
                                            QStringLiteral("%1:ID").arg(address),
                                            QStringLiteral("%1:R 432777 2").arg(address)}));
    }

    void read_all_the_same_on_either_line_data() {
        QTest::addColumn<bool>("blocks");
        QTest::newRow("value by value") << false;
        QTest::newRow("block reads") << true;
    }
    // A page reads the same through the gateway as on the serial line, value by value
    // and in blocks.
    void read_all_the_same_on_either_line() {
        QFETCH(bool, blocks);
        config::block_reads = blocks;
        struct Off {
            ~Off() { config::block_reads = false; }
        } off;
        line->at(1).set_word(contrast_indicator_reg, 41);
        line->at(1).set_float(Q100_reg, 123.25f);
        QStringList wires;
        QStringList shown;
        for (bool gateway : {false, true}) {
            if (gateway)
                fill_gateway("localhost", line->tcp_port());
            else
                fill_serial();
            QVERIFY(tab->submit());
            line->take();
            Tab4 page(nullptr);
            press(&page, "readall");
            QCOMPARE(all_tcp(), gateway);
            wires << line->take().join(',');
            shown << QStringList{page.contrast_indicator->text(), page.Q100->text(),
                                 page.contrast_range_list->currentText()}
                         .join('|');
            tab->close_connection();
        }
        QCOMPARE(wires[1], wires[0]);
        // nine values: nine requests, or three blocks
        QCOMPARE(wires[0].split(',').size(), blocks ? 3 : 9);
        QCOMPARE(shown[1], shown[0]);
        QVERIFY2(shown[1].startsWith("41|123.2|"), qPrintable(shown[1]));
    }

    // Writes through the gateway, each read back.
    void writes_with_read_back() {
        fill_gateway("127.0.0.1", line->tcp_port(), 7);
        QVERIFY(tab->submit());
        line->take();
        SavedSetting word{400137, "", true, {6}, "6"};
        SavedSetting density{449467, "", true, {0x447A, 0x2000}, "1000.5"};
        const RestoreReport report = restore_settings({word, density});
        QCOMPARE(report.count(RestoreResult::confirmed), 2);
        QVERIFY(all_tcp());
        QCOMPARE(line->take(), QStringList({"7:W 400137 6", "7:R 400137 1", "7:W 449467 17530 8192",
                                            "7:R 449467 2"}));
        QCOMPARE(int(line->at(7).word(400137)), 6);
        QCOMPARE(line->at(7).to_float(449467), 1000.5f);
        QCOMPARE(int(line->at(1).word(400137)), 3);
    }

    // The link-settings reset of "Основные параметры" goes through the gateway with its
    // MBAP header, and its echo is taken whole.
    void link_reset_through_the_gateway() {
        fill_gateway("127.0.0.1", line->tcp_port(), 12);
        QVERIFY(tab->submit());
        line->at(12).set_word(400003, 7);
        line->take();
        Tab2 page(nullptr);
        find<QTabWidget>(&page, "notebook_perifery")->setCurrentIndex(5);  // "Связь"
        press(&page, "resetsettings");
        QCOMPARE(int(line->at(12).word(400003)), 4);
        const auto log = line->host().log();
        QCOMPARE(log.size(), size_t(1));
        QVERIFY(log[0].tcp);
        const std::vector<uint8_t> body(log[0].raw.begin() + 2, log[0].raw.end());
        QCOMPARE(body, std::vector<uint8_t>({0, 0, 0, 6, 12, 8, 0, 1, 0, 1}));
        line->take();
        QCOMPARE(read_16(400001).text(), QStringLiteral("12"));  // in step after the echo
    }

    // Each fault of the gateway says what it is; nothing goes to the meters.
    void gateway_faults_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");  // "closed", "deaf", "line" or a number
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown host") << "no-such-host.invalid"
                                      << "502" << 1 << "Шлюз не найден:\nнеизвестный адрес";
        QTest::newRow("refused") << "127.0.0.1"
                                 << "closed" << 1 << "Шлюз отказал\nв соединении";
        QTest::newRow("no answer to the connect") << "127.0.0.1"
                                                  << "deaf" << 1 << "Шлюз не отвечает\n";
        QTest::newRow("no meter behind it") << "127.0.0.1"
                                            << "line" << 9 << "Прибор за шлюзом\nне отвечает";
        QTest::newRow("no host") << "  "
                                 << "502" << 1 << "Шлюз не задан\n";
        QTest::newRow("port 0") << "127.0.0.1"
                                << "0" << 1 << "Неверно введен\nTCP-порт шлюза";
        QTest::newRow("port 65536") << "127.0.0.1"
                                    << "65536" << 1 << "Неверно введен\nTCP-порт шлюза";
        QTest::newRow("port text") << "127.0.0.1"
                                   << "x" << 1 << "Неверно введен\nTCP-порт шлюза";
    }
    void gateway_faults() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(int, address);
        QFETCH(QString, message);
        std::unique_ptr<DeafListener> deaf;
        fill_gateway(host, 0, address);
        if (port == "closed")
            tab->gateway_port->setText(QString::number(closed_port()));
        else if (port == "deaf")
            tab->gateway_port->setText(
                QString::number((deaf = std::make_unique<DeafListener>())->port));
        else if (port == "line")
            tab->gateway_port->setText(QString::number(line->tcp_port()));
        else
            tab->gateway_port->setText(port);
        QVERIFY(!tab->submit());
        QCOMPARE(tab->answer_label->text(), message);
        QCOMPARE(tab->button->text(), QStringLiteral("Соединение"));
        QCOMPARE(tab->answer_label->accessibleDescription(),
                 QString(message).replace('\n', ' ').simplified());
        const QStringList traffic = line->take();
        if (port == "line")
            QCOMPARE(traffic, QStringList({"9:R 400001 1", "9:R 400001 1"}));
        else
            QCOMPARE(traffic, QStringList());
    }

    // A lost gateway link says so, and the one-press connect builds it again.
    void lost_gateway_link() {
        fill_gateway("127.0.0.1", line->tcp_port());
        QVERIFY(tab->submit());
        line->host().drop_connections();
        QCOMPARE(read_16(400001).text(), read_error);
        QVERIFY(link_was_lost());
        tab->show_link_lost();
        QCOMPARE(tab->answer_label->text(),
                 QStringLiteral("Связь со шлюзом потеряна\nСоединение закрыто"));
        QCOMPARE(tab->button->text(), QStringLiteral("Соединение"));
        tab->button->click();
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Соединение\nустановлено"));
        QCOMPARE(read_16(400001).text(), QStringLiteral("1"));
    }
};

QTEST_MAIN(TestConnectionGateway)
#include "tst_program_gateway.moc"
