/*
 * Runs a Modbus TCP endpoint on loopback. Listening and accepting go through libmodbus, while one
 * background thread reads and writes the raw sockets. serve appends each socket's bytes to its
 * Connection buffer. take_requests slices whole MBAP requests from that buffer, turns unit id and
 * PDU into an RTU frame with CRC for the respond callback, and wraps the answer back under the
 * request's header without its CRC. open_, guarded by mutex_, is shared with drop_connections;
 * ctx_ and the listener are held until stop.
 */
#include "tcp_gateway.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "socket_send.h"
#include "wire.h"

namespace sim {

namespace {

constexpr int kPollMs = 20;
// The length field counts the unit id and PDU, so a whole request is kHeader - 1 + length bytes:
// length 6 gives 12.
constexpr size_t kHeader = 7;  // transaction id, protocol id, length, unit id

}  // namespace

TcpGateway::TcpGateway(Respond respond) : respond_(std::move(respond)) {}

TcpGateway::~TcpGateway() { stop(); }

bool TcpGateway::start(uint16_t port) {
    if (thread_.joinable()) return false;
    ctx_ = modbus_new_tcp("127.0.0.1", port);
    if (!ctx_) return false;
    listener_ = modbus_tcp_listen(ctx_, 4);
    if (listener_ < 0) {
        modbus_free(std::exchange(ctx_, nullptr));
        return false;
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // If getsockname fails the gateway still serves, but port() reports 0.
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
    running_ = true;
    thread_ = std::thread([this] { serve(); });
    return true;
}

// Joins first so serve is no longer using the sockets or ctx_ when they are closed and freed.
void TcpGateway::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    close_all();
    if (ctx_) modbus_free(std::exchange(ctx_, nullptr));  // its sockets are ours to close
}

void TcpGateway::drop_connections() {
    std::lock_guard lock(mutex_);
    // the serving thread sees the end and closes the socket
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
}

void TcpGateway::close_connection(int fd) {
    std::lock_guard lock(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    ::close(fd);
}

void TcpGateway::close_all() {
    std::lock_guard lock(mutex_);
    port_ = 0;  // before a client can see its connection end
    if (listener_ >= 0) ::close(std::exchange(listener_, -1));
    for (int fd : open_) ::close(fd);
    open_.clear();
}

void TcpGateway::serve() {
    std::vector<Connection> connections;
    while (running_) {
        std::vector<pollfd> polled{{listener_, POLLIN, 0}};
        for (const Connection& c : connections) polled.push_back({c.fd, POLLIN, 0});
        // Nothing here depends on silence, so a timeout or poll error just starts the next round.
        if (::poll(polled.data(), polled.size(), kPollMs) <= 0) continue;

        if (polled[0].revents & POLLIN) {
            const int fd = modbus_tcp_accept(ctx_, &listener_);
            if (fd >= 0) {
                std::lock_guard lock(mutex_);
                open_.push_back(fd);
                connections.push_back({fd, {}});
            }
        }
        for (size_t i = 1; i < polled.size(); ++i) {
            if (!polled[i].revents) continue;
            // connections[i - 1] matches polled[i] because both follow the same order and new
            // connections are appended only after polled was built.
            Connection& c = connections[i - 1];
            uint8_t chunk[512];
            const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            bool keep = n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
            if (n > 0) c.received.insert(c.received.end(), chunk, chunk + n);
            // Several requests may be buffered; take_requests answers every one that is complete.
            if (keep) keep = take_requests(c);
            if (!running_) return;  // hung up from within
            // Closed entries are marked -1 and erased after the loop, so indices stay aligned with
            // polled in the meantime.
            if (!keep) {
                close_connection(c.fd);
                c.fd = -1;
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
    }
}

// Example: 00 01 00 00 00 06 11 03 00 00 00 02 has length 6, so those 12 bytes are taken and 11 03
// 00 00 00 02 plus its CRC goes to respond.
bool TcpGateway::take_requests(Connection& c) {
    while (c.received.size() >= kHeader) {
        const size_t length = size_t(c.received[4] << 8 | c.received[5]);
        const bool modbus = c.received[2] == 0 && c.received[3] == 0;
        // A protocol id other than 0, or a length outside 2..254, leaves no way to find where the
        // next request starts. The limit of 254 keeps the RTU frame with its two CRC bytes within
        // 256.
        if (!modbus || length < 2 || length > 254) return false;  // not Modbus: let go
        // Only part of a request is in: the bytes stay and the connection waits for more.
        if (c.received.size() < kHeader - 1 + length) return true;
        const std::vector<uint8_t> adu(c.received.begin(),
                                       c.received.begin() + long(kHeader - 1 + length));
        c.received.erase(c.received.begin(), c.received.begin() + long(adu.size()));

        std::vector<uint8_t> rtu(adu.begin() + kHeader - 1, adu.end());  // unit id, PDU
        append_crc(rtu);
        const Answer answer = respond_(rtu, adu, std::chrono::steady_clock::now());
        switch (answer.action) {
            // Nothing is sent and the next buffered request is taken.
            case Answer::Action::none:
                break;
            case Answer::Action::drop_connection:
                return false;
            case Answer::Action::hang_up:
                running_ = false;
                close_all();
                // close_all has already closed c.fd; serve sees running_ false and returns without
                // touching it.
                return false;
            case Answer::Action::answer: {
                std::this_thread::sleep_until(answer.due);
                // An answer shorter than address, function and CRC sends nothing, and the
                // connection stays open.
                if (answer.frame.size() < 4) break;
                // the MBAP header of the request, with the answer's length; no CRC
                const size_t body = answer.frame.size() - 2;
                std::vector<uint8_t> reply(adu.begin(), adu.begin() + 4);
                reply.push_back(uint8_t(body >> 8));
                reply.push_back(uint8_t(body));
                reply.insert(reply.end(), answer.frame.begin(), answer.frame.end() - 2);
                if (!send_all(c.fd, reply)) return false;
                break;
            }
        }
    }
    return true;
}

}  // namespace sim
