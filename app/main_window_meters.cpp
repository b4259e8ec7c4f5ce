// Meters on one line: the strip's "Прибор" list, moving the link from meter to meter,
// and the pages built anew on each move, so that no value read from one meter is ever
// shown as another's.
//
// Pages are built anew rather than reset field by field: a new page is its start state
// by construction, whatever fields, lists, lamps, radio groups, kept sub-tab contents
// and pending delayed handlers (the doser's deferred commands) a page grows later, and
// a delayed handler of the old page can never run against the new meter.
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

#include "app/main_window.h"
#include "app/meter_selector.h"
#include "link/change_log.h"
#include "link/frames.h"
#include "link/line_meters.h"
#include "link/meter_identity.h"
#include "link/sequence.h"
#include "link/ui_text.h"
#include "state/config.h"
#include "tabs/add_params.h"
#include "tabs/calibration.h"
#include "tabs/doser.h"
#include "tabs/indicator.h"
#include "tabs/ini.h"
#include "tabs/main_params.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tabs/system_settings.h"
#include "tabs/widgets.h"
#include "tools/backup/backup_window.h"
#include "tools/chart/chart_window.h"
#include "tools/report/report_window.h"
#include "tools/scan/scan.h"
#include "tools/scan/scan_window.h"

namespace {

// Puts a new page of the same kind in the place of `page`, same position and text.
template <class Page>
void renew(QTabWidget* tabs, Page*& page) {
    const int at = tabs->indexOf(page);
    const QString text = tabs->tabText(at);
    auto* fresh = new Page(tabs);
    tabs->removeTab(at);
    tabs->insertTab(at, fresh, text);
    delete page;  // its worker has ended; what it handed over and was not shown goes with it
    page = fresh;
}

}  // namespace

void MainWindow::wire_pages() {
    tab4->watch_fields();
    for (int i = 0; i < tabs->count(); ++i)
        for (auto* button : tabs->widget(i)->findChildren<QPushButton*>())
            if (button->text() == ui_text("Прочитать всё"))
                button->setToolTip(ui_text("Прочитать всё с прибора (F5)"));
    if (chart_window) chart_window->follow(tab1);
    if (report_window) report_window->follow(tab1);
}

void MainWindow::meters_follow_link(bool open) {
    if (open) {
        // the meter is known by what it says it is, not by its port and address: another
        // meter swapped onto the same cable starts the pages afresh
        pages_follow(tab8->identity);
        // the list's meters were found on one line: on another they are other meters
        if (!list_line_.isEmpty() && list_line_ != config::COM_port) meter_selector->clear();
        list_line_ = config::COM_port;
        meter_selector->set_first({config::device_num, tab8->answer_parsed});
    }
    meter_selector->set_usable(open);
}

void MainWindow::stop_workers() {
    const auto polling = [this] { return tab1->polling() || tab5->workers() > 0; };
    if (!polling()) return;
    // nothing on the pages starts a worker again meanwhile
    tabs->setEnabled(false);
    QEventLoop wait;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &wait, [&] {
        if (tab1->polling()) tab1->abort_polling();
        if (tab5->workers() > 0) tab5->abort_polling();
        if (!polling()) wait.quit();
    });
    // the workers end after the exchange on the wire, their cycles left unfinished
    tab1->abort_polling();
    tab5->abort_polling();
    tick.start(2);
    wait.exec();
    tabs->setEnabled(true);
}

void MainWindow::rebuild_pages() {
    {
        QSignalBlocker quiet(tabs);  // the shown position, and tab_num, stay
        const int shown = tabs->currentIndex();
        renew(tabs, tab1);
        renew(tabs, tab2);
        renew(tabs, tab3);
        renew(tabs, tab4);
        renew(tabs, tab5);
        renew(tabs, tab6);
        renew(tabs, tab7);
        renew(tabs, tab9);
        tabs->setCurrentIndex(shown);
    }
    wire_pages();
    emit pages_rebuilt();
}

