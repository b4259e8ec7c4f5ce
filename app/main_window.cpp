/*
 * Builds the monitor's main window and ties its parts together: nine tabs, a strip of link
 * controls and tool buttons, and a red line for commands that were dropped. The connect button and
 * tab8's button mirror each other's text, and mirroring_ stops the echo between them. The text
 * "Закрыть" means the link is open. Tool windows are made on first use and raised afterwards. The
 * constructor registers callbacks with the link, command and file-image watchers, and the
 * destructor clears them. closeEvent withdraws pending requests, lets a running sequence end
 * first, then stops the workers and closes the tools.
 */
#include "main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/about.h"
#include "app/busy_panel.h"
#include "app/language.h"
#include "app/meter_selector.h"
#include "app/user_settings.h"
#include "link/change_log.h"
#include "link/file_image.h"
#include "link/linklib.h"
#include "link/registers.h"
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
#include "tools/backup/settings_file_edit.h"
#include "tools/chart/chart_window.h"
#include "tools/listen/listen_window.h"
#include "tools/log/change_log_window.h"
#include "tools/report/report_window.h"
#include "tools/scan/scan_window.h"
#include "tools/traffic_window.h"

namespace {
QString connect_text() { return ui_text("Соединение"); }
QString close_text() { return ui_text("Закрыть"); }
}  // namespace

