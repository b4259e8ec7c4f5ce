// The connection tab with a serial server in transparent mode (RTU over TCP, the
// simulator's serial server) in front of three meters: its line entry and fields,
// connecting and identifying the meter at the address typed, a page's read-all and
// writes with read-back as on the serial line, the link-settings reset frame, the
// server's faults said as the gateway's and recovered with one press; and beyond the
// tab, the search over addresses and a backup save through it.
#include <QComboBox>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "link/linklib.h"
#include "state/config.h"
#include "support/fixture.h"
#include "support/meter_line.h"
#include "support/scan_rows.h"
#include "support/tcp_faults.h"
#include "tabs/indicator.h"
#include "tabs/main_params.h"
#include "tabs/program_params.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_meter.h"
#include "tools/scan/scan_window.h"

namespace {
const QString converter_text = QStringLiteral("Преобразователь RS-485/Ethernet (RTU поверх TCP)");
}

class TestConnectionConverter : public QObject {
    Q_OBJECT
    MeterLine* line = nullptr;
    Tab8* tab = nullptr;

    void choose_line(const QString& text) {
        const int index = tab->link_line->findText(text);
        QVERIFY(index >= 0);
        tab->link_line->setCurrentIndex(index);
    }
    void fill_converter(const QString& host, int port, int address = 1) {
        choose_line(converter_text);
        tab->converter_host->setText(host);
        tab->converter_port->setText(QString::number(port));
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
    // Every request since the last call came over the serial server's stream.
    bool all_streamed() {
        for (const auto& r : line->host().log())
            if (!r.stream) return false;
        return true;
    }

private slots:
    void initTestCase() {
        load_link_library_for_tests();
        line = new MeterLine(false, true);
        QVERIFY(line->rtu_tcp_port() > 0);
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

    // The third line, by its text: the serial server's fields and the note on the bit
    // rate apply, the serial and gateway fields do not. Port 4001 is offered.
    void line_fields() {
        QCOMPARE(tab->link_line->count(), 3);
        QCOMPARE(tab->link_line->itemText(2), converter_text);
        QCOMPARE(tab->converter_port->text(), QStringLiteral("4001"));
        QCOMPARE(tab->converter_host->accessibleName(),
                 QStringLiteral("Адрес преобразователя (имя или IP)"));
        QCOMPARE(tab->converter_port->accessibleName(), QStringLiteral("TCP-порт преобразователя"));
        tab->show();
        auto enabled = [this] {
            return QList<bool>{
                tab->com_port->isEnabled(),           tab->rate_list->isEnabled(),
                tab->byte_timeout->isEnabled(),       tab->gateway_host->isEnabled(),
                tab->converter_host->isEnabled(),     tab->converter_port->isEnabled(),
                tab->converter_rate_note->isVisible()};
        };
        QCOMPARE(enabled(), QList<bool>({true, true, true, false, false, false, false}));
        choose_line(converter_text);
        QCOMPARE(tab->chosen_line(), config::Line::rtu_over_tcp);
        QVERIFY(!tab->gateway_chosen());
        QCOMPARE(enabled(), QList<bool>({false, false, false, false, true, true, true}));
        QCOMPARE(tab->converter_rate_note->text(),
                 QStringLiteral("Скорость обмена линии задана в преобразователе"));
    }

    // The meter at the address typed answers through the serial server; the serial
    // server is kept in the state and offered by the next tab.
    void connect_through_the_converter_data() {
        QTest::addColumn<int>("address");
        QTest::newRow("address 1") << 1;
        QTest::newRow("address 12") << 12;
    }
    void connect_through_the_converter() {
        QFETCH(int, address);
        fill_converter("127.0.0.1", line->rtu_tcp_port(), address);
        QVERIFY(tab->submit());
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Соединение\nустановлено"));
        QCOMPARE(tab->answer_parsed, MeterLine::identification(address));
        QCOMPARE(tab->button->text(), QStringLiteral("Закрыть"));
        QCOMPARE(config::device_num, address);
        QCOMPARE(config::line, config::Line::rtu_over_tcp);
        QCOMPARE(config::COM_port, QStringLiteral("127.0.0.1:%1").arg(line->rtu_tcp_port()));
        QCOMPARE(config::rate, 0);
        QVERIFY(all_streamed());
        QCOMPARE(line->take(), QStringList({QStringLiteral("%1:R 400001 1").arg(address),
                                            QStringLiteral("%1:ID").arg(address),
                                            QStringLiteral("%1:R 432777 2").arg(address)}));
        Tab8 next(nullptr);
        QCOMPARE(next.converter_host->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(next.converter_port->text(), QString::number(line->rtu_tcp_port()));
    }

    void read_all_the_same_on_either_line_data() {
        QTest::addColumn<bool>("blocks");
        QTest::newRow("value by value") << false;
        QTest::newRow("block reads") << true;
    }
    // A page reads the same through the serial server as on the serial line.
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
        for (bool converter : {false, true}) {
            if (converter)
                fill_converter("localhost", line->rtu_tcp_port());
            else
                fill_serial();
            QVERIFY(tab->submit());
            line->take();
            Tab4 page(nullptr);
            press(&page, "readall");
            QCOMPARE(all_streamed(), converter);
            wires << line->take().join(',');
            shown << QStringList{page.contrast_indicator->text(), page.Q100->text(),
                                 page.contrast_range_list->currentText()}
                         .join('|');
            tab->close_connection();
        }
        QCOMPARE(wires[1], wires[0]);
        QCOMPARE(wires[0].split(',').size(), blocks ? 3 : 9);
        QCOMPARE(shown[1], shown[0]);
        QVERIFY2(shown[1].startsWith("41|123.2|"), qPrintable(shown[1]));
    }

    // Writes through the serial server, each read back.
    void writes_with_read_back() {
        fill_converter("127.0.0.1", line->rtu_tcp_port(), 7);
        QVERIFY(tab->submit());
        line->take();
        SavedSetting word{400137, "", true, {6}, "6"};
        SavedSetting density{449467, "", true, {0x447A, 0x2000}, "1000.5"};
        const RestoreReport report = restore_settings({word, density});
        QCOMPARE(report.count(RestoreResult::confirmed), 2);
        QVERIFY(all_streamed());
        QCOMPARE(line->take(), QStringList({"7:W 400137 6", "7:R 400137 1", "7:W 449467 17530 8192",
                                            "7:R 449467 2"}));
        QCOMPARE(int(line->at(7).word(400137)), 6);
        QCOMPARE(line->at(7).to_float(449467), 1000.5f);
        QCOMPARE(int(line->at(1).word(400137)), 3);
    }

    // The link-settings reset of "Основные параметры" goes on the stream as the serial
    // line's eight bytes, and its echo is taken.
    void link_reset_through_the_converter() {
        fill_converter("127.0.0.1", line->rtu_tcp_port(), 12);
        QVERIFY(tab->submit());
        line->at(12).set_word(400003, 7);
        line->take();
        Tab2 page(nullptr);
        find<QTabWidget>(&page, "notebook_perifery")->setCurrentIndex(5);  // "Связь"
        press(&page, "resetsettings");
        QCOMPARE(int(line->at(12).word(400003)), 4);
        const auto log = line->host().log();
        QCOMPARE(log.size(), size_t(1));
        QVERIFY(log[0].stream);
        const QByteArray frame = link_reset_frame(12);
        QCOMPARE(log[0].raw, std::vector<uint8_t>(frame.begin(), frame.end()));
        line->take();
        QCOMPARE(read_16(400001).text(), QStringLiteral("12"));  // in step after the echo
    }

    // Each fault of the serial server says what it is, as the gateway's do.
    void converter_faults_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");  // "closed", "deaf", "line" or a number
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown host") << "no-such-host.invalid"
                                      << "4001" << 1 << "Шлюз не найден:\nнеизвестный адрес";
        QTest::newRow("refused") << "127.0.0.1"
                                 << "closed" << 1 << "Шлюз отказал\nв соединении";
        QTest::newRow("no answer to the connect") << "127.0.0.1"
                                                  << "deaf" << 1 << "Шлюз не отвечает\n";
        QTest::newRow("no meter behind it") << "127.0.0.1"
                                            << "line" << 9 << "Прибор за шлюзом\nне отвечает";
        QTest::newRow("no host") << "  "
                                 << "4001" << 1 << "Шлюз не задан\n";
        QTest::newRow("port 0") << "127.0.0.1"
                                << "0" << 1 << "Неверно введен\nTCP-порт шлюза";
    }
    void converter_faults() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(int, address);
        QFETCH(QString, message);
        std::unique_ptr<DeafListener> deaf;
        fill_converter(host, 0, address);
        if (port == "closed")
            tab->converter_port->setText(QString::number(closed_port()));
        else if (port == "deaf")
            tab->converter_port->setText(
                QString::number((deaf = std::make_unique<DeafListener>())->port));
        else if (port == "line")
            tab->converter_port->setText(QString::number(line->rtu_tcp_port()));
        else
            tab->converter_port->setText(port);
        QVERIFY(!tab->submit());
        QCOMPARE(tab->answer_label->text(), message);
        QCOMPARE(tab->button->text(), QStringLiteral("Соединение"));
        const QStringList traffic = line->take();
        if (port == "line")
            QCOMPARE(traffic, QStringList({"9:R 400001 1", "9:R 400001 1"}));
        else
            QCOMPARE(traffic, QStringList());
    }

