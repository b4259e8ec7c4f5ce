// Taps a line without ever writing to it: a serial port opened read-only (O_RDONLY: the
// kernel refuses any write), or the stream of a serial server in transparent mode, which
// nothing here writes to. What arrives is read on a thread of its own, each read stamped
// with the time it came, so that the line's silences can be told.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class LineTap {
public:
    struct Chunk {
        QByteArray bytes;
        int64_t time_us;  // monotonic clock, when the read returned
    };

    LineTap() = default;
    ~LineTap();
    LineTap(const LineTap&) = delete;
    LineTap& operator=(const LineTap&) = delete;

    // Opens `port` read-only at `baud`, 8N1, and starts reading. Empty, or why not.
    QString open_serial(const QString& port, int baud);
    // Connects to a serial server at host:port within `wait_ms` and starts reading.
    QString open_stream(const QString& host, int port, int wait_ms);
    void close();
    bool is_open() const { return fd_ >= 0; }
    // The reads since the last call, in order.
    std::vector<Chunk> take();
    // The port vanished or the serial server closed the connection.
    bool ended() const { return ended_; }

    static int64_t now_us();

private:
    void start(int fd);
    void read_on();

    int fd_ = -1;
    std::thread reader_;
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    std::vector<Chunk> chunks_;
};
