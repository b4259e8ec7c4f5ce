// The connection tab: frames and CRC, validation, the connect sequence against a
// simulated meter, identification (checked, retried, never a name from a bad answer),
// close.
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <chrono>

#include "app/main_window.h"
#include "link/blocks.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/program_params.h"
#include "tabs/system_settings.h"
#include "tabs/widgets.h"

namespace {
// Turns each int into one char of the array, so values above 127 such as 0xF7 go in as that byte;
// this lets the expected frames be written as plain hex lists.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}
}  // namespace

using namespace std::chrono_literals;

// Runs every test against one simulated meter that lives for the whole run; each test gets a fresh
// tab and a meter whose faults, noise and log were cleared in init.
class TestConnectionTab : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    // Made in init and deleted in cleanup, so no field text or connect state carries from one test
    // to the next.
    Tab8* tab = nullptr;
    // The simulated meter behind the link; its log keeps each request it took, which the traffic
    // checks read and then empty.
    sim::Meter& meter() { return link->meter; }

    // Fields set for a quick exchange with the simulated meter.
    void fill_fields(const QString& port) {
        // Short waits (0.2 s for an answer, 0.02 s between bytes) keep failing tries quick; tests
        // that need an empty or missing port call this again with that port.
        tab->com_port->setEditText(port);
        tab->device_address->setText("1");
        tab->response_timeout->setText("0.2");
        tab->byte_timeout->setText("0.02");
        tab->retries->setText("2");
    }

