// "Прослушивание линии" on the simulator's line while its plant master polls two
// meters: what passes is shown request by answer with the pages' names and the meters'
// values, counted by address, filtered, paused without loss and saved as CSV; over the
// pty and over a serial server's stream. Not one byte goes onto the line, and the
// program's own link on the line listened to is refused.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "link/values.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/program_params.h"
#include "tabs/widgets.h"
#include "tools/listen/listen_window.h"

namespace {

struct Row {
    QString address, function, kind, text;
};

Row row(QTableWidget* t, int r) {
    return {t->item(r, 1)->text(), t->item(r, 2)->text(), t->item(r, 3)->text(),
            t->item(r, 4)->text()};
}

}  // namespace

class TestListen : public QObject {
    Q_OBJECT
    std::unique_ptr<sim::Meter> first;
    std::unique_ptr<sim::Meter> second;
    ListenWindow* window = nullptr;
    QStringList released;

    // Listens until at least `rows` frames are shown.
    void listen_until(int rows) {
        press(window, "start_listening");
        QVERIFY2(window->listening(), qPrintable(window->status->text()));
        QTRY_VERIFY_WITH_TIMEOUT(window->frames->rowCount() >= rows, 20000);
    }

    // What every meter's value reads as on its page.
    QString expected_answer(sim::Meter& meter, const QString& function) {
        if (function == "4")
            return QStringLiteral("332799 Q, л/мин = ") + fixed_text(meter.to_float(332799), 3) +
                   "|349225 t приб. внутр., C = " + fixed_text(meter.to_float(349225), 1);
        return QStringLiteral("400147 Константа фильтра = %1").arg(meter.word(400147));
    }

private slots:
    void initTestCase() {
        load_link_library_for_tests();
        sim::Options base;
        base.master = true;
        base.rtu_tcp_port = 0;
        first = std::make_unique<sim::Meter>(sim::meter_on_line(base, 0, 1));
        second = std::make_unique<sim::Meter>(sim::meter_on_line(base, 1, 7));
        first->set_float(332799, 12.346f);
        second->set_float(332799, 3.5f);
        first->share_line(*second);
        QVERIFY(first->start());
    }
    void cleanupTestCase() {
        // over the whole test, nothing came onto the line from the monitor's end
        QCOMPARE(first->line_bytes_in(), uint64_t(0));
        for (const sim::Request& r : first->log()) QVERIFY(r.played);
        first->stop();
    }
    void init() {
        released.clear();
        window = new ListenWindow([this](const QString& line) { released << line; });
        window->port->setEditText(QString::fromStdString(first->port()));
    }
    void cleanup() {
        delete window;
        QCOMPARE(config::listened_line, QString());
    }

    // Each request is followed by its answer, named and valued as the pages show them;
    // the counters agree.
    void requests_paired_with_answers_data() {
        QTest::addColumn<bool>("stream");
        QTest::newRow("serial port") << false;
        QTest::newRow("serial server") << true;
    }
    void requests_paired_with_answers() {
        QFETCH(bool, stream);
        if (stream) {
            window->link_line->setCurrentIndex(1);
            window->host->setText("127.0.0.1");
            window->tcp_port->setText(QString::number(first->rtu_tcp_port()));
        }
        listen_until(24);
        const QString line = stream ? QStringLiteral("127.0.0.1:%1").arg(first->rtu_tcp_port())
                                    : QString::fromStdString(first->port());
        QCOMPARE(released, QStringList({line}));
        QCOMPARE(config::listened_line, line);
        QTableWidget* t = window->frames;
        // the first whole request may follow a tail of an exchange heard half
        int start = 0;
        while (row(t, start).kind != "запрос") ++start;
        for (int r = start; r + 1 < t->rowCount(); r += 2) {
            const Row request = row(t, r);
            const Row answer = row(t, r + 1);
            QCOMPARE(request.kind, QStringLiteral("запрос"));
            QCOMPARE(answer.kind, QStringLiteral("ответ"));
            QCOMPARE(answer.address, request.address);
            QCOMPARE(answer.function, request.function);
            sim::Meter& meter = request.address == "1" ? *first : *second;
            if (request.function == "6") {
                QVERIFY(request.text.startsWith("запись 400147 Константа фильтра = "));
                QCOMPARE(answer.text, QStringLiteral("подтверждено"));
                continue;
            }
            const QStringList choices = expected_answer(meter, request.function).split('|');
            QVERIFY2(choices.contains(answer.text), qPrintable(answer.text));
        }
        window->stop_listening();
        QCOMPARE(config::listened_line, QString());
        QTableWidget* c = window->counters;
        QCOMPARE(c->rowCount(), 2);
        for (int r = 0; r < 2; ++r) {
            const int requests = c->item(r, 1)->text().toInt();
            QVERIFY(requests >= 3);
            // one exchange may have been cut at the start or the stop
            QVERIFY(std::abs(c->item(r, 2)->text().toInt() - requests) <= 1);
            QCOMPARE(c->item(r, 3)->text(), QStringLiteral("0"));
            QCOMPARE(c->item(r, 5)->text(), QStringLiteral("0"));
        }
    }

