/*
 * Builds the listening window, which takes a serial port or a converter address, listens, and
 * shows decoded frames with per-address counters. start_listening releases the program's own link
 * through release_line_, opens tap_, creates a fresh ListenDecoder and starts a 50 ms timer. Each
 * tick of that timer runs take_line. take_line feeds the tap's chunks to the decoder with times
 * counted from start_us_, moves the decoded records into records_, and appends to the table those
 * that pass the filters. shown_ marks how far records_ has been shown, so pausing or changing a
 * filter only moves or resets that mark. records_ is never trimmed, but the table is.
 */
#include "listen_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "link/frames.h"
#include "link/ui_text.h"
#include "link/values.h"
#include "state/config.h"
#include "tabs/widgets.h"

namespace {

// Once the table is full, each new row removes the oldest one.
constexpr int kShownRows = 5000;  // the table keeps the latest; the CSV takes every one
QString converter_text() { return ui_text("Преобразователь RS-485/Ethernet (RTU поверх TCP)"); }

// Builds a read-only table that selects whole rows and has no row-number column.
QTableWidget* make_table(const QString& name, const QString& accessible, const QStringList& heads,
                         QWidget* parent) {
    auto* table = new QTableWidget(0, int(heads.size()), parent);
    table->setObjectName(name);
    table->setAccessibleName(accessible);
    table->setHorizontalHeaderLabels(heads);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

}  // namespace

ListenWindow::ListenWindow(std::function<void(const QString&)> release_line, QWidget* parent)
    : QWidget(parent, Qt::Window), release_line_(std::move(release_line)) {
    setWindowTitle(ui_text("Прослушивание линии"));
    close_on_escape(this);
    resize(980, 760);

    auto* params = make_frame(ui_text("Линия"), this);
    link_line =
        make_list(QStringLiteral("link_line"), {ui_text("COM-порт"), converter_text()}, 0, params);
    port = new QComboBox(params);
    port->setObjectName(QStringLiteral("com_port"));
    port->setEditable(true);
    port->setMinimumWidth(220);
    port->addItems(serial_ports());
    rate = make_list(QStringLiteral("rate"), bit_rates(), bit_rates().indexOf("19200"), params);
    // The converter's host and port fields start from the values held in config.
    host = make_entry(QStringLiteral("converter_host"), config::converter_host, params);
    tcp_port = make_entry(QStringLiteral("converter_port"), QString::number(config::converter_port),
                          params);
    filter_address = make_entry(QStringLiteral("filter_address"), QString(), params);
    filter_address->setPlaceholderText(ui_text("все"));
    filter_function = make_entry(QStringLiteral("filter_function"), QString(), params);
    filter_function->setPlaceholderText(ui_text("все"));
    const std::pair<QWidget*, QString> rows[] = {
        {link_line, ui_text("Линия связи")},
        {port, ui_text("COM-порт")},
        {rate, ui_text("Скорость обмена, бит/с")},
        {host, ui_text("Адрес преобразователя (имя или IP)")},
        {tcp_port, ui_text("TCP-порт преобразователя")},
        {filter_address, ui_text("Показывать адрес")},
        {filter_function, ui_text("Показывать функцию")},
    };
    int row = 0;
    // Each field goes on its own row, with its label in column 0 and the field left-aligned in
    // column 1.
    for (const auto& [field, text] : rows) {
        grid(params)->addWidget(label_for(field, text, params), row, 0);
        grid(params)->addWidget(field, row++, 1, Qt::AlignLeft);
    }

    auto* start = make_button(ui_text("Слушать"), QStringLiteral("start_listening"), this,
                              [this] { start_listening(); });
    auto* stop = make_button(ui_text("Стоп"), QStringLiteral("stop_listening"), this,
                             [this] { stop_listening(); });
    pause_button = make_button(ui_text("Пауза"), QStringLiteral("toggle_pause"), this,
                               [this] { toggle_pause(); });
    auto* save = make_button(ui_text("Сохранить CSV"), QStringLiteral("save_csv"), this,
                             [this] { ask_csv(); });
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {start, stop, pause_button}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(save);

    frames = make_table(QStringLiteral("frames"), ui_text("Кадры на линии"),
                        {ui_text("Время, с"), ui_text("Адрес"), ui_text("Функция"), ui_text("Что"),
                         ui_text("Содержание"), ui_text("Байты")},
                        this);
    frames->setColumnWidth(0, 90);
    frames->setColumnWidth(1, 55);
    frames->setColumnWidth(2, 65);
    frames->setColumnWidth(3, 90);
    frames->setColumnWidth(4, 380);
    counters = make_table(QStringLiteral("counters"), ui_text("Счётчики по адресам"),
                          {ui_text("Адрес"), ui_text("Запросы"), ui_text("Ответы"),
                           ui_text("Исключения"), ui_text("Нет ответа"), ui_text("Ошибки CRC")},
                          this);
    counters->setMaximumHeight(140);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));

    params->setSizePolicy(QSizePolicy::Preferred,
                          QSizePolicy::Maximum);  // the table takes the rest
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(params);
    layout->addLayout(buttons);
    layout->addWidget(frames, 1);
    layout->addWidget(counters);
    layout->addWidget(status);

    timer_ = new QTimer(this);
    // The timer runs only between start_listening and stop_listening, or until the line is lost.
    connect(timer_, &QTimer::timeout, this, [this] { take_line(); });
    // Index 1 of link_line is the converter entry, the second item given at its creation.
    connect(link_line, &QComboBox::currentIndexChanged, this, [this] { show_line_fields(); });
    for (QLineEdit* filter : {filter_address, filter_function})
        connect(filter, &QLineEdit::textChanged, this, [this] { show_records_again(); });
    // Called once here so the enabled fields match the serial entry that is selected at start.
    show_line_fields();
}

