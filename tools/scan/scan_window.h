// "Поиск прибора": finds meters of unknown address or bit rate on a port and
// connects to the one chosen.
#pragma once

#include <QWidget>
#include <functional>

#include "tools/scan/scan.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// What became of the meters "Добавить найденные" handed over.
struct FoundAdded {
    int added = 0;      // new in the list
    int elsewhere = 0;  // left out: found on another port, bit rate or gateway than the open link
};

// What the search needs of the main window.
struct ScanHooks {
    std::function<bool()> link_open;
    std::function<void()> close_link;
    // fills the connection tab with the meter's address, port and bit rate, and connects
    std::function<void(int address, const QString& port, int rate)> connect_to;
    // the search has started (true) or ended: the link is the search's meanwhile
    std::function<void(bool)> searching;
    // "Добавить найденные": the meters found on `line` (the port, or the gateway's
    // "host:port") go into the main window's "Прибор" list
    std::function<FoundAdded(const QList<FoundMeter>&, const QString& line)> add_found = nullptr;
    // fills the connection tab with the meter's address and the gateway, and connects
    std::function<void(int address, const QString& host, int tcp_port)> connect_gateway = nullptr;
    // the same with a serial server carrying RTU frames (RTU over TCP)
    std::function<void(int address, const QString& host, int tcp_port)> connect_converter = nullptr;
};

class ScanWindow : public QWidget {
    Q_OBJECT
public:
    explicit ScanWindow(ScanHooks hooks, QWidget* parent = nullptr);

    void start_scan();
    void stop_scan();
    void connect_found();
    void add_found();  // every meter found, into the "Прибор" list
    void shutdown();   // stops and joins the search

    // The plan the fields describe; nullopt (and a message shown) when one is wrong.
    std::optional<ScanPlan> plan();

    Scanner* scanner;
    QComboBox* port;
    // the line searched: "COM-порт", "Сетевой шлюз (Modbus TCP)" or a serial server
    // (RTU over TCP), and the gateway's or the serial server's address
    QComboBox* link_line;
    QLineEdit* gateway_host;
    QLineEdit* gateway_port;
    QList<QCheckBox*> rate_boxes;  // in the connection tab's order
    QLineEdit* first_address;
    QLineEdit* last_address;
    QLineEdit* wait;
    QProgressBar* progress;
    QLabel* current;
    QLabel* status;
    QTableWidget* found;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show_probe(int rate, int address, int done);
    void list_found(const FoundMeter& meter);
    void show_end(bool stopped, const QString& message);
    void show_line_fields();

    ScanHooks hooks_;
    QPushButton* start_button_;
    QPushButton* stop_button_;
    QString scanned_port_;
    ScanPlan scanned_;
    QList<FoundMeter> found_meters_;  // in the order listed
};
