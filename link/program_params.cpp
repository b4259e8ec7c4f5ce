/*
 * The connection tab and the raw Modbus frame helpers it uses. submit checks the form, opens a
 * serial link through build_server for up to the configured number of tries, and confirms it by
 * reading probe_reg. It then stores the parameters in config and sends a Report Slave ID frame
 * over a second POSIX handle of the port through exchange_raw_frame. The decoded text is kept in
 * answer_parsed. The button's action alternates between submit and close_connection, and
 * answer_label shows every outcome.
 */
#include "program_params.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include "app/config.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "link/sequence.h"
#include "link/traffic.h"
#include "link/values.h"
#include "tabs/widgets.h"

// For each byte: XOR it into the low byte, then shift right eight times, XOR-ing in 0xA001
// whenever the bit shifted out was 1. An empty input returns 0xFFFF.
uint16_t crc16_generator_hex(const QByteArray& bytes) {
    uint16_t crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i) {
            bool low_bit = crc & 1;
            crc >>= 1;
            if (low_bit) crc ^= 0xA001;
        }
    }
    return crc;
}

QByteArray with_crc(QByteArray bytes) {
    uint16_t crc = crc16_generator_hex(bytes);
    // A CRC of 0x1234 appends 0x34, then 0x12.
    bytes.append(static_cast<char>(crc & 0xFF));
    bytes.append(static_cast<char>(crc >> 8));
    return bytes;
}

QByteArray identification_frame(int address) {
    QByteArray request;
    // The address is cut to one byte. 0x11 is function 17, so the frame is four bytes once the CRC
    // is added.
    request.append(static_cast<char>(address));
    request.append(char(0x11));
    return with_crc(request);
}

QByteArray link_reset_frame(int address) {
    QByteArray request;
    request.append(static_cast<char>(address));
    // The explicit length 5 keeps the zero bytes, which appending a C string would stop at.
    // Sub-function and data are two bytes each, high byte first, giving eight bytes with the CRC.
    request.append("\x08\x00\x01\x00\x01", 5);
    return with_crc(request);
}

QString parse_answer(const QByteArray& answer) {
    // A 10-byte answer yields bytes 3 to 6, four bytes of text.
    if (answer.size() <= 6) return {};
    QStringDecoder cp1251("windows-1251");
    return cp1251.decode(answer.mid(3, answer.size() - 6));
}

namespace {

speed_t speed_of(int rate) {
    switch (rate) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
    }
    // Any rate outside the list is set as 19200, the form's default.
    return B19200;
}

}  // namespace

// Plain POSIX rather than QSerialPort: the exchange runs on the link thread.
bool exchange_raw_frame(const QString& port, int rate, const QByteArray& frame, int answer_bytes,
                        int timeout_ms, QByteArray* answer) {
    // Holds the link lock through the whole open, write, read and close, so no library exchange
    // uses the line meanwhile.
    std::lock_guard<LinkLock> hold(link_lock());
    // O_NONBLOCK makes write and read return EAGAIN instead of blocking, so every wait goes
    // through poll and the deadline. O_NOCTTY keeps the port from becoming the controlling
    // terminal.
    const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    termios tio{};
    // When the settings cannot be read, the port is used as it is.
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);  // 8 data bits, no parity
        // One stop bit and no hardware flow control. CLOCAL ignores the modem lines, and CREAD
        // turns the receiver on.
        tio.c_cflag &= ~(CSTOPB | CRTSCTS);
        tio.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&tio, speed_of(rate));
        ::cfsetospeed(&tio, speed_of(rate));
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    ::tcflush(fd, TCIOFLUSH);  // nothing stale may pass for the answer
    // Taken before the write, so the recorded exchange starts with the request.
    auto started = std::chrono::steady_clock::now();
    // One deadline covers both sending and receiving.
    QDeadlineTimer deadline(timeout_ms);
    // A partial write advances `sent`. EAGAIN, EINTR or a zero-byte write waits up to 10 ms for
    // room. Any other error stops sending, but the read below still runs.
    for (qsizetype sent = 0; sent < frame.size() && !deadline.hasExpired();) {
        const ssize_t n = ::write(fd, frame.constData() + sent, size_t(frame.size() - sent));
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
    QByteArray received;
    while (received.size() < answer_bytes && !deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        // A poll timeout or failure goes back to the deadline check. remainingTime is the
        // milliseconds still left.
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0) continue;
        char chunk[64];
        // Never reads past answer_bytes in total: with 24 wanted and 20 held, at most 4 are read.
        const ssize_t n = ::read(
            fd, chunk, std::min<size_t>(sizeof chunk, size_t(answer_bytes - received.size())));
        if (n > 0)
            received.append(chunk, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;  // the line is gone
    }
    ::close(fd);
    // Recorded even when nothing came back.
    traffic::record_raw(frame, received, started);
    if (answer) *answer = received;
    // True whenever the port opened, even for a short or empty answer. The caller judges what came
    // back.
    return true;
}

