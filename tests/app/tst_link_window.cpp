// The window on a faulty line: a close from the strip while a worker polls, a port
// that vanishes, a read-all against a silent meter that keeps the window alive and can
// be cancelled, handlers held back behind a running sequence, a close of the window
// during a sequence (a cancel, then the close) or while a worker waits, and the
// status a screen reader hears.
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "link/registers.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/doser.h"
#include "tabs/indicator.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tabs/widgets.h"

using namespace std::chrono_literals;

namespace {
const QString open_strip = "Закрыть|Закрыть|Канал открыт|КАЛМИР КСИ Ду50 01";
const QString closed_strip = "Соединение|Соединение|Канал закрыт|";
}  // namespace

class TestLinkWindow : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    MainWindow* window = nullptr;
    sim::Meter& meter() { return link->meter; }

    QString strip() const {
        return QStringList{window->connect_button->text(), window->tab8->button->text(),
                           window->channel_state->text(), window->device_name->text()}
            .join('|');
    }
    void connect_link(const QString& response = "0.2", const QString& tries = "2") {
        window->tab8->com_port->setEditText(link->port());
        window->tab8->response_timeout->setText(response);
        window->tab8->retries->setText(tries);
        window->connect_button->click();
        QCOMPARE(strip(), open_strip);
        meter().clear_log();
    }
    // What "Прочитать всё" of the indicator tab asks of a meter that answers, in order.
    QStringList indicator_readall() {
        window->tabs->setCurrentIndex(4);
        press(window->tab4, "readall");
        return take_traffic(meter());
    }
    // Runs `check` once the busy indicator shows during the next press.
    void when_busy(std::function<void(QLabel*, QPushButton*)> check) {
        auto* poll = new QTimer(window);
        QObject::connect(poll, &QTimer::timeout, window, [this, poll, check] {
            auto* cancel = window->findChild<QPushButton*>("cancel_sequence");
            auto* progress = window->findChild<QLabel*>("sequence_progress");
            if (!cancel || !progress || !cancel->isVisible()) return;
            poll->deleteLater();
            poll->stop();
            check(progress, cancel);
        });
        poll->start(10);
    }