MainWindow::MainWindow() {
    withdraw_every_request(false);  // a window closed before this one withdrew them
    load_user_settings();           // before the connection tab offers what was kept
    install_busy_panel();
    setWindowTitle(ui_text("Монитор для расходомера КАЛМИР КСИ"));
    setFixedSize(1250, 880);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setFixedSize(1210, 780);
    tab1 = new Tab1(tabs);
    tab2 = new Tab2(tabs);
    tab3 = new Tab3(tabs);
    tab4 = new Tab4(tabs);
    tab5 = new Tab5(tabs);
    tab6 = new Tab6(tabs);
    tab7 = new Tab7(tabs);
    tab8 = new Tab8(tabs);
    tab9 = new Tab9(tabs);
    // The display order differs from the member order: tab8 is first and tab9 last. Position 1 is
    // therefore tab1 ("Измерения"), which tab_changed and leave_measurement rely on.
    tabs->addTab(tab8, ui_text("Параметры программы"));
    tabs->addTab(tab1, ui_text("Измерения"));
    tabs->addTab(tab2, ui_text("Основные параметры"));
    tabs->addTab(tab3, ui_text("Доп. настройки"));
    tabs->addTab(tab4, ui_text("Индикатор"));
    tabs->addTab(tab5, ui_text("Дозатор"));
    tabs->addTab(tab6, ui_text("Калибровка"));
    tabs->addTab(tab7, ui_text("Инициализация"));
    tabs->addTab(tab9, ui_text("Настройки связи"));
    tabs->setCurrentIndex(0);

    connect_button = new ActionButton(connect_text(), QStringLiteral("submit_change"), this);
    // The connect button starts by submitting. Its action is swapped between submit and close as
    // the link opens and closes.
    connect_button->action = [this] { submit_change(); };
    channel_state = new QLineEdit(this);
    channel_state->setObjectName(QStringLiteral("channel_state"));
    channel_state->setReadOnly(true);
    channel_state->setAccessibleName(ui_text("Состояние канала"));
    device_name = new QLineEdit(this);
    device_name->setObjectName(QStringLiteral("device_name"));
    device_name->setReadOnly(true);
    device_name->setAccessibleName(ui_text("Идентификация прибора"));
    device_name->setMinimumWidth(150);
    channel_state->setMaximumWidth(110);
    meter_selector = new MeterSelector(this);

    auto* strip = new QHBoxLayout;
    strip->addWidget(connect_button);
    strip->addWidget(channel_state);
    strip->addWidget(meter_selector);
    strip->addWidget(device_name, 1);
    strip->addStretch(1);
    strip->addWidget(make_button(ui_text("Поиск прибора"), QStringLiteral("open_scan"), this,
                                 [this] { open_scan(); }));
    strip->addWidget(make_button(ui_text("Монитор обмена"), QStringLiteral("open_traffic"), this,
                                 [this] { open_traffic(); }));
    strip->addWidget(make_button(ui_text("График расхода"), QStringLiteral("open_chart"), this,
                                 [this] { open_chart(); }));
    strip->addWidget(make_button(ui_text("Настройки прибора"), QStringLiteral("open_backup"), this,
                                 [this] { open_backup(); }));
    strip->addWidget(create_more_menu());
    // Inserted right after device_name, ahead of the stretch and the tool buttons that were added
    // before it.
    strip->insertWidget(strip->indexOf(device_name) + 1, create_file_bar());
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(strip);
    layout->addWidget(tabs);
    // The red line under the tabs. not_done fills it when a pressed command is never run.
    command_status = new QLabel(this);
    command_status->setObjectName(QStringLiteral("command_status"));
    command_status->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(command_status);
    layout->addStretch(1);

    add_shortcuts();

    // Whichever button's text changes, the other one is told. The connect button's writes go to
    // change_connection_params, and tab8's go to change_connection.
    connect(connect_button, &ActionButton::textWritten, this,
            &MainWindow::change_connection_params);
    connect(tab8->button, &ActionButton::textWritten, this, &MainWindow::change_connection);
    connect(tabs, &QTabWidget::currentChanged, this, &MainWindow::tab_changed);
    wire_pages();
    connect(meter_selector, &MeterSelector::chosen, this, &MainWindow::choose_meter);
    connect(meter_selector, &MeterSelector::add_asked, this, &MainWindow::add_meter);
    // a lost link shows as closed, so one press of "Соединение" builds it again
    QPointer<MainWindow> window(this);
    // a command pressed and never begun says so where the user looks, and why
    const auto not_done = [window](const QString& what, const QString& reason) {
        // A callback that arrives after the window is destroyed does nothing.
        if (!window) return;
        // Newlines in the command's label are flattened for the single status line. A label
        // "Прочитать\nвсё" with the reason "окно закрыто" gives «Прочитать всё»: не выполнено:
        // окно закрыто.
        const QString text =
            ui_text("«%1»: не выполнено: %2").arg(QString(what).replace('\n', ' '), reason);
        window->command_status->setText(text);
        window->command_status->setAccessibleName(text);
    };
    watch_commands_dropped(not_done);
    // and so does a press that an open settings file cannot serve
    file_image::watch_refused(not_done);
    // on_ui_thread moves the check to the UI thread. It acts only while tab8's button still reads
    // "Закрыть", that is, while the link is shown as open.
    watch_link_lost([window] {
        on_ui_thread(window, [window] {
            if (window && link_was_lost() && window->tab8->button->text() == close_text())
                window->tab8->show_link_lost();
        });
    });
}

MainWindow::~MainWindow() {
    // the workers ended at the close; a window made after this one may talk again
    withdraw_every_request(false);
    // Cleared so that a window made later does not start in the closing state.
    config::closing = false;
    watch_link_lost(nullptr);
    watch_commands_dropped(nullptr);
    file_image::watch_refused(nullptr);
    file_image::watch_changes(nullptr);
    close_settings_file();
}

void MainWindow::submit_change() {
    // Only a successful submit turns the button into "Закрыть"; after a failed one it keeps its
    // submit action.
    if (tab8->submit()) change_con_state();
}

void MainWindow::change_con_state() {
    connect_button->action = [this] { close_connection(); };
    // The new text is written with writeText, whose textWritten signal reaches
    // change_connection_params and so brings tab8's button along.
    connect_button->writeText(close_text());
}

void MainWindow::close_connection() {
    // the user's close ends polling first, after the exchange on the wire: no error box
    // for reads the close would have failed
    run_guarded([this] { stop_workers(); });
    tab8->close_connection();  // its button's text tells this window's (change_connection)
}