    // While the line is listened to, the connection tab opens no link on it.
    void own_link_refused_while_listening() {
        listen_until(2);
        Tab8 tab(nullptr);
        tab.com_port->setEditText(QString::fromStdString(first->port()));
        tab.response_timeout->setText("0.2");
        QVERIFY(!tab.submit());
        QCOMPARE(tab.answer_label->text(),
                 QStringLiteral("Линия прослушивается:\nсоединение не открыто"));
        QCOMPARE(tab.button->text(), QStringLiteral("Соединение"));
        window->stop_listening();
    }

    // Listening from the window's menu closes the window's own link on that port; a
    // connect to it says why it is refused; after "Стоп" the line is the program's again.
    void window_link_closed_while_listening() {
        sim::Meter quiet;  // a line of its own, no plant master on it
        QVERIFY(quiet.start());
        const QString port = QString::fromStdString(quiet.port());
        MainWindow main;
        main.connect_to(1, port, 19200);
        QVERIFY(main.link_open());
        main.listen_action->trigger();
        ListenWindow* listen = main.listen_window;
        QVERIFY(listen && listen->isVisible());
        listen->port->setEditText(port);
        const uint64_t before = quiet.line_bytes_in();
        press(listen, "start_listening");
        QVERIFY(listen->listening());
        QVERIFY(!main.link_open());
        QCOMPARE(main.channel_state->text(), QStringLiteral("Канал закрыт"));
        main.submit_change();
        QVERIFY(!main.link_open());
        QCOMPARE(main.tab8->answer_label->text(),
                 QStringLiteral("Линия прослушивается:\nсоединение не открыто"));
        QTest::qWait(200);
        QCOMPARE(quiet.line_bytes_in(), before);  // not a byte while listening
        press(listen, "stop_listening");
        main.submit_change();
        QVERIFY(main.link_open());
        main.close_connection();
        main.close();
        quiet.stop();
    }

    // The filter shows one address (or function); the CSV holds what the filter shows.
    void filter_and_csv() {
        listen_until(30);
        window->filter_address->setText("7");
        QVERIFY(window->frames->rowCount() > 0);
        for (int r = 0; r < window->frames->rowCount(); ++r)
            QCOMPARE(window->frames->item(r, 1)->text(), QStringLiteral("7"));
        window->stop_listening();
        const int shown = window->frames->rowCount();
        QTemporaryDir dir;
        const QString path = dir.filePath("line.csv");
        QVERIFY(window->save_csv(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), shown + 1);
        QCOMPARE(lines[0], QStringLiteral("время, с;адрес;функция;что;содержание;байты"));
        for (const QString& l : lines.mid(1)) QCOMPARE(l.section(';', 1, 1), QStringLiteral("7"));
        window->filter_address->clear();
        window->filter_function->setText("4");
        for (int r = 0; r < window->frames->rowCount(); ++r)
            QCOMPARE(window->frames->item(r, 2)->text(), QStringLiteral("4"));
    }

    // A pause holds the view still; nothing heard meanwhile is lost.
    void pause_loses_nothing() {
        listen_until(4);
        press(window, "toggle_pause");
        QCOMPARE(window->pause_button->text(), QStringLiteral("Продолжить"));
        const int held = window->frames->rowCount();
        const auto requests = [this] {
            int total = 0;
            for (int r = 0; r < window->counters->rowCount(); ++r)
                total += window->counters->item(r, 1)->text().toInt();
            return total;
        };
        const int before = requests();
        QTRY_VERIFY_WITH_TIMEOUT(requests() >= before + 4, 20000);  // heard, and counted
        QCOMPARE(window->frames->rowCount(), held);
        press(window, "toggle_pause");
        QVERIFY(window->frames->rowCount() >= held + 4);
        int shown_requests = 0;
        for (int r = 0; r < window->frames->rowCount(); ++r)
            shown_requests += window->frames->item(r, 3)->text() == "запрос";
        QCOMPARE(shown_requests, requests());
        window->stop_listening();
    }
};

QTEST_MAIN(TestListen)
#include "tst_listen.moc"