QStringList serial_ports() {
    QStringList ports;
    QDir dev(QStringLiteral("/dev"));
    // QDir::System is needed because device nodes are not regular files.
    for (const QString& name :
         dev.entryList({QStringLiteral("ttyUSB*")}, QDir::System | QDir::Files, QDir::Unsorted))
        ports << dev.filePath(name);
    // Empty segments, as in 'a::b', are skipped, and paths that do not exist are dropped.
    for (const QString& path :
         qEnvironmentVariable("KALMIR_EXTRA_PORTS").split(':', Qt::SkipEmptyParts))
        if (QFileInfo::exists(path)) ports << path;
    return ports;
}

namespace {

// Open interval: 0 and 10 are refused, and so is a value that did not parse.
bool in_open_range(const std::optional<double>& v) { return v && *v > 0 && *v < 10; }

}  // namespace

const QStringList& bit_rates() {
    static const QStringList rates = {"1200",  "2400",  "4800",  "9600",
                                      "19200", "38400", "57600", "115200"};
    return rates;
}

TimeoutParts split_timeout(double seconds) {
    double whole = std::trunc(seconds);
    // Cuts toward zero: 2.0 gives {2, 0} and 2.5 gives {2, 500000}.
    return {static_cast<uint32_t>(whole), static_cast<uint32_t>((seconds - whole) * 1000000.0)};
}

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
    setAccessibleName(QStringLiteral("Состояние соединения"));
}

void StatusLabel::setText(const QString& text) {
    // Sets the visible text first. The description below mirrors it with line breaks turned into
    // spaces and runs of spaces collapsed, so 'Соединение\nзакрыто' is read as one phrase.
    QLabel::setText(text);
    // a screen reader reads the name and description, never a named label's text
    setAccessibleDescription(
        QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());
}

void Tab8::show_link_lost() {
    // close_connection writes its own text, which the next line replaces.
    close_connection();
    answer_label->setText(QStringLiteral("Порт недоступен\nСоединение закрыто"));
}

Tab8::Tab8(QWidget* parent) : QFrame(parent) { create_cont(); }

void Tab8::create_cont() {
    auto* page = new QVBoxLayout(this);
    auto* version = new QLabel(QStringLiteral("Версия ПО: 1.1.0"), this);
    version->setStyleSheet(QStringLiteral("color: blue"));
    page->addWidget(version);

    button = new ActionButton(QStringLiteral("Соединение"), QStringLiteral("connect"), this);
    button->action = [this] { submit(); };
    page->addWidget(button, 0, Qt::AlignLeft);

    auto* params = make_frame(QStringLiteral("Параметры соединения"), this);
    QGridLayout* form = grid(params);
    device_address = make_entry(QStringLiteral("device_address"), QStringLiteral("1"), params);
    com_port = new QComboBox(params);
    com_port->setObjectName(QStringLiteral("com_port"));
    com_port->setEditable(true);
    com_port->setMinimumWidth(220);  // room for /dev/ttyUSB and longer paths
    com_port->addItems(serial_ports());
    // Selects the first port found, or leaves the box empty when there is none.
    com_port->setCurrentIndex(com_port->count() > 0 ? 0 : -1);
    // a press on the arrow reaches the list, a press on the text its line edit
    com_port->installEventFilter(this);
    com_port->lineEdit()->installEventFilter(this);
    rate_list =
        make_list(QStringLiteral("rate"), bit_rates(), bit_rates().indexOf("19200"), params);
    byte_timeout = make_entry(QStringLiteral("byte_timeout"), QStringLiteral("0.02"), params);
    response_timeout =
        make_entry(QStringLiteral("response_timeout"), QStringLiteral("2.0"), params);
    retries = make_entry(QStringLiteral("number_of_retries"), QStringLiteral("2"), params);
    const std::pair<QWidget*, QString> rows[] = {
        {device_address, QStringLiteral("Адрес прибора")},
        {com_port, QStringLiteral("COM-порт")},
        {rate_list, QStringLiteral("Скорость обмена, бит/с")},
        {byte_timeout, QStringLiteral("Байтовый таймаут, с")},
        {response_timeout, QStringLiteral("Ожидание ответа, с")},
        {retries, QStringLiteral("Количество повторов")},
    };
    int row = 0;
    // Each row puts the label in column 0 and its field in column 1. The status label then spans
    // both columns on the row below.
    for (const auto& [field, text] : rows) {
        form->addWidget(label_for(field, text, params), row, 0);
        form->addWidget(field, row++, 1);
    }
    answer_label = new StatusLabel(params);
    answer_label->setObjectName(QStringLiteral("answer_label"));
    answer_label->setMinimumHeight(40);
    form->addWidget(answer_label, row, 0, 1, 2);
    page->addWidget(params, 0, Qt::AlignLeft);

    auto* about = make_frame(QStringLiteral("О проекте"), this);
    grid(about)->addWidget(
        bold_label(QStringLiteral("Данный проект предназначен для работы с:"), about), 0, 0);
    grid(about)->addWidget(bold_label(QStringLiteral("расходомер КАЛМИР КСИ"), about), 1, 0);
    page->addWidget(about, 0, Qt::AlignLeft);
    page->addStretch(1);
}