void MainWindow::show_link_state(const QString& text) {
    // The button text stands for the link state: "Закрыть" in the current language means open, and
    // any other text means closed.
    bool open = text == close_text();
    channel_state->setText(open ? ui_text("Канал открыт") : ui_text("Канал закрыт"));
    device_name->setText(open ? tab8->answer_parsed : QString());
    meters_follow_link(open);
}

void MainWindow::change_connection(const QString& text) {
    // mirroring_ breaks the loop. Writing the other button's text fires its textWritten back here,
    // and that second call returns at once.
    if (mirroring_) return;
    mirroring_ = true;
    show_link_state(text);
    // save_converter runs only for an open rtu_over_tcp link, and only when the change came from
    // tab8's side.
    if (text == close_text() && config::line == config::Line::rtu_over_tcp) save_converter();
    if (text == close_text()) {
        connect_button->action = [this] { close_connection(); };
        tab8->button->action = [this] { close_connection(); };
    } else {
        // While the link is closed, a press submits tab8's form. The action becomes
        // close_connection once tab8's button reports "Закрыть" here.
        connect_button->action = [this] { tab8->submit(); };
    }
    connect_button->writeText(text);
    mirroring_ = false;
}

void MainWindow::change_connection_params(const QString& text) {
    if (mirroring_) return;
    mirroring_ = true;
    show_link_state(text);
    if (text == close_text())
        tab8->button->action = [this] { close_connection(); };
    else
        tab8->button->action = [this] { tab8->submit(); };
    tab8->button->writeText(text);
    mirroring_ = false;
}

void MainWindow::tab_changed(int position) {
    // Leaving the measurement tab (position 1) can be refused. Then tab_num stays 1 and
    // change_log's origin does not move.
    if (config::tab_num == 1 && position != 1 && !leave_measurement(position)) return;
    config::tab_num = position;
    change_log::set_origin(tabs->tabText(position));  // where the next writes come from
}

// Kept apart from the buttons: a button's text change would clear a shortcut of its own.
void MainWindow::add_shortcuts() {
    auto* link_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    // a key, like a click, does nothing while a read or write waits on the wire
    connect(link_key, &QShortcut::activated, this, [this] {
        // Ctrl+O clicks only an enabled button, so it obeys the scan window's lock on connecting.
        if (connect_button->isEnabled() && !sequence_running()) connect_button->click();
    });
    connect_button->setToolTip(ui_text("Открыть или закрыть связь с прибором (Ctrl+O)"));
    auto* read_key = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(read_key, &QShortcut::activated, this, [this] {
        if (!sequence_running()) read_all_on_page();
    });
}

void MainWindow::read_all_on_page() {
    QWidget* page = tabs->currentWidget();
    if (!page) return;
    for (auto* button : page->findChildren<QPushButton*>())
        if (button->text() == ui_text("Прочитать всё") && button->isVisible()) {
            if (button->isEnabled()) button->click();
            return;
        }
}

// Another tab ends the measurement polling (its rule), and with it a running recording:
// asked first, and the chart window says why the recording stopped.
bool MainWindow::leave_measurement(int position) {
    // The question is asked only when a chart window exists, it is logging measurements, and tab1
    // is polling.
    if (!chart_window || !chart_window->measure_log() || !tab1->polling()) return true;
    const QString next = tabs->tabText(position);
    if (!confirmed(this, ui_text("Идёт запись измерений в файл. На вкладке «%1» опрос "
                                 "«Измерения» закончится, и запись остановится. Перейти?")
                             .arg(next))) {
        const QSignalBlocker quiet(tabs);  // back where the polling goes on; tab_num stays
        tabs->setCurrentIndex(1);
        return false;
    }
    chart_window->stop_recording(
        ui_text("Запись остановлена: опрос «Измерения» закончен, открыта вкладка «%1»").arg(next));
    return true;
}

