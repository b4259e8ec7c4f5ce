#include "frames.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>

#include "link/registers.h"
#include "link/traffic.h"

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
    bytes.append(static_cast<char>(crc & 0xFF));
    bytes.append(static_cast<char>(crc >> 8));
    return bytes;
}

QByteArray identification_frame(int address) {
    QByteArray request;
    request.append(static_cast<char>(address));
    request.append(char(0x11));
    return with_crc(request);
}

QByteArray link_reset_frame(int address) {
    QByteArray request;
    request.append(static_cast<char>(address));
    request.append("\x08\x00\x01\x00\x01", 5);
    return with_crc(request);
}

QString parse_answer(const QByteArray& answer) {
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
    return B19200;
}

}  // namespace

// Plain POSIX rather than QSerialPort: the exchange runs on the link thread.
bool exchange_raw_frame(const QString& port, int rate, const QByteArray& frame, int answer_bytes,
                        int timeout_ms, QByteArray* answer) {
    std::lock_guard<LinkLock> hold(link_lock());
    const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);  // 8 data bits, no parity
        tio.c_cflag &= ~(CSTOPB | CRTSCTS);
        tio.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&tio, speed_of(rate));
        ::cfsetospeed(&tio, speed_of(rate));
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    ::tcflush(fd, TCIOFLUSH);  // nothing stale may pass for the answer
    auto started = std::chrono::steady_clock::now();
    QDeadlineTimer deadline(timeout_ms);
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
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0) continue;
        char chunk[64];
        const ssize_t n = ::read(
            fd, chunk, std::min<size_t>(sizeof chunk, size_t(answer_bytes - received.size())));
        if (n > 0)
            received.append(chunk, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;  // the line is gone
    }
    ::close(fd);
    traffic::record_raw(frame, received, started);
    if (answer) *answer = received;
    return true;
}

QStringList serial_ports() {
    QStringList ports;
    QDir dev(QStringLiteral("/dev"));
    for (const QString& name :
         dev.entryList({QStringLiteral("ttyUSB*")}, QDir::System | QDir::Files, QDir::Unsorted))
        ports << dev.filePath(name);
    for (const QString& path :
         qEnvironmentVariable("KALMIR_EXTRA_PORTS").split(':', Qt::SkipEmptyParts))
        if (QFileInfo::exists(path)) ports << path;
    return ports;
}

const QStringList& bit_rates() {
    static const QStringList rates = {"1200",  "2400",  "4800",  "9600",
                                      "19200", "38400", "57600", "115200"};
    return rates;
}

TimeoutParts split_timeout(double seconds) {
    double whole = std::trunc(seconds);
    return {static_cast<uint32_t>(whole), static_cast<uint32_t>((seconds - whole) * 1000000.0)};
}
