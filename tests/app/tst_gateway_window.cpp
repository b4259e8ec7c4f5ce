// The window on meters behind a Modbus TCP gateway: the gateway lets go of the
// connection while the measurement tab polls (the link shows as lost and one press
// brings it back), and moving from meter to meter, and saving them all, over the gateway.
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/main_window.h"
#include "app/meter_selector.h"
#include "link/linklib.h"
#include "state/config.h"
#include "support/fixture.h"
#include "support/line_window.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_window.h"

using namespace std::chrono_literals;

namespace {
const QString open_strip = "Закрыть|Закрыть|Канал открыт|КАЛМИР КСИ Ду50 01";
const QString closed_strip = "Соединение|Соединение|Канал закрыт|";
}  // namespace

class TestGatewayWindow : public QObject, WindowOnLine {
    Q_OBJECT

    QString strip() const {
        return QStringList{window->connect_button->text(), window->tab8->button->text(),
                           window->channel_state->text(), window->device_name->text()}
            .join('|');
    }
    void connect_gateway() {
        Tab8* tab = window->tab8;
        tab->link_line->setCurrentIndex(tab->link_line->findText("Сетевой шлюз (Modbus TCP)"));
        tab->gateway_host->setText("127.0.0.1");
        tab->gateway_port->setText(QString::number(line->tcp_port()));
        tab->response_timeout->setText("0.2");
        tab->retries->setText("2");
        window->connect_button->click();
        QCOMPARE(strip(), open_strip);
        line->take();
    }

private slots:
    void initTestCase() { start_line(true); }
    void cleanupTestCase() { stop_line(); }
    void init() { fresh_window(); }
    void cleanup() { drop_window(); }

    // The gateway drops the connection during polling: the strip and the connection tab
    // say the link is gone, and one press of "Соединение" connects again.
    void dropped_connection_while_polling() {
        MessageBoxCatcher boxes;
        connect_gateway();
        add_by_address(7);
        window->tabs->setCurrentIndex(1);
        press(window->tab1, "startread");
        QVERIFY(line->host().wait_for_requests(10, 5s));
        line->host().drop_connections();
        QTRY_COMPARE_WITH_TIMEOUT(strip(), closed_strip, 5000);
        QCOMPARE(window->tab8->answer_label->text(),
                 QStringLiteral("Связь со шлюзом потеряна\nСоединение закрыто"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->tab1->polling(), 5000);
        QVERIFY(!window->meter_selector->list->isEnabled());
        line->take();
        window->connect_button->click();
        QCOMPARE(strip(), open_strip);
        QCOMPARE(line->take(), QStringList({"1:R 400001 1", "1:ID", "1:R 432777 2"}));
        QCOMPARE(window->meter_selector->list->count(), 2);  // the list stays
        press(window->tab1, "startread");
        QVERIFY(line->host().wait_for_requests(29, 5s));
        press(window->tab1, "stopread");
        QTRY_VERIFY_WITH_TIMEOUT(!window->tab1->polling(), 5000);
        for (const auto& r : line->host().log()) QVERIFY(r.tcp);
        // the cycle cut by the loss said so once, as on a serial line
        QCOMPARE(boxes.seen, QStringList({"Ошибка|Во время чтения возникли ошибки. Периодическое "
                                          "чтение остановлено."}));
    }

    // The list belongs to one line: the meters listed on the serial port are not the
    // gateway's (here the same simulated meters, reached another way: the monitor cannot
    // know), so a link through the gateway starts the list afresh.
    void list_belongs_to_its_line() {
        window->tab8->com_port->setEditText(line->port());
        window->tab8->response_timeout->setText("0.2");
        window->connect_button->click();
        QCOMPARE(window->channel_state->text(), QStringLiteral("Канал открыт"));
        add_by_address(7);
        QCOMPARE(window->meter_selector->meters().size(), 2);
        window->connect_button->click();  // "Закрыть"
        connect_gateway();
        QCOMPARE(window->meter_selector->meters().size(), 1);
        QCOMPARE(window->meter_selector->meters().first().address, 1);
    }

    // From meter to meter behind the gateway: the unit id follows.
    void switch_over_the_gateway() {
        connect_gateway();
        add_by_address(12);
        QCOMPARE(line->take(), QStringList({"12:ID"}));
        choose(12);
        QCOMPARE(window->device_name->text(), QStringLiteral("КАЛМИР КСИ Ду25 03"));
        QCOMPARE(read_discrete32(432777).text(), QStringLiteral("2305019"));
        const auto log = line->host().log();
        // the switch identifies it (its text and serial number), then the test reads
        QCOMPARE(wire(log), QStringList({"ID", "R 432777 2", "R 432777 2"}));
        for (const auto& r : log) {
            QVERIFY(r.tcp);
            QCOMPARE(int(r.raw[6]), 12);
        }
    }

    // All meters saved through the gateway.
    void fleet_save_over_the_gateway() {
        connect_gateway();
        add_by_address(7);
        add_by_address(12);
        line->at(7).set_fault({sim::FaultKind::silence});
        window->open_backup();
        window->backup_window->now = [] { return QDateTime(QDate(2026, 12, 17), QTime(9, 15)); };
        QTemporaryDir folder;
        QVERIFY(window->backup_window->save_fleet_to(folder.path()));
        const QString run = folder.filePath("2026-12-17_0915");
        QCOMPARE(QDir(run).entryList(QDir::Files),
                 QStringList({"2305017_адрес1.json", "2305019_адрес12.json"}));
        QCOMPARE(window->backup_window->status->text(),
                 QStringLiteral("Сохранено приборов: 2 из 3; не ответил: 1. Файлы в папке %1.")
                     .arg(run));
        for (const QString& request : line->take())
            QVERIFY2(!request.contains(":W "), qPrintable(request));
        QCOMPARE(config::device_num, 1);
    }
};

QTEST_MAIN(TestGatewayWindow)
#include "tst_gateway_window.moc"