    // A dropped connection says so, and one press of the connect button builds it again.
    void lost_converter_link() {
        fill_converter("127.0.0.1", line->rtu_tcp_port());
        QVERIFY(tab->submit());
        line->host().drop_connections();
        QCOMPARE(read_16(400001).text(), read_error);
        QVERIFY(link_was_lost());
        tab->show_link_lost();
        QCOMPARE(tab->answer_label->text(),
                 QStringLiteral("Связь со шлюзом потеряна\nСоединение закрыто"));
        QCOMPARE(tab->button->text(), QStringLiteral("Соединение"));
        line->take();
        tab->button->click();
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Соединение\nустановлено"));
        QCOMPARE(read_16(400001).text(), QStringLiteral("1"));
        QVERIFY(all_streamed());
        QCOMPARE(line->take(),
                 QStringList({"1:R 400001 1", "1:ID", "1:R 432777 2", "1:R 400001 1"}));
    }

    // The search over addresses through the serial server: one connection, the address
    // moving; "Подключиться" hands over the serial server.
    void search_over_addresses() {
        QStringList connected;
        ScanHooks hooks{[] { return false; }, [] {}, {}, {}};
        hooks.connect_converter = [&](int address, const QString& host, int port) {
            connected << QStringLiteral("%1 %2 %3").arg(address).arg(host).arg(port);
        };
        ScanWindow window(hooks);
        window.show();
        window.link_line->setCurrentIndex(window.link_line->findText(converter_text));
        QCOMPARE(window.gateway_port->text(), QStringLiteral("4001"));
        window.gateway_host->setText("127.0.0.1");
        window.gateway_port->setText(QString::number(line->rtu_tcp_port()));
        window.first_address->setText("1");
        window.last_address->setText("13");
        window.wait->setText("0.05");
        press(&window, "start_scan");
        QTRY_VERIFY_WITH_TIMEOUT(!window.scanner->running(), 20000);
        QCOMPARE(found_rows(window),
                 QStringList({"1 шлюз КАЛМИР КСИ Ду50 01", "7 шлюз КАЛМИР КСИ Ду80 02",
                              "12 шлюз КАЛМИР КСИ Ду25 03"}));
        QStringList expected;
        for (int a = 1; a <= 13; ++a) {
            expected << QStringLiteral("%1:R 400001 1").arg(a);
            if (a == 1 || a == 7 || a == 12) expected << QStringLiteral("%1:ID").arg(a);
        }
        QVERIFY(all_streamed());
        QCOMPARE(line->take(), expected);
        window.found->selectRow(2);
        press(&window, "connect_found");
        QCOMPARE(connected,
                 QStringList({QStringLiteral("12 127.0.0.1 %1").arg(line->rtu_tcp_port())}));
        window.shutdown();
    }

    // A backup save reads the same settings through the serial server as on the serial
    // line, request for request, and holds the same values.
    void backup_save_the_same_on_either_line() {
        QList<QByteArray> saved;
        QStringList wires;
        for (bool converter : {false, true}) {
            if (converter)
                fill_converter("127.0.0.1", line->rtu_tcp_port());
            else
                fill_serial();
            QVERIFY(tab->submit());
            line->take();
            const auto backup = read_meter(tab->answer_parsed, [](int, int) { return true; });
            QVERIFY(backup);
            QCOMPARE(all_streamed(), converter);
            wires << line->take().join(',');
            int unread = 0;
            for (const SavedSetting& s : backup->settings) unread += s.ok ? 0 : 1;
            QCOMPARE(unread, 0);
            Backup same = *backup;
            same.date.clear();
            saved << backup_to_json(same);
            tab->close_connection();
        }
        QVERIFY(wires[0].split(',').size() > 50);
        QCOMPARE(wires[1], wires[0]);
        QCOMPARE(saved[1], saved[0]);
    }
};

QTEST_MAIN(TestConnectionConverter)
#include "tst_program_converter.moc"