private slots:
    void initTestCase() { link = new MeterLink; }
    void cleanupTestCase() { delete link; }
    void init() {
        link->close();
        meter().clear_faults();
        load_link_library_for_tests();
        window = new MainWindow;
        window->show();
        meter().clear_log();
    }
    void cleanup() {
        meter().clear_faults();
        window->close();
        delete window;
    }

    // "Закрыть" in the strip while the measurement worker reads, round after round:
    // the worker's exchange ends as a failure, the link opens again with one press.
    void strip_close_while_measurement_polls() {
        MessageBoxCatcher boxes;
        connect_link();
        for (int round = 0; round < 8; ++round) {
            window->tabs->setCurrentIndex(1);
            QTRY_VERIFY(!window->tab1->polling());
            press(window->tab1, "startread");
            meter().clear_log();
            QVERIFY(meter().wait_for_requests(3 + round % 5, 5s));
            window->connect_button->click();
            QCOMPARE(strip(), closed_strip);
            QTRY_VERIFY_WITH_TIMEOUT(!window->tab1->polling(), 5000);
            window->connect_button->click();
            QCOMPARE(strip(), open_strip);
        }
        meter().set_word(400001, 1);
        QCOMPARE(read_discrete(400001).text(), QStringLiteral("1"));
    }

    // The meter's line hangs up while the doser polls: the strip and the connection tab
    // say the link is closed, the doser stops polling and its state says the link is
    // gone; one press of "Соединение" on the new port and "Старт чтения" bring the
    // polling back.
    void vanished_port_shows_and_one_press_recovers() {
        connect_link();
        window->tabs->setCurrentIndex(doser_tab_position);
        press(window->tab5, "startread");  // the worker starts half a second later
        QTRY_VERIFY_WITH_TIMEOUT(meter().log().size() >= 6, 5000);
        meter().set_fault({sim::FaultKind::hang_up});
        QTRY_COMPARE_WITH_TIMEOUT(strip(), closed_strip, 5000);
        QCOMPARE(window->tab8->answer_label->text(),
                 QStringLiteral("Порт недоступен\nСоединение закрыто"));
        QTRY_COMPARE_WITH_TIMEOUT(window->tab5->workers(), 0, 5000);
        QTRY_COMPARE(window->tab5->accumulation_time_status->text(), QStringLiteral("нет связи"));
        meter().stop();
        meter().clear_faults();
        QVERIFY(meter().start());
        window->tab8->com_port->setEditText(link->port());
        meter().clear_log();
        window->connect_button->click();
        QCOMPARE(strip(), open_strip);
        press(window->tab5, "startread");
        QTRY_VERIFY_WITH_TIMEOUT(meter().log().size() >= 12, 5000);
        const QStringList traffic = take_traffic(meter());
        QCOMPARE(traffic.mid(0, 2), QStringList({"R 400001 1", "ID"}));
        QVERIFY(traffic.contains("I 332809 2"));
        press(window->tab5, "stopread");
    }

    // A read-all against a silent meter: the window goes on running its timers and
    // repainting, and the same requests go out as from a blocked thread.
    void silent_meter_readall_keeps_the_window_alive() {
        connect_link("0.2", "2");
        const QStringList requests = indicator_readall();
        QCOMPARE(requests.size(), 9);
        meter().set_fault({sim::FaultKind::silence});
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        QString shown;
        when_busy([&](QLabel* progress, QPushButton*) { shown = progress->text(); });
        press(window->tab4, "readall");
        QVERIFY2(ticks > 10, qPrintable(QString::number(ticks)));
        QCOMPARE(shown, QStringLiteral("Чтение 1 из 9"));
        QStringList twice;
        for (const QString& request : requests) twice << request << request;
        QCOMPARE(take_traffic(meter()), twice);
        auto* cancel = window->findChild<QPushButton*>("cancel_sequence");
        QVERIFY(!cancel || !cancel->isVisible());
        QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    }

    // "Отмена" ends the sequence at once: nothing more is sent, fields not yet reached
    // keep their text, no message; input to the window is held back meanwhile.
    void cancel_ends_the_sequence() {
        MessageBoxCatcher boxes;
        connect_link("0.3", "2");
        const QStringList requests = indicator_readall();
        type_into(window->tab4, "contrast_indicator", "left alone");
        meter().set_fault({sim::FaultKind::silence});
        bool writeall_ran = false;
        Qt::CursorShape busy_cursor = Qt::ArrowCursor;
        when_busy([&](QLabel*, QPushButton* cancel) {
            busy_cursor = window->cursor().shape();
            // a press on another button of the window is held back
            auto* writeall = window->tab4->findChild<QPushButton*>("writeall");
            QTest::mouseClick(writeall, Qt::LeftButton);
            writeall_ran = !meter().log().empty() && wire(meter().log().back()).startsWith("W");
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        press(window->tab4, "readall");
        QCOMPARE(busy_cursor, Qt::WaitCursor);
        QTest::qWait(1000);
        QCOMPARE(take_traffic(meter()), requests.mid(0, 1));
        QVERIFY(!writeall_ran);
        QCOMPARE(find<QLineEdit>(window->tab4, "contrast_indicator")->text(),
                 QStringLiteral("left alone"));
        QCOMPARE(boxes.seen, QStringList());
        meter().clear_faults();
        // the link is in step for the next press
        meter().set_word(contrast_indicator_reg, 77);
        press(window->tab4, "readall");
        QCOMPARE(take_traffic(meter()), requests);
        QCOMPARE(find<QLineEdit>(window->tab4, "contrast_indicator")->text(), QStringLiteral("77"));
    }

    // A handler's declared count shows in the indicator.
    void progress_counts_against_the_declared_total() {
        connect_link("0.2", "1");
        meter().set_fault({sim::FaultKind::silence});
        QString shown;
        when_busy([&](QLabel* progress, QPushButton*) { shown = progress->text(); });
        run_guarded([] {
            sequence_total(3);
            read_discrete(400001);
            read_discrete(400002);
            write_discrete_16(5LL, 400003);
        });
        QCOMPARE(shown, QStringLiteral("Чтение 1 из 3"));
        shown.clear();
        when_busy([&](QLabel* progress, QPushButton*) { shown = progress->text(); });
        run_guarded([] {
            sequence_total(2);
            write_discrete_16(5LL, 400003);
        });
        QCOMPARE(shown, QStringLiteral("Запись 1 из 2"));
    }

    // Every sequence of the tabs declares as its total the accesses a full run makes
    // on a meter that answers, so "N из M" never overshoots or ends short of M.
    void tab_sequences_declare_their_totals_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("button");
        QTest::newRow("main parameters read-all") << 2 << "readall";
        QTest::newRow("additional settings read-all") << 3 << "readall";
        QTest::newRow("indicator read-all") << 4 << "readall";
        QTest::newRow("indicator write-all") << 4 << "writeall";
        QTest::newRow("doser read-all") << 5 << "entryreadall";
        QTest::newRow("doser presets 1-8") << 5 << "entrychooseddose1";
        QTest::newRow("calibration read-all") << 6 << "readallcallibration";
        QTest::newRow("initialization current values") << 7 << "readcurrentvalues";
        QTest::newRow("initialization") << 7 << "entryinitialize";
        QTest::newRow("communication settings read") << 8 << "readparameters";
    }
    void tab_sequences_declare_their_totals() {
        QFETCH(int, position);
        QFETCH(QString, button);
        connect_link("0.2", "1");
        // both universal outputs of frequency type: the longest main parameters read-all
        meter().set_word(400154, 3);
        meter().set_word(400156, 3);
        window->tabs->setCurrentIndex(position);
        QWidget* tab = window->tabs->widget(position);
        press(tab, button);
        const auto full_run = take_traffic(meter()).size();
        QVERIFY(full_run > 1);

        meter().set_fault({sim::FaultKind::silence});
        QString shown;
        when_busy([&](QLabel* progress, QPushButton* cancel) {
            shown = progress->text();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        press(tab, button);
        QTRY_VERIFY(!shown.isEmpty());
        // the panel may first be seen at a later access on a slow machine: the total counts
        static const QRegularExpression progress(
            QStringLiteral("^(Чтение|Запись) \\d+ из (\\d+)$"));
        const auto parts = progress.match(shown);
        QVERIFY2(parts.hasMatch(), qPrintable(shown));
        QCOMPARE(parts.captured(2).toLongLong(), qint64(full_run));
        meter().clear_faults();
    }

    // A timer's delayed handler that comes due while a sequence waits runs after it:
    // the two never interleave on the wire.
    void delayed_handler_runs_after_the_sequence() {
        connect_link("0.2", "1");
        meter().set_fault({sim::FaultKind::late, 400001, 400001, 100ms});
        bool second_ran = false;
        run_guarded([&] {
            QTimer::singleShot(20, window, [&] {
                run_guarded([&] {
                    write_discrete_16(9LL, 400010);
                    second_ran = true;
                });
            });
            read_discrete(400001);
            read_discrete(400002);
            QVERIFY(!second_ran);
        });
        QTRY_VERIFY(second_ran);
        QCOMPARE(take_traffic(meter()), QStringList({"R 400001 1", "R 400002 1", "W 400010 9"}));
    }

    // Work handed over from a worker that itself asks for an exchange while a sequence
    // waits (the lost-link watcher does) is not ended by "Отмена": the sequence is.
    void cancel_during_a_nested_exchange() {
        MessageBoxCatcher boxes;
        connect_link("0.3", "1");
        meter().set_fault({sim::FaultKind::silence});
        QString inner = QStringLiteral("not run");
        QTimer::singleShot(50, window, [&] {
            on_ui_thread(window, [&] { inner = read_discrete(400002).text(); });
        });
        QTimer::singleShot(280, window, [&] {  // inside the nested exchange's wait
            auto* cancel = window->findChild<QPushButton*>("cancel_sequence");
            QVERIFY(cancel);
            cancel->click();
        });
        bool ended = true;
        run_guarded([&] {
            read_discrete(400001);
            ended = false;
            read_discrete(400003);
        });
        QVERIFY(ended);
        QCOMPARE(inner, QStringLiteral("error"));
        QTest::qWait(700);
        QCOMPARE(take_traffic(meter()), QStringList({"R 400001 1", "R 400002 1"}));
        QCOMPARE(boxes.seen, QStringList());
    }

    // Closing the window during a read-all against a silent meter acts as "Отмена" and
    // then closes: only the try already on the wire goes out, no message box follows
    // (the calibration page's read-all would show "Ошибка" once its pass failed), and
    // the window is gone.
    void window_close_cancels_a_sequence_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("first_request");
        QTest::newRow("Основные параметры") << 2 << "readall"
                                            << "R 432777 2";
        QTest::newRow("Калибровка") << 6 << "readallcallibration"
                                    << "R 432777 2";
    }
    void window_close_cancels_a_sequence() {
        QFETCH(int, position);
        QFETCH(QString, button);
        QFETCH(QString, first_request);
        MessageBoxCatcher boxes;
        connect_link("0.4", "2");
        window->tabs->setCurrentIndex(position);
        meter().set_fault({sim::FaultKind::silence});
        bool closed_at_once = true;
        QTimer::singleShot(50, window, [&] {
            window->close();
            closed_at_once = !window->isVisible();
        });
        press(window->tabs->widget(position), button);
        QVERIFY(!closed_at_once);  // the handler ends first, then the window goes
        QTRY_VERIFY(!window->isVisible());
        // longer than the rest of either read-all would take to fail its first accesses
        QTest::qWait(2000);
        QCOMPARE(take_traffic(meter()), QStringList{first_request});
        QCOMPARE(boxes.seen, QStringList());
    }

    // Closing the window while the measurement worker waits on a silent meter: the
    // window goes at once, the worker ends, and no message follows.
    void window_close_while_measurement_waits() {
        MessageBoxCatcher boxes;
        connect_link("1.0", "2");
        window->tabs->setCurrentIndex(1);
        press(window->tab1, "startread");
        QVERIFY(meter().wait_for_requests(2, 5s));
        meter().set_fault({sim::FaultKind::silence});
        meter().clear_log();
        QVERIFY(meter().wait_for_requests(1, 5s));
        window->close();
        QVERIFY(!window->isVisible());
        QTest::qWait(2500);
        QCOMPARE(boxes.seen, QStringList());
        QVERIFY(take_traffic(meter()).size() <= 2);
    }

    // The connection status is what a screen reader hears of that label.
    void status_speaks() {
        StatusLabel* status = window->tab8->answer_label;
        window->tab8->device_address->setText("256");
        window->tab8->button->click();
        QCOMPARE(status->accessibleName(), QStringLiteral("Состояние соединения"));
        QCOMPARE(status->accessibleDescription(),
                 QStringLiteral("Неверно введен номер устройства"));
        window->tab8->device_address->setText("1");
        connect_link();
        QCOMPARE(status->accessibleDescription(), QStringLiteral("Соединение установлено"));
        window->connect_button->click();
        QCOMPARE(status->accessibleDescription(), QStringLiteral("Соединение закрыто"));
        QCOMPARE(status->accessibleName(), QStringLiteral("Состояние соединения"));
        // every other field keeps its label as its name
        QCOMPARE(window->tab8->response_timeout->accessibleName(),
                 QStringLiteral("Ожидание ответа, с"));
    }
};

QTEST_MAIN(TestLinkWindow)
#include "tst_link_window.moc"
