/*
 * Reads a line without writing to it, from either a read-only serial port or a TCP connection, and
 * collects timestamped chunks for the UI thread to take. open_serial or open_stream first calls
 * close, then obtains a descriptor and calls start, which launches read_on on its own thread. That
 * thread appends chunks under mutex_, and take swaps them out under the same lock. running_ and
 * ended_ are atomics shared by the two threads: close clears running_ and joins the thread, and
 * read_on sets ended_ at end of file or on a hard read error.
 */
#include "line_tap.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "link/ui_text.h"

namespace {

// Any rate not listed here, 19200 included, maps to B19200.
speed_t speed_of(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B19200;
    }
}

}  // namespace

LineTap::~LineTap() { close(); }

int64_t LineTap::now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Whole seconds plus the sub-second part truncated to microseconds; for example, 2 s and
    // 500000 ns give 2000500.
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

QString LineTap::open_serial(const QString& port, int baud) {
    // Closing first joins any previous reader thread, because start assigns a new thread to
    // reader_ and assigning to a still-joinable std::thread terminates the program.
    close();
    const int fd =
        ::open(port.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Only EACCES, EPERM and EBUSY produce the access message; every other open failure produces
    // the bad-port message.
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EBUSY
                   ? ui_text("Нет доступа к порту")
                   : ui_text("Неверный номер порта");
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        // cfmakeraw turns off the line discipline so bytes arrive exactly as sent. CLOCAL ignores
        // the modem control lines, and CREAD enables the receiver.
        tio.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&tio, speed_of(baud));
        ::cfsetospeed(&tio, speed_of(baud));
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    start(fd);
    return {};
}

QString LineTap::open_stream(const QString& host, int port, int wait_ms) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray service = QByteArray::number(port);
    if (::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found) != 0)
        return ui_text("Шлюз не найден: неизвестный адрес");
    QString why = ui_text("Шлюз не отвечает");
    int fd = -1;
    // Each resolved address is tried in turn until one connects. wait_ms applies separately to
    // each address, not to the whole loop.
    for (addrinfo* at = found; at && fd < 0; at = at->ai_next) {
        fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      at->ai_protocol);
        if (fd < 0) continue;
        int err = ::connect(fd, at->ai_addr, at->ai_addrlen) == 0 ? 0 : errno;
        if (err == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            socklen_t length = sizeof err;
            // A poll timeout or poll error counts as ETIMEDOUT. Otherwise SO_ERROR holds the
            // result of the non-blocking connect.
            err = ::poll(&p, 1, wait_ms) <= 0                                  ? ETIMEDOUT
                  : ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) == 0 ? err
                                                                               : errno;
        }
        if (err != 0) {
            // Once any address refuses, the refused message is kept even if a later address only
            // times out.
            if (err == ECONNREFUSED) why = ui_text("Шлюз отказал в соединении");
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) return why;
    start(fd);
    return {};
}

void LineTap::start(int fd) {
    fd_ = fd;
    ended_ = false;
    running_ = true;
    // fd_ and both flags are set before the thread starts, so read_on sees them from its first
    // pass.
    reader_ = std::thread([this] { read_on(); });
}

void LineTap::close() {
    // The reader checks running_ on every pass, and its 20 ms poll bounds how long the join waits.
    // The descriptor is closed only after the join, so the reader never reads a closed descriptor.
    running_ = false;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    std::lock_guard lock(mutex_);
    // Unread chunks are dropped, so a later open never returns reads from an earlier line.
    chunks_.clear();
}

std::vector<LineTap::Chunk> LineTap::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(chunks_, {});
}

void LineTap::read_on() {
    char buffer[4096];
    while (running_ && !ended_) {
        pollfd p{fd_, POLLIN, 0};
        // The poll timeout lets the loop recheck running_ at least every 20 ms. A poll error is
        // simply retried.
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // The stamp is taken when read returns, so it marks arrival at this program and not the
        // moment the first byte was sent.
        const int64_t time = now_us();
        if (n > 0) {
            std::lock_guard lock(mutex_);
            chunks_.push_back({QByteArray(buffer, n), time});
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            ended_ = true;  // unplugged, hung up, or the connection closed
        }
    }
}