QToolButton* MainWindow::create_more_menu() {
    auto* more = new QToolButton(this);
    more->setObjectName(QStringLiteral("more_menu"));
    more->setText(ui_text("Ещё"));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(more);
    block_reads = menu->addAction(ui_text("Групповое чтение"));
    block_reads->setObjectName(QStringLiteral("block_reads"));
    block_reads->setCheckable(true);
    // The check mark starts from config::block_reads. Toggling it sets both the live flag and the
    // kept setting.
    block_reads->setChecked(config::block_reads);
    block_reads->setToolTip(
        ui_text("Соседние регистры читаются одним запросом; блок, который прибор не "
                "отдаёт, читается по одному"));
    connect(block_reads, &QAction::toggled, this, [](bool on) {
        config::block_reads = on;
        save_block_reads(on);
    });
    add_record_menu(menu);
    add_file_menu(menu);
    menu->addSeparator();
    listen_action = menu->addAction(ui_text("Прослушивание линии"));
    listen_action->setObjectName(QStringLiteral("open_listen"));
    connect(listen_action, &QAction::triggered, this, [this] { open_listen(); });
    menu->addSeparator();
    add_language_menu(menu);
    about_action = menu->addAction(ui_text("О программе"));
    about_action->setObjectName(QStringLiteral("about"));
    connect(about_action, &QAction::triggered, this, [this] { show_about(this); });
    more->setMenu(menu);
    return more;
}

// The language names stay as they are in either language, so one finds one's own.
void MainWindow::add_language_menu(QMenu* menu) {
    QMenu* languages = menu->addMenu(QStringLiteral("Язык / Language"));
    languages->setObjectName(QStringLiteral("language_menu"));
    auto* group = new QActionGroup(languages);
    const Language kept = kept_language();
    // Each entry holds the language, its own name and the action's object name.
    for (auto [language, name, id] :
         {std::tuple{Language::russian, QStringLiteral("Русский"), QStringLiteral("language_ru")},
          std::tuple{Language::english, QStringLiteral("English"),
                     QStringLiteral("language_en")}}) {
        QAction* action = languages->addAction(name);
        action->setObjectName(id);
        action->setCheckable(true);
        // The check mark follows the kept choice, not the language in force, so after a pick it
        // already shows what the next start will use.
        action->setChecked(language == kept);
        group->addAction(action);
        // Picking only stores the choice. The message appears only when the pick differs from the
        // language in use, as when English is picked in a Russian run.
        connect(action, &QAction::triggered, this, [this, language] {
            keep_language(language);
            if (language != current_language())
                QMessageBox::information(
                    this, ui_text("Язык / Language"),
                    ui_text("Язык окна сменится при следующем запуске программы."));
        });
    }
}

namespace {
void bring_up(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}
}  // namespace

void MainWindow::open_scan() {
    // Made on the first open; later opens raise the same window.
    if (!scan_window)
        scan_window = new ScanWindow(
            {[this] { return link_open(); }, [this] { close_connection(); },
             [this](int address, const QString& port, int rate) {
                 connect_to(address, port, rate);
             },
             [this](bool searching) {
                 // connecting would rebuild the link under the search
                 connect_button->setEnabled(!searching);
                 tab8->button->setEnabled(!searching);
             },
             [this](const QList<FoundMeter>& found, const QString& line) {
                 return add_found_meters(found, line);
             },
             [this](int address, const QString& host, int tcp_port) {
                 connect_to_gateway(address, host, tcp_port);
             },
             [this](int address, const QString& host, int tcp_port) {
                 connect_to_gateway(address, host, tcp_port, config::Line::rtu_over_tcp);
             }},
            this);
    bring_up(scan_window);
}

void MainWindow::open_traffic() {
    if (!traffic_window) traffic_window = new TrafficWindow(this);
    bring_up(traffic_window);
}

void MainWindow::open_chart() {
    if (!chart_window) chart_window = new ChartWindow(tab1, this);
    bring_up(chart_window);
}

// The connect button's text stands for the link state, as in show_link_state.
bool MainWindow::link_open() const { return connect_button->text() == close_text(); }

