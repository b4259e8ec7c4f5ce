// "Прослушивание линии": what a plant's master asks the meters on a line and what they
// answer, heard without sending a byte. The line is a serial port or a serial server's
// stream; while it is listened to, the program's own link on it is closed and a connect
// to it is refused (config::listened_line).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "meter/listen_decoder.h"
#include "tools/listen/line_tap.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

class ListenWindow : public QWidget {
    Q_OBJECT
public:
    // `release_line(line)` closes the program's own link when it runs on `line` (a port
    // path, or a serial server's "host:port").
    explicit ListenWindow(std::function<void(const QString& line)> release_line,
                          QWidget* parent = nullptr);
    ~ListenWindow() override;

    void start_listening();  // "Слушать"
    void stop_listening();   // "Стоп"
    void toggle_pause();     // "Пауза" / "Продолжить"
    bool listening() const { return tap_.is_open(); }
    // Writes the records the filter shows as CSV; false with the reason in the status.
    bool save_csv(const QString& path);
    // Takes what the tap read and decodes it (a timer does it while listening).
    void take_line();

    QComboBox* link_line;
    QComboBox* port;
    QComboBox* rate;
    QLineEdit* host;
    QLineEdit* tcp_port;
    QLineEdit* filter_address;   // empty: every address
    QLineEdit* filter_function;  // empty: every function
    QPushButton* pause_button;
    QTableWidget* frames;
    QTableWidget* counters;
    QLabel* status;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool shown_by_filter(const ListenRecord& record) const;
    void show_record(const ListenRecord& record);
    void show_records_again();
    void show_counters();
    void show_line_fields();
    void ask_csv();

    std::function<void(const QString&)> release_line_;
    LineTap tap_;
    std::unique_ptr<ListenDecoder> decoder_;
    std::vector<ListenRecord> records_;  // every record of this listening
    size_t shown_ = 0;                   // records_ up to here are in the table (or filtered out)
    bool paused_ = false;
    int64_t start_us_ = 0;  // the records' times count from the start of listening
    QTimer* timer_;
};
