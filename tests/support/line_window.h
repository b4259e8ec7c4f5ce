// The main window on simulated meters that share one line (support/meter_line.h): the
// line for the whole test program, a new window for every test function, and the
// moves a user makes in the strip's "Прибор" list.
#pragma once

#include <QComboBox>
#include <QTest>
#include <QToolButton>
#include <optional>

#include "app/main_window.h"
#include "app/meter_selector.h"
#include "link/linklib.h"
#include "state/config.h"
#include "support/meter_line.h"
#include "tabs/program_params.h"
#include "tabs/widgets.h"

class WindowOnLine {
protected:
    MeterLine* line = nullptr;
    MainWindow* window = nullptr;

    // From initTestCase / cleanupTestCase: the line, served over Modbus TCP too when asked.
    void start_line(bool tcp = false) {
        load_link_library_for_tests();
        line = new MeterLine(tcp);
    }
    void stop_line() {
        config::c_program->close_connection();
        delete line;
    }
    // From init / cleanup: no link open, no fault, a new window shown, an empty log.
    void fresh_window() {
        config::c_program->close_connection();
        line->clear_faults();
        window = new MainWindow;
        window->show();
        line->take();
    }
    void drop_window() {
        window->close();
        delete window;
    }

    // "Соединение" to the line's first meter, as the user presses it; the log emptied.
    void connect_link() {
        window->tab8->com_port->setEditText(line->port());
        window->tab8->response_timeout->setText("0.2");
        window->tab8->retries->setText("2");
        window->connect_button->click();
        QCOMPARE(window->channel_state->text(), QStringLiteral("Канал открыт"));
        line->take();
    }

    // "+", the address typed in.
    void add_by_address(int address) {
        window->meter_selector->ask_address = [address]() -> std::optional<int> { return address; };
        window->meter_selector->add_button->click();
    }
    // Picks the entry of `address` in the list, as the user does.
    void choose(int address) {
        QComboBox* list = window->meter_selector->list;
        const int index = list->findText(QString::number(address), Qt::MatchStartsWith);
        QVERIFY2(index >= 0, qPrintable(QStringLiteral("no entry %1").arg(address)));
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
};