void MainWindow::connect_to(int address, const QString& port, int rate) {
    // An open link is closed first, so the new address, port and rate go through a fresh submit. A
    // rate that rate_list lacks, such as one not offered, leaves its selection unchanged.
    if (link_open()) close_connection();
    tab8->device_address->setText(QString::number(address));
    tab8->com_port->setEditText(port);
    int position = tab8->rate_list->findText(QString::number(rate));
    if (position >= 0) tab8->rate_list->setCurrentIndex(position);
    run_guarded([this] { submit_change(); });
}

void MainWindow::open_backup() {
    if (!backup_window) {
        // The device name is passed as a callback, so the backup window reads the identification
        // current at each use.
        backup_window = new BackupWindow([this] { return device_name->text(); }, this);
        tie_fleet_backup();
    }
    bring_up(backup_window);
}

// The record of a service visit: its windows open from the menu beside the tools.
void MainWindow::add_record_menu(QMenu* menu) {
    // currentChanged was connected after the tabs were added, so the origin for the first tab
    // shown is set here.
    change_log::set_origin(tabs->tabText(tabs->currentIndex()));
    change_log_action = new QAction(ui_text("Журнал изменений"), this);
    change_log_action->setObjectName(QStringLiteral("open_change_log"));
    connect(change_log_action, &QAction::triggered, this, [this] { open_change_log(); });
    // Each action is also added to the window's own actions, which translate_widget goes through
    // as well as the menu's.
    addAction(change_log_action);
    report_action = new QAction(ui_text("Отчёт"), this);
    report_action->setObjectName(QStringLiteral("open_report"));
    connect(report_action, &QAction::triggered, this, [this] { open_report(); });
    addAction(report_action);
    menu->addSeparator();
    menu->addAction(change_log_action);
    menu->addAction(report_action);
}

void MainWindow::open_change_log() {
    if (!change_log_window) change_log_window = new ChangeLogWindow(this);
    bring_up(change_log_window);
}

void MainWindow::open_listen() {
    if (!listen_window)
        listen_window = new ListenWindow(
            [this](const QString& line) {
                // The link is closed only if it is open on the very port the listen window is
                // about to use.
                if (link_open() && config::COM_port == line) close_connection();
            },
            this);
    bring_up(listen_window);
}

void MainWindow::open_report() {
    if (!report_window)
        report_window = new ReportWindow([this] { return device_name->text(); }, tab1, this);
    bring_up(report_window);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!close_edited_file()) {  // unsaved changes the user keeps
        event->ignore();
        return;
    }
    // nothing pressed goes out after the close, and no request not yet on the wire, on
    // any thread: what is on the wire ends within its response wait
    config::closing = true;
    // Queued commands are dropped with the reason "окно закрыто", which reaches the status line
    // through not_done.
    withdraw_commands(ui_text("окно закрыто"));
    withdraw_every_request(true);
    // When a sequence is running, after_sequence tries the close again once the sequence has
    // ended. That second close then takes the path below.
    if (sequence_running()) {
        // a close is an "Отмена" first: the sequence ends at its wait, nothing more is
        // sent and no message follows; the window closes once the handler has ended
        cancel_sequence();
        event->ignore();
        QPointer<MainWindow> window(this);
        after_sequence([window] {
            if (window) window->close();
        });
        return;
    }
    // gone from the screen at once; the workers end within their current exchange
    hide();
    // workers check tab_num before every cycle; a position no tab has ends them
    config::tab_num = -1;
    tab1->shutdown();
    tab5->shutdown();
    if (scan_window) scan_window->shutdown();
    // The casts put the three tool pointers in one list. A null pointer, for a tool never opened,
    // is skipped.
    for (QWidget* tool : {static_cast<QWidget*>(scan_window), static_cast<QWidget*>(traffic_window),
                          static_cast<QWidget*>(chart_window)})
        if (tool) tool->close();
    if (change_log_window) change_log_window->close();
    if (report_window) report_window->close();
    if (listen_window) listen_window->close();
    event->accept();
}