void MainWindow::choose_meter(int address) {
    // a command like any press: what was pressed before it goes first, to the meter it
    // was pressed for
    run_command(
        ui_text("Прибор: адрес %1").arg(address), this, [this, address] { switch_meter(address); },
        nullptr, true);
}

void MainWindow::switch_meter(int address) {
    if (!link_open() || address == config::device_num) {
        meter_selector->show_chosen(config::device_num);
        return;
    }
    bool moved = false;
    MeterIdentity identity;
    run_guarded([&] {
        stop_workers();
        moved = use_meter_address(address);
        if (moved) identity = read_identity(config::number_of_retries);
    });
    if (!moved) {
        meter_selector->show_chosen(config::device_num);
        return;
    }
    pages_follow(identity);
    // "Соединение" after a close or a lost link opens to the meter chosen here
    tab8->device_address->setText(QString::number(address));
    device_name->setText(identity.identification);
    if (!identity.identification.isEmpty()) meter_selector->add({address, identity.identification});
    meter_selector->show_chosen(address);
}

void MainWindow::pages_follow(const MeterIdentity& identity) {
    const QString meter = identity_key(identity);
    if (pages_meter_.isEmpty() || pages_meter_ != meter) {
        // what the pages show, a comparison and a recording made with the meter before
        // belong to that one
        if (!pages_meter_.isEmpty()) {
            run_guarded([this] { stop_workers(); });
            rebuild_pages();
            if (backup_window) backup_window->forget_meter();
        }
        emit meter_changed();
    }
    pages_meter_ = meter;
}

void MainWindow::add_meter(int address) {
    if (!link_open()) return;
    run_command(
        ui_text("Добавить прибор: адрес %1").arg(address), this,
        [this, address] {
            QString identification;
            run_guarded([&] {
                identification = read_identification_at(address, config::number_of_retries);
            });
            if (identification.isEmpty()) {
                QMessageBox::warning(this, ui_text("Добавить прибор"),
                                     ui_text("Прибор с адресом %1 не ответил.\nВ список не "
                                             "добавлен.")
                                         .arg(address));
                return;
            }
            meter_selector->add({address, identification});
        },
        nullptr, true);
}

FoundAdded MainWindow::add_found_meters(const QList<FoundMeter>& found, const QString& line) {
    FoundAdded result;
    if (!link_open() && !found.isEmpty()) {
        // listed before the link opens: the list is this line's from now on
        if (!list_line_.isEmpty() && list_line_ != line) meter_selector->clear();
        list_line_ = line;
    }
    for (const FoundMeter& meter : found) {
        // a meter the open link cannot reach would only be a switch to silence
        if (link_open() && (line != config::COM_port || meter.rate != config::rate)) {
            ++result.elsewhere;
            continue;
        }
        const auto listed = meter_selector->meters();
        const bool known = std::any_of(listed.begin(), listed.end(), [&](const LineMeter& m) {
            return m.address == meter.address;
        });
        meter_selector->add({meter.address, meter.identification});
        if (!known) ++result.added;
    }
    return result;
}

void MainWindow::connect_to_gateway(int address, const QString& host, int tcp_port,
                                    config::Line line) {
    if (link_open()) close_connection();
    tab8->device_address->setText(QString::number(address));
    tab8->link_line->setCurrentIndex(static_cast<int>(line));  // the list's order
    const bool converter = line == config::Line::rtu_over_tcp;
    (converter ? tab8->converter_host : tab8->gateway_host)->setText(host);
    (converter ? tab8->converter_port : tab8->gateway_port)->setText(QString::number(tcp_port));
    run_guarded([this] { submit_change(); });
}

void MainWindow::tie_fleet_backup() {
    backup_window->set_fleet({[this] {
                                  std::vector<FleetMeter> meters;
                                  for (const LineMeter& m : meter_selector->meters())
                                      meters.push_back({m.address, m.identification});
                                  return meters;
                              },
                              [this] { stop_workers(); }});
}
