// The link-settings reset of the main parameters page against a simulated meter:
// the frame's bytes as the meter receives them, no frame without a link, one frame
// whether or not an echo comes, the link usable right after, and never a frame inside
// a polling worker's exchange.
#include <QByteArray>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include "link/linklib.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/main_params.h"
#include "tabs/measure.h"

namespace {

QByteArray raw(const sim::Request& request) {
    return QByteArray(reinterpret_cast<const char*>(request.raw.data()),
                      static_cast<qsizetype>(request.raw.size()));
}

const QByteArray reset_at_1 = QByteArray::fromHex("010800010001700B");

}  // namespace

class TestMainParamsReset : public QObject, TabOnLink<Tab2> {
    Q_OBJECT

    // The state the connection tab leaves after opening a link at `address`.
    void link_opened_at(int address) {
        const QByteArray port = link->port().toUtf8();
        QCOMPARE(config::c_program->build_server(address, port.constData(), 19200, 'N', 0, 150000,
                                                 0, 20000),
                 0);
        config::device_num = address;
        config::COM_port = link->port();
        config::rate = 19200;
    }

    void press_reset() {
        find<QTabWidget>(tab, "notebook_perifery")->setCurrentIndex(5);  // "Связь"
        press(tab, "resetsettings");
    }

private slots:
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }
    void init() {
        config::reset();
        meter().set_throttle_baud(0);
        QVERIFY(fresh_tab());
    }
    void cleanup() {
        drop_tab();
        meter().set_throttle_baud(0);
    }

    void frame_bytes_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("address 1") << 1 << QByteArray::fromHex("010800010001700B");
        QTest::newRow("address 247") << 247 << QByteArray::fromHex("F70800010001649D");
    }
    void frame_bytes() {
        QFETCH(int, address);
        QFETCH(QByteArray, frame);
        link_opened_at(address);
        press_reset();
        QVERIFY(meter().wait_for_requests(1, std::chrono::seconds(5)));
        const std::vector<sim::Request> log = meter().take_log();
        QCOMPARE(wire(log), QStringList{"RESET"});
        QCOMPARE(raw(log.front()).toHex(' '), frame.toHex(' '));
    }

    // The address is the link's, not the one in "Сетевой адрес".
    void goes_to_the_address_of_the_link() {
        link_opened_at(1);
        find<QTabWidget>(tab, "notebook_perifery")->setCurrentIndex(5);
        type_into(tab, "address_connection", "247");
        press(tab, "resetsettings");
        QVERIFY(meter().wait_for_requests(1, std::chrono::seconds(5)));
        QCOMPARE(raw(meter().take_log().front()).toHex(' '), reset_at_1.toHex(' '));
    }

    // No link opened through the connection tab since start: nothing goes out, and
    // the link library's link is untouched.
    void nothing_before_a_link_was_opened() {
        link_opened_at(1);
        config::COM_port.clear();
        press_reset();
        QTest::qWait(100);
        QVERIFY(meter().log().empty());
        QVERIFY(read_discrete(400002).ok());
    }

    // A closed link sends nothing.
    void nothing_over_a_closed_link() {
        link_opened_at(1);
        link->close();
        press_reset();
        QTest::qWait(100);
        QVERIFY(meter().log().empty());
        QCOMPARE(find<QLabel>(tab, "reset_status")->text(),
                 QStringLiteral("Сброс не отправлен: нет связи"));
    }

    // The reset goes out once whatever comes back: a meter may restart its link without
    // echoing, and a second frame would reach it at settings it no longer has. A good
    // echo confirms it; without one the page says so, with no error box, and the link
    // answers the next read.
    void sent_once_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("status");
        const QString confirmed = QStringLiteral("Сброс отправлен, прибор подтвердил");
        const QString unconfirmed = QStringLiteral("Сброс отправлен, прибор не подтвердил");
        QTest::newRow("echoes") << int(sim::FaultKind::none) << confirmed;
        QTest::newRow("silent") << int(sim::FaultKind::silence) << unconfirmed;
        QTest::newRow("bad CRC") << int(sim::FaultKind::bad_crc) << unconfirmed;
        QTest::newRow("another meter's") << int(sim::FaultKind::foreign) << unconfirmed;
        QTest::newRow("exception") << int(sim::FaultKind::exception) << unconfirmed;
    }
    void sent_once() {
        QFETCH(int, kind);
        QFETCH(QString, status);
        MessageBoxCatcher boxes;
        link_opened_at(1);
        config::number_of_retries = 3;
        sim::Fault fault{sim::FaultKind(kind)};
        fault.function = 8;
        meter().set_fault(fault);
        press_reset();
        auto* shown = find<QLabel>(tab, "reset_status");
        QVERIFY(shown);
        QCOMPARE(shown->text(), status);
        QCOMPARE(shown->accessibleName(), status);
        QCOMPARE(read_discrete(400137).text(), QString::number(meter().word(400137)));
        QCOMPARE(take_traffic(meter()), (QStringList{"RESET", "R 400137 1"}));
        QCOMPARE(boxes.seen, QStringList{});
    }

    // The meter echoes the reset; the echo must not be taken for the answer to the
    // next request, even when it comes at the wire's pace.
    void link_answers_right_after_a_reset() {
        meter().set_throttle_baud(19200);
        link_opened_at(1);
        for (int i = 0; i < 5; ++i) {
            press_reset();
            IntRead read = read_discrete(400137);
            QVERIFY2(read.ok(), "the read after the reset failed");
            QCOMPARE(*read.value, qint64(meter().word(400137)));
        }
        QCOMPARE(take_traffic(meter()).count("RESET"), 5);
    }

    // A reset pressed while the measurement worker polls lands between its
    // exchanges, whole, and the worker sees no failed read.
    void never_inside_a_worker_exchange() {
        meter().set_throttle_baud(19200);  // exchanges long enough to be hit
        link_opened_at(1);
        MessageBoxCatcher catcher;
        config::tab_num = 1;
        Tab1 measure(nullptr);
        press(&measure, "startread");
        QVERIFY(meter().wait_for_requests(3, std::chrono::seconds(5)));
        constexpr int resets = 8;
        for (int i = 0; i < resets; ++i) {
            press_reset();
            QTest::qWait(7 * (i + 1) % 40);  // land at different points of the cycle
        }
        press(&measure, "stopread");
        QTRY_VERIFY_WITH_TIMEOUT(!measure.polling(), 10000);
        const std::vector<sim::Request> log = meter().take_log();
        int seen = 0;
        for (const sim::Request& request : log) {
            QVERIFY2(request.valid, qPrintable("broken frame: " + wire(request)));
            if (request.function == 8) {
                QCOMPARE(raw(request).toHex(' '), reset_at_1.toHex(' '));
                ++seen;
            } else {
                QVERIFY2(request.function == 3 || request.function == 4,
                         qPrintable("unexpected request " + wire(request)));
            }
        }
        QCOMPARE(seen, resets);
        QVERIFY2(catcher.seen.isEmpty(), qPrintable(catcher.seen.join(", ")));
        QVERIFY(log.size() > size_t(resets) + 10);  // the worker kept polling around them
    }
};

QTEST_MAIN(TestMainParamsReset)
#include "tst_main_params_reset.moc"