private slots:
    // One link for the run; init and cleanup only close it, so its port stays the same for every
    // test.
    void initTestCase() { link = new MeterLink; }
    void cleanupTestCase() { delete link; }
    void init() {
        // Closed first so a connection left open by the previous test cannot answer this one's
        // checks.
        link->close();
        config::reset();
        load_link_library_for_tests();
        meter().clear_faults();
        meter().set_noise(0, 0ms);
        // The connect probe reads this register, and a 0 there fails the connect (see
        // address_zero_in_meter_is_no_link), so each test puts 1 back.
        meter().set_word(400001, 1);
        meter().clear_log();
        tab = new Tab8(nullptr);
        // Typed after the tab exists, so every test starts from fields that connect unless it
        // changes one.
        fill_fields(link->port());
    }
    void cleanup() {
        delete tab;
        link->close();
    }

    void crc_and_frames() {
        // Pins the CRC of the ASCII check string "123456789" to one value, so a change in the
        // generator shows here before it shows in any frame.
        QCOMPARE(crc16_generator_hex(QByteArray("123456789")), uint16_t(0x4B37));
        // An identification frame is the address, function 0x11 and two CRC bytes, checked at both
        // ends of the address range, 1 and 247.
        QCOMPARE(identification_frame(1), bytes({0x01, 0x11, 0xC0, 0x2C}));
        QCOMPARE(identification_frame(247), bytes({0xF7, 0x11, 0x87, 0x8C}));
        // with_crc keeps the six given bytes and appends the two CRC bytes.
        QCOMPARE(with_crc(bytes({0x01, 0x08, 0x00, 0x01, 0x00, 0x01})),
                 bytes({0x01, 0x08, 0x00, 0x01, 0x00, 0x01, 0x70, 0x0B}));
        QCOMPARE(with_crc(bytes({0xF7, 0x08, 0x00, 0x01, 0x00, 0x01})),
                 bytes({0xF7, 0x08, 0x00, 0x01, 0x00, 0x01, 0x64, 0x9D}));
    }

    void answer_text() {
        // 3 leading bytes, 18 bytes of text and 3 trailing bytes make the 24 checked below;
        // parse_answer keeps only the 18 between them.
        QByteArray answer = bytes({0x01, 0x11, 0x13});
        answer += QByteArray("\xCA\xC0\xCB\xCC\xC8\xD0 KSI 1234567");  // КАЛМИР in CP1251
        answer += bytes({0xFF, 0x12, 0x34});
        QCOMPARE(answer.size(), 24);
        QString text = parse_answer(answer);
        QCOMPARE(text.size(), 18);
        QCOMPARE(text, QStringLiteral("КАЛМИР KSI 1234567"));
        // Six bytes leave nothing between the 3 dropped at the head and the 3 at the tail, so the
        // text is empty; seven bytes leave the single 'A'.
        QCOMPARE(parse_answer(bytes({1, 2, 3, 4, 5, 6})), QString());
        QCOMPARE(parse_answer(bytes({1, 0x11, 3, 'A', 4, 5, 6})), QStringLiteral("A"));
    }

    // A fresh tab, not the one init filled, so these are the tab's own defaults.
    void defaults() {
        Tab8 fresh(nullptr);
        QCOMPARE(fresh.device_address->text(), QStringLiteral("1"));
        QCOMPARE(fresh.rate_list->currentText(), QStringLiteral("19200"));
        QCOMPARE(fresh.rate_list->count(), 8);
        QCOMPARE(fresh.byte_timeout->text(), QStringLiteral("0.02"));
        QCOMPARE(fresh.response_timeout->text(), QStringLiteral("2.0"));
        QCOMPARE(fresh.retries->text(), QStringLiteral("2"));
        QCOMPARE(fresh.answer_label->text(), QString());
        QCOMPARE(fresh.button->text(), QStringLiteral("Соединение"));
        // -1 is the not-connected code; close_resets_the_tab shows the same value again after a
        // close.
        QCOMPARE(fresh.return_code, -1);
    }

    // split_timeout gives whole seconds and microseconds; the fraction is cut, so 2.3, stored a
    // little under 2.3, gives 0.2999999… s and 299999 µs, not 300000.
    void timeout_parts_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<uint>("whole");
        QTest::addColumn<uint>("micros");
        QTest::newRow("response default") << 2.0 << 2u << 0u;
        QTest::newRow("byte default") << 0.02 << 0u << 20000u;
        QTest::newRow("cut, not rounded") << 2.3 << 2u << 299999u;
        QTest::newRow("just under ten") << 9.99 << 9u << 990000u;
    }
    void timeout_parts() {
        QFETCH(double, seconds);
        QFETCH(uint, whole);
        QFETCH(uint, micros);
        TimeoutParts parts = split_timeout(seconds);
        QCOMPARE(parts.seconds, whole);
        QCOMPARE(parts.micros, micros);
    }

    // The field column is the object name type_into looks the widget up by; the rows show an
    // address must be a whole number with 256 and -1 refused, a wait must be above 0 and under 10,
    // tries at least 1 and whole, and both times written with a point, not a comma.
    void validation_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString address = "Неверно введен\nномер устройства";
        const QString wait = "Неверно введено\nвремя ожидания ответа";
        const QString tries = "Неверно введено\nколичество повторов";
        const QString byte = "Межбайтовый таймаут\n введен неверно";
        QTest::newRow("address 256") << "device_address"
                                     << "256" << address;
        QTest::newRow("address 1.5") << "device_address"
                                     << "1.5" << address;
        QTest::newRow("address -1") << "device_address"
                                    << "-1" << address;
        QTest::newRow("address text") << "device_address"
                                      << "x" << address;
        QTest::newRow("wait 10") << "response_timeout"
                                 << "10" << wait;
        QTest::newRow("wait 0") << "response_timeout"
                                << "0" << wait;
        QTest::newRow("wait comma") << "response_timeout"
                                    << "0,5" << wait;
        QTest::newRow("tries 0") << "number_of_retries"
                                 << "0" << tries;
        QTest::newRow("tries 1.5") << "number_of_retries"
                                   << "1.5" << tries;
        QTest::newRow("byte comma") << "byte_timeout"
                                    << "0,02" << byte;
        QTest::newRow("byte 10") << "byte_timeout"
                                 << "10" << byte;
    }
    void validation() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        type_into(tab, field, text);
        // A failed check leaves the button on "Соединение" and sends nothing: the meter's log
        // stays empty.
        QVERIFY(!tab->submit());
        QCOMPARE(tab->answer_label->text(), message);
        QCOMPARE(tab->button->text(), QStringLiteral("Соединение"));
        QVERIFY(meter().log().empty());
    }

    // The first failing check wins, in the order address, wait, tries, byte timeout.
    void validation_order() {
        // Two fields are wrong at once; the tries message shows because tries are checked before
        // the byte timeout.
        tab->byte_timeout->setText("x");
        tab->retries->setText("x");
        QVERIFY(!tab->submit());
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Неверно введено\nколичество повторов"));
        // Still 1 after config::reset: a submit that fails validation does not store the tries
        // typed.
        QCOMPARE(config::number_of_retries.load(), 1);
    }

    // Address 0 and a wait of 9.99 s pass validation: the empty port is the next check.
    void edge_values_pass() {
        // Clears the port, so after address 0 and 9.99 s pass, the port check is the one that
        // fails.
        fill_fields("");
        tab->device_address->setText("0");
        tab->response_timeout->setText("9.99");
        QVERIFY(!tab->submit());
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Устройство не выбрано\n"));
    }

    void connect_identifies_the_meter() {
        // A good connect sets return_code 0 and stores the tries, port, rate and address in
        // config, where every other tab reads them.
        QVERIFY(tab->submit());
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Соединение\nустановлено"));
        QCOMPARE(tab->answer_parsed, QStringLiteral("КАЛМИР КСИ Ду50 01"));
        QCOMPARE(tab->button->text(), QStringLiteral("Закрыть"));
        QCOMPARE(tab->return_code, 0);
        QCOMPARE(config::number_of_retries.load(), 2);
        QCOMPARE(config::COM_port, link->port());
        QCOMPARE(config::rate, 19200);
        QCOMPARE(config::device_num, 1);
        // The connect sends three requests: the probe of 400001, the identification and a
        // two-register read at 432777; take_traffic empties the log, hence the size 0 after.
        QCOMPARE(take_traffic(meter()), QStringList({"R 400001 1", "ID", "R 432777 2"}));
        QCOMPARE(meter().log().size(), size_t(0));
        // the identification went out as its exact four bytes
        tab->close_connection();
        meter().clear_log();
        QVERIFY(tab->submit());
        QCOMPARE(meter().log().at(1).raw, std::vector<uint8_t>({0x01, 0x11, 0xC0, 0x2C}));
    }

    // A block the meter refused is asked for again after a connect: the meter on the
    // line may be another one, or one set up anew.
    void connect_forgets_refused_blocks() {
        QVERIFY(tab->submit());
        config::block_reads = true;
        // Two adjacent one-register reads that, with block reads on, go out as one two-register
        // block.
        const BlockPlan plan = {{400137, 1}, {400138, 1}};
        // The meter refuses the block with an exception, and refused_blocks(1), keyed by address
        // 1, then lists it.
        meter().set_fault({sim::FaultKind::exception, 400137, 400138});
        {
            const BlockReads blocks(plan);
            QVERIFY(!read_discrete(400137).ok());
        }
        QCOMPARE(refused_blocks(1).size(), size_t(1));
        meter().clear_faults();
        tab->close_connection();
        // Reconnecting empties that list, so the next read asks for the whole block again: "R
        // 400137 2" rather than two single reads.
        QVERIFY(tab->submit());
        QVERIFY(refused_blocks(1).empty());
        meter().clear_log();
        {
            const BlockReads blocks(plan);
            QCOMPARE(read_discrete(400137).text(), QString::number(meter().word(400137)));
        }
        QCOMPARE(take_traffic(meter()), QStringList{"R 400137 2"});
    }

    void close_resets_the_tab() {
        QVERIFY(tab->submit());
        // Clicking while connected closes: return_code goes back to -1 but answer_parsed keeps the
        // last name.
        tab->button->click();  // "Закрыть"
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Соединение\nзакрыто"));
        QCOMPARE(tab->button->text(), QStringLiteral("Соединение"));
        QCOMPARE(tab->return_code, -1);
        QCOMPARE(tab->answer_parsed, QStringLiteral("КАЛМИР КСИ Ду50 01"));
        meter().clear_log();
        // Reads after a close give "error" without a request reaching the meter.
        QCOMPARE(read_discrete(400001).text(), QStringLiteral("error"));  // the link is closed
        QVERIFY(meter().log().empty());
    }

    // A meter set to 250 (Modbus reserves it; libmodbus refuses it on a serial line) is
    // connected to from the window and a page of it read, every request addressed to it.
    void connects_to_a_reserved_address() {
        sim::Options options;
        // The simulated meter answers only at 250, so any request sent to another address would go
        // unanswered and fail the checks below.
        options.slave = 250;
        MeterLink far(options);
        MainWindow window;
        window.show();
        window.tab8->com_port->setEditText(far.port());
        window.tab8->device_address->setText("250");
        window.tab8->response_timeout->setText("0.2");
        window.tab8->button->click();
        QCOMPARE(window.tab8->answer_label->text(), QStringLiteral("Соединение\nустановлено"));
        QCOMPARE(window.tab8->answer_parsed, QStringLiteral("КАЛМИР КСИ Ду50 01"));
        window.tabs->setCurrentWidget(window.tab9);
        // The page's read sends its four requests after the three of the connect, all counted in
        // the log below.
        press(window.tab9, "readparameters");
        QCOMPARE(find<QLineEdit>(window.tab9, "adress_settings")->text(), QStringLiteral("250"));
        const auto log = far.meter.log();
        QCOMPARE(wire(log), QStringList({"R 400001 1", "ID", "R 432777 2", "R 400001 1", "R 400003 1",
                                         "R 416385 1", "R 400002 1"}));
        for (const auto& request : log) QCOMPARE(int(request.slave), 250);
        // The identification frame starts with 0xFA, which is 250, the same byte the slave field
        // carries for each request.
        QCOMPARE(log[1].raw, std::vector<uint8_t>({0xFA, 0x11, 0x83, 0x1C}));
        window.tab8->button->click();  // "Закрыть"
    }

    void silent_meter_is_probed_each_try() {
        // Three tries to a silent meter give three probes and no identification, since the probe
        // must answer first.
        tab->retries->setText("3");
        meter().set_fault({sim::FaultKind::silence});
        QVERIFY(!tab->submit());
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Соединение\nне установлено"));
        QCOMPARE(take_traffic(meter()), QStringList({"R 400001 1", "R 400001 1", "R 400001 1"}));
        QCOMPARE(tab->button->text(), QStringLiteral("Соединение"));
        // Unlike a failed validation, a connect that fails on the line still stores the tries.
        QCOMPARE(config::number_of_retries.load(), 3);  // holds for every tab from now on
    }

    void probe_retried_until_an_answer() {
        // The traffic shows the probe sent twice, the second answered within the two tries set,
        // and the connect then goes on.
        meter().set_fault({sim::FaultKind::silence, 0, 0, {}, 2, 1});
        QVERIFY(tab->submit());
        QCOMPARE(take_traffic(meter()), QStringList({"R 400001 1", "R 400001 1", "ID", "R 432777 2"}));
    }

    void address_zero_in_meter_is_no_link() {
        // The probe gets an answer, but a 0 read from 400001 counts as no meter on the line.
        meter().set_word(400001, 0);
        QVERIFY(!tab->submit());
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Соединение\nне установлено"));
    }

    void missing_port_says_so() {
        // A port that does not exist fails on opening, with return_code -4 and a message unlike
        // the empty-port one.
        fill_fields("/dev/ttyUSB-none-here");
        QVERIFY(!tab->submit());
        QCOMPARE(tab->return_code, -4);
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Неверный номер порта\n"));
    }

    void empty_port() {
        fill_fields("");
        QVERIFY(!tab->submit());
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Устройство не выбрано\n"));
        QVERIFY(meter().log().empty());
    }

    void silent_identification_gives_empty_text() {
        // Silence only for function 17: the identification is tried twice, the serial-number read
        // still follows, and the link stays open with an empty name.
        sim::Fault only_id{sim::FaultKind::silence};
        only_id.function = 17;
        meter().set_fault(only_id);
        QVERIFY(tab->submit());
        QCOMPARE(tab->answer_parsed, QString());
        QCOMPARE(tab->button->text(), QStringLiteral("Закрыть"));
        QCOMPARE(take_traffic(meter()), QStringList({"R 400001 1", "ID", "ID", "R 432777 2"}));
    }

    // An identification answer is checked like any other: a bad one is a failed try,
    // made again, never a name; an exception is the meter's answer, not asked again. The
    // link stays open: the probe answered. The serial number is read after it.
    void bad_identification_is_never_a_name_data() {
        // The tries column is how many identification requests go out: an exception answers once,
        // while a bad CRC or another meter's answer is tried again up to the two tries set.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tries");
        const QString name = QStringLiteral("КАЛМИР КСИ Ду50 01");
        QTest::newRow("bad CRC, then good") << int(sim::FaultKind::bad_crc) << 1 << name << 2;
        QTest::newRow("another meter's, then good")
            << int(sim::FaultKind::foreign) << 1 << name << 2;
        QTest::newRow("exception, then good")
            << int(sim::FaultKind::exception) << 1 << QString() << 1;
        QTest::newRow("bad CRC, always") << int(sim::FaultKind::bad_crc) << -1 << QString() << 2;
        QTest::newRow("another meter's, always")
            << int(sim::FaultKind::foreign) << -1 << QString() << 2;
        QTest::newRow("exception, always")
            << int(sim::FaultKind::exception) << -1 << QString() << 1;
    }
    void bad_identification_is_never_a_name() {
        QFETCH(int, kind);
        QFETCH(int, times);
        QFETCH(QString, name);
        QFETCH(int, tries);
        // Restricts the fault to function 17 for the row's number of times; the rows named
        // "always" use -1.
        sim::Fault only_id{sim::FaultKind(kind)};
        only_id.function = 17;
        only_id.times = times;
        meter().set_fault(only_id);
        QVERIFY(tab->submit());
        QCOMPARE(tab->answer_parsed, name);
        QCOMPARE(tab->answer_label->text(), QStringLiteral("Соединение\nустановлено"));
        QCOMPARE(tab->button->text(), QStringLiteral("Закрыть"));
        // Builds the expected traffic: the probe, one identification per try, then the
        // serial-number read.
        QStringList wire = {"R 400001 1"};
        for (int i = 0; i < tries; ++i) wire << "ID";
        QCOMPARE(take_traffic(meter()), wire << "R 432777 2");
    }

    // Noise before every identification answer (the answer comes late, the noise keeps
    // coming): no try gives a name, and none is made up from the noisy bytes.
    void noise_before_the_identification_is_never_a_name() {
        // Three tries, each answered late with noise sent before the answer, so none of the three
        // yields a name.
        tab->retries->setText("3");
        sim::Fault late_id{sim::FaultKind::late};
        late_id.function = 17;
        late_id.delay = 100ms;
        meter().set_fault(late_id);
        meter().set_noise(3, 15ms);
        QVERIFY(tab->submit());
        meter().set_noise(0, 0ms);
        QCOMPARE(tab->answer_parsed, QString());
        QCOMPARE(tab->button->text(), QStringLiteral("Закрыть"));
        // the meter takes each request once its late answer to the one before is out
        QTRY_COMPARE(wire(meter().log()).count("ID"), 3);
        // quiet again: the next connect names the meter
        tab->close_connection();
        meter().clear_faults();
        // Lets the late answers drain so none is taken as a reply in the next connect.
        QTest::qWait(300);  // the late answers have come and gone
        QVERIFY(tab->submit());
        QCOMPARE(tab->answer_parsed, QStringLiteral("КАЛМИР КСИ Ду50 01"));
    }

    void ports_follow_the_system_data() {
        QTest::addColumn<bool>("on_text");
        QTest::newRow("press on the arrow") << false;
        QTest::newRow("press on the text") << true;
    }
    void ports_follow_the_system() {
        QFETCH(bool, on_text);
        // The extra-ports variable lists ports separated by colons: the simulated one, which
        // exists, and one that does not, which must stay out of the list.
        qputenv("KALMIR_EXTRA_PORTS", link->port().toUtf8() + ":/dev/no-such-port");
        tab->com_port->setEditText("typed");
        QWidget* target =
            on_text ? static_cast<QWidget*>(tab->com_port->lineEdit()) : tab->com_port;
        // A press on the arrow or on the text both refresh the list without replacing the text
        // typed.
        QTest::mousePress(target, Qt::LeftButton);
        QVERIFY(tab->com_port->findText(link->port()) >= 0);
        QCOMPARE(tab->com_port->findText("/dev/no-such-port"), -1);
        QCOMPARE(tab->com_port->currentText(), QStringLiteral("typed"));
        qunsetenv("KALMIR_EXTRA_PORTS");
        // With the variable gone, a refresh drops the simulated port, so the list follows the
        // system each time it is rebuilt.
        tab->update_ports();
        QCOMPARE(tab->com_port->findText(link->port()), -1);
    }
};

QTEST_MAIN(TestConnectionTab)
#include "tst_program_params.moc"
