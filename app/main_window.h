// The main window: connection strip, the nine tabs, and the mirror of the link
// state between its connect button and the connection tab's.
#pragma once

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>

#include "state/config.h"

class ActionButton;
class QLabel;
struct MeterIdentity;
class BackupWindow;
class MeterSelector;
struct FoundAdded;
struct FoundMeter;
class Tab1;
class Tab2;
class Tab3;
class Tab4;
class Tab5;
class Tab6;
class Tab7;
class Tab8;
class Tab9;
class ScanWindow;
class TrafficWindow;
class ChartWindow;
class QToolButton;
class ChangeLogWindow;
class ReportWindow;
class ListenWindow;
class QAction;
class QMenu;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    void submit_change();
    void change_con_state();
    void close_connection();
    void change_connection(const QString& text);         // the connection tab's button
    void change_connection_params(const QString& text);  // this window's button
    void tab_changed(int position);
    void open_backup();  // "Настройки прибора": save, compare, restore

    // The toolbox: each opens its own window (made on first use) and raises it.
    void open_scan();
    void open_traffic();
    void open_chart();
    // The search's "Подключиться": the connection tab takes the meter and connects.
    void connect_to(int address, const QString& port, int rate);
    bool link_open() const;

    // The record of a service visit, reached from the strip's menu "Ещё".
    void open_change_log();  // "Журнал изменений"
    QAction* change_log_action;
    ChangeLogWindow* change_log_window = nullptr;
    void open_report();  // "Отчёт"
    QAction* report_action;
    ReportWindow* report_window = nullptr;
    void open_listen();  // "Прослушивание линии"
    QAction* listen_action;
    ListenWindow* listen_window = nullptr;

    // "Ещё" → "О программе"
    QAction* about_action;
    // F5: the open page's "Прочитать всё", where it has one.
    void read_all_on_page();

    ActionButton* connect_button;
    QLineEdit* channel_state;
    QLineEdit* device_name;
    QTabWidget* tabs;
    Tab1* tab1;
    Tab2* tab2;
    Tab3* tab3;
    Tab4* tab4;
    Tab5* tab5;
    Tab6* tab6;
    Tab7* tab7;
    Tab8* tab8;
    Tab9* tab9;
    ScanWindow* scan_window = nullptr;
    TrafficWindow* traffic_window = nullptr;
    ChartWindow* chart_window = nullptr;
    BackupWindow* backup_window = nullptr;
    // "Ещё" → "Групповое чтение": on, neighbouring registers are read in one request
    QAction* block_reads;

    // Meters on one line (app/main_window_meters.cpp).
    MeterSelector* meter_selector;
    // Moves the link to the listed meter at `address`: the workers end their cycle, every
    // page starts afresh, the strip names the new meter. After a running sequence.
    void choose_meter(int address);
    // The move itself, when the command's turn comes.
    void switch_meter(int address);
    // "+": the meter at `address` is identified (one exchange) and listed.
    void add_meter(int address);
    // The search's finds on `line` (a port, or a gateway's "host:port"): all of them while
    // no link is open, else those the open link reaches (its line and bit rate).
    FoundAdded add_found_meters(const QList<FoundMeter>& found, const QString& line);
    // The search's "Подключиться" over a gateway: the connection tab takes the meter and
    // the gateway, and connects.
    void connect_to_gateway(int address, const QString& host, int tcp_port,
                            config::Line line = config::Line::gateway);
    // Ends the measurement and doser polling, waiting (without freezing) for the
    // workers' cycles to end.
    void stop_workers();
    // Pages 1–7 and 9 built anew in place: every field back to its start text.
    void rebuild_pages();

    // Shows why a command pressed was not done ("не выполнено: выбран другой прибор").
    QLabel* command_status;

    // A settings file edited in the pages without a meter (app/main_window_file.cpp).
    QAction* open_file_action;  // "Ещё" → "Открыть файл для правки"
    QWidget* file_bar;  // the strip's "Сохранить" and "Закрыть файл", while one is open
    QLabel* file_state;            // in the bar: saved or not
    void open_file_for_editing();  // asks which file
    // After every command pressed before it: the link closes, the pages start afresh and
    // every access is served from the file. False when it was not opened (the reason shown).
    bool edit_file(const QString& path);
    bool save_edited_file();
    // Closes the file, first asking to save unsaved changes; false when it stays open.
    bool close_edited_file();

signals:
    // The pages were built anew: whoever holds a page takes the new one.
    void pages_rebuilt();
    // The link talks to another meter than the pages were made for (by its identity).
    void meter_changed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What the window ties to its pages; again after each rebuild.
    void wire_pages();
    // The connection tab's link opened (its meter is the first entry) or closed.
    void meters_follow_link(bool open);
    // The pages, the comparison and the recording start afresh for a meter whose
    // identity differs from the one they were made for.
    void pages_follow(const MeterIdentity& identity);
    // "Сохранить все приборы" takes the listed meters and stops the polling first.
    void tie_fleet_backup();

    void show_link_state(const QString& text);
    QToolButton* create_more_menu();
    QWidget* create_file_bar();
    void add_file_menu(QMenu* menu);
    void add_language_menu(QMenu* menu);  // "Язык / Language", taken at the next start
    void show_file_state();
    void add_shortcuts();
    bool leave_measurement(int position);
    void add_record_menu(QMenu* menu);
    bool mirroring_ = false;  // a watcher is writing the other button's text
    // the identity of the meter the pages were last read from (identity_key), and the
    // line the "Прибор" list was filled on; empty before the first link
    QString pages_meter_;
    QString list_line_;
};