bool Tab8::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == com_port || watched == com_port->lineEdit()) &&
        event->type() == QEvent::MouseButtonPress)
        update_ports();
    return QFrame::eventFilter(watched, event);
}

void Tab8::update_ports() {
    // The typed text is kept across the refill, so a path entered by hand and not in the list
    // survives.
    QString typed = com_port->currentText();
    com_port->clear();
    com_port->addItems(serial_ports());
    com_port->setEditText(typed);
}

bool Tab8::submit() {
    auto address = parse_whole(device_address->text());
    // 0 to 255 fits the single address byte of a frame.
    if (!address || *address < 0 || *address > 255) {
        answer_label->setText(QStringLiteral("Неверно введен\nномер устройства"));
        return false;
    }
    auto response = parse_number(response_timeout->text());
    if (!in_open_range(response)) {
        answer_label->setText(QStringLiteral("Неверно введено\nвремя ожидания ответа"));
        return false;
    }
    auto tries = parse_whole(retries->text());
    // The upper bound guards the cast to int below.
    if (!tries || *tries <= 0 || *tries > std::numeric_limits<int>::max()) {
        answer_label->setText(QStringLiteral("Неверно введено\nколичество повторов"));
        return false;
    }
    auto byte = parse_number(byte_timeout->text());
    if (!in_open_range(byte)) {
        answer_label->setText(QStringLiteral("Межбайтовый таймаут\n введен неверно"));
        return false;
    }
    TimeoutParts response_parts = split_timeout(*response);
    TimeoutParts byte_parts = split_timeout(*byte);
    // Stored before the port check, so a later refusal still leaves the new retry count in config.
    config::number_of_retries = static_cast<int>(*tries);

    QString port = com_port->currentText();
    if (port.isEmpty()) {
        answer_label->setText(QStringLiteral("Устройство не выбрано\n"));
        return false;
    }
    int rate = rate_list->currentText().toInt();
    QByteArray port_path = port.toUtf8();
    // Rounded up: 2.0 s gives 2000 ms, and 0.0015 s gives 2 ms.
    config::response_wait_ms = static_cast<int>(std::ceil(*response * 1000));
    IntRead probe;
    // Each try reopens the link through build_server, then reads probe_reg. The first good read
    // ends the loop, and return_code keeps the result of the last open.
    for (int i = 0; i < config::number_of_retries; ++i) {
        const int device = static_cast<int>(*address);
        return_code = link_request([=](LinkLibrary& link) {
            return link.build_server(device, port_path.constData(), rate, 'N',
                                     response_parts.seconds, response_parts.micros,
                                     byte_parts.seconds, byte_parts.micros);
        });
        probe = read_discrete_connect(probe_reg);
        if (probe.ok()) break;
    }
    // A probe that reads 0 is treated the same as no answer.
    if (!probe.ok() || *probe.value == 0) {
        // a port that may not be opened, or is not there, says so rather than "no link"
        answer_label->setText(return_code == -3 ? QStringLiteral("Нет доступа к порту\n")
                              : return_code == -4 ? QStringLiteral("Неверный номер порта\n")
                                                  : QStringLiteral("Соединение\nне установлено"));
        return false;
    }
    // Even when the probe answered, an error from the last open is refused.
    if (return_code != 0) {
        answer_label->setText(QStringLiteral("Соединение\nНЕ установлено"));
        return false;
    }
    answer_label->setText(QStringLiteral("Соединение\nустановлено"));
    config::device_num = static_cast<int>(*address);
    // The frame is built for the address just accepted.
    QByteArray frame = identification_frame(config::device_num);
    config::rate = rate;
    config::COM_port = port;

    auto answer = std::make_shared<QByteArray>();
    const int wait_ms = config::response_wait_ms;
    // on the link thread: it owns what it touches, even after a cancel
    if (run_link_request([=] {
            // Up to 24 answer bytes within the response wait. Any result other than 0 means the
            // port could not be opened a second time.
            return exchange_raw_frame(port, rate, frame, 24, wait_ms, answer.get()) ? 0 : -1;
        }) != 0) {
        answer_label->setText(QStringLiteral("Нет прав для\nполучения доступа к порту"));
        return false;
    }
    // A short or empty answer leaves answer_parsed empty, and the link stays open all the same.
    answer_parsed = parse_answer(*answer);
    change_con_state();
    return true;
}

void Tab8::change_con_state() {
    // From here on the button closes the link. close_connection sets it back to submit.
    button->action = [this] { close_connection(); };
    button->writeText(QStringLiteral("Закрыть"));
}

void Tab8::close_connection() {
    // Reset before the library closes the link, so return_code no longer reports an open link.
    return_code = -1;
    link_request([](LinkLibrary& link) { return link.close_connection(); });
    answer_label->setText(QStringLiteral("Соединение\nзакрыто"));
    button->action = [this] { submit(); };
    button->writeText(QStringLiteral("Соединение"));
}