// Stopping here clears config::listened_line, so the program's own link may connect to the line
// again.
ListenWindow::~ListenWindow() { stop_listening(); }

void ListenWindow::show_line_fields() {
    const bool stream = link_line->currentIndex() == 1;
    port->setEnabled(!stream);
    host->setEnabled(stream);
    tcp_port->setEnabled(stream);
}

void ListenWindow::start_listening() {
    if (listening()) return;
    const bool stream = link_line->currentIndex() == 1;
    // The rate is read in both modes and is given to the decoder even when listening to a stream.
    const int baud = rate->currentText().toInt();
    const auto number = parse_whole(tcp_port->text());
    // The line string identifies the line both to release_line_ and in config::listened_line. It
    // is a port path, or host and port joined by a colon, such as "gw:4001".
    QString line = port->currentText().trimmed();
    if (stream) {
        // The TCP port must parse and lie in 1..65535; otherwise nothing is released or opened.
        if (host->text().trimmed().isEmpty() || !number || *number < 1 || *number > 65535) {
            status->setText(ui_text("Неверно введен адрес или TCP-порт преобразователя"));
            return;
        }
        line = QStringLiteral("%1:%2").arg(host->text().trimmed()).arg(*number);
    } else if (line.isEmpty()) {
        status->setText(ui_text("Порт не выбран"));
        return;
    }
    // the program's own link on this line would be a second master
    if (release_line_) release_line_(line);
    // Each resolved converter address gets up to 2000 ms to connect.
    const QString failed = stream ? tap_.open_stream(host->text().trimmed(), int(*number), 2000)
                                  : tap_.open_serial(line, baud);
    if (!failed.isEmpty()) {
        status->setText(ui_text("Прослушивание не начато: ") + failed);
        return;
    }
    // config::listened_line is set only after the tap has opened. On failure the program's link
    // stays released, but connecting to the line is not refused.
    config::listened_line = line;
    // A new decoder for each listening, together with the cleared records and tables, makes the
    // counters and times start again from zero.
    decoder_ = std::make_unique<ListenDecoder>(baud);
    start_us_ = LineTap::now_us();
    records_.clear();
    shown_ = 0;
    frames->setRowCount(0);
    counters->setRowCount(0);
    status->setText(ui_text("Идёт прослушивание: %1").arg(line));
    timer_->start(50);
}

// The first take_line drains chunks already read, because tap_.close clears whatever take has not
// collected.
void ListenWindow::stop_listening() {
    if (!listening()) return;
    timer_->stop();
    take_line();
    tap_.close();
    config::listened_line.clear();
    if (decoder_)
        decoder_->idle(LineTap::now_us() - start_us_ +
                       60000000);  // what was held, and left unanswered
    take_line();
    // The count covers every record of this listening, including those hidden by the filters.
    status->setText(ui_text("Прослушивание остановлено: записей %1").arg(records_.size()));
}

void ListenWindow::toggle_pause() {
    paused_ = !paused_;
    pause_button->setText(paused_ ? ui_text("Продолжить") : ui_text("Пауза"));
    // Resuming rebuilds the table under the current filters rather than appending only what
    // arrived during the pause.
    if (!paused_) show_records_again();
}

void ListenWindow::take_line() {
    if (!decoder_) return;
    for (const LineTap::Chunk& c : tap_.take())
        decoder_->feed(reinterpret_cast<const uint8_t*>(c.bytes.constData()),
                       size_t(c.bytes.size()), c.time_us - start_us_);
    // Telling the decoder the current time while no bytes arrive lets it act on silences on the
    // line.
    if (listening()) decoder_->idle(LineTap::now_us() - start_us_);
    for (ListenRecord& r : decoder_->take()) records_.push_back(std::move(r));
    show_counters();
    // tap_.ended() is set by the reader thread at end of file or on a hard read error. The window
    // then stops as if Stop had been pressed, except that no final idle call is made.
    if (listening() && tap_.ended()) {
        timer_->stop();
        tap_.close();
        config::listened_line.clear();
        status->setText(ui_text("Линия потеряна: прослушивание остановлено"));
    }
    if (paused_) return;  // held back, not lost: shown at "Продолжить"
    // shown_ advances past filtered-out records too, so each record is tested only once.
    for (; shown_ < records_.size(); ++shown_)
        if (shown_by_filter(records_[shown_])) show_record(records_[shown_]);
}

bool ListenWindow::shown_by_filter(const ListenRecord& r) const {
    const auto address = parse_whole(filter_address->text());
    const auto function = parse_whole(filter_function->text());
    // When parse_whole gives no value, that filter is open. A record with a negative address is
    // hidden whenever an address filter is set.
    if (address && r.address != *address) return false;
    // an exception answers the function it names
    if (function && (r.function & 0x7F) != *function) return false;
    return true;
}

void ListenWindow::show_record(const ListenRecord& r) {
    // This keeps the table at most kShownRows rows long.
    if (frames->rowCount() >= kShownRows) frames->removeRow(0);
    const int row = frames->rowCount();
    frames->insertRow(row);
    // Microseconds are shown as seconds to three decimals: 1234567 becomes "1.235". A negative
    // address or a zero function leaves its cell empty.
    const QStringList cells{QString::number(double(r.time_us) / 1e6, 'f', 3),
                            r.address < 0 ? QString() : QString::number(r.address),
                            r.function ? QString::number(r.function) : QString(),
                            ui_text(kind_text(r.kind)),
                            r.text,
                            QString::fromLatin1(r.bytes.toHex(' '))};
    for (int column = 0; column < cells.size(); ++column)
        frames->setItem(row, column, new QTableWidgetItem(cells[column]));
    // Every record that is neither a request nor an answer is painted red across the whole row.
    if (r.kind != ListenRecord::Kind::request && r.kind != ListenRecord::Kind::answer)
        for (int column = 0; column < cells.size(); ++column)
            frames->item(row, column)->setForeground(Qt::red);
    frames->scrollToBottom();
}

void ListenWindow::show_records_again() {
    frames->setRowCount(0);
    shown_ = 0;
    // While paused, the table stays empty and shown_ stays 0, so resuming shows every record.
    if (paused_) return;
    for (; shown_ < records_.size(); ++shown_)
        if (shown_by_filter(records_[shown_])) show_record(records_[shown_]);
}

void ListenWindow::show_counters() {
    if (!decoder_) return;
    const auto& by_address = decoder_->counters();
    // There is one row for each address in the decoder's counters, in the container's iteration
    // order. Existing items are reused and only missing ones are created.
    counters->setRowCount(int(by_address.size()));
    int row = 0;
    for (const auto& [address, c] : by_address) {
        const int values[] = {address, c.requests, c.answers, c.exceptions, c.no_answer, c.bad_crc};
        for (int column = 0; column < 6; ++column) {
            auto* item = counters->item(row, column);
            if (!item) counters->setItem(row, column, item = new QTableWidgetItem);
            item->setText(QString::number(values[column]));
        }
        ++row;
    }
}

// Every record passing the current filters is written, not only the kShownRows left in the table.
bool ListenWindow::save_csv(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        status->setText(ui_text("Файл не записан: %1").arg(file.errorString()));
        return false;
    }
    // The whole file is built in memory and written at once. A short write or a failed flush
    // reports the error in the status.
    QByteArray text = (csv_header() + '\n').toUtf8();
    for (const ListenRecord& r : records_)
        if (shown_by_filter(r)) text += (csv_line(r) + '\n').toUtf8();
    if (file.write(text) != text.size() || !file.flush()) {
        status->setText(ui_text("Файл не записан: %1").arg(file.errorString()));
        return false;
    }
    status->setText(ui_text("Сохранено: %1").arg(path));
    return true;
}

void ListenWindow::ask_csv() {
    const QString path = QFileDialog::getSaveFileName(
        this, ui_text("Сохранить CSV"), ui_text("линия.csv"), QStringLiteral("CSV (*.csv)"));
    // A cancelled dialog returns an empty path, and nothing is written.
    if (!path.isEmpty()) save_csv(path);
}

void ListenWindow::closeEvent(QCloseEvent* event) {
    stop_listening();  // the line is the program's again
    // stop_listening has already joined the reader thread, so the window can close at once.
    event->accept();
}
