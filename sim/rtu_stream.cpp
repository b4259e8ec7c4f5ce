/*
 * Serves the RTU bytes of loopback TCP connections from one background thread. start binds the
 * listener. serve polls the listener together with every accepted socket, feeds what arrives into
 * that socket's FrameCutter, passes each cut frame to the respond callback and acts on its Answer.
 * open_ is the only connection state shared with other threads and is kept under mutex_; the
 * cutters live in serve alone. Replies and send_to_all's noise are both written under mutex_, so
 * neither lands inside the other.
 */
#include "rtu_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "frame_cutter.h"
#include "socket_send.h"

namespace sim {

namespace {

// Poll timeout: even with no bytes arriving, serve wakes at least this often to cut frames ended
// by silence and to notice running_ going false.
constexpr int kPollMs = 10;

}  // namespace

RtuStreamServer::RtuStreamServer(Respond respond) : respond_(std::move(respond)) {}

RtuStreamServer::~RtuStreamServer() { stop(); }

// Fails while a serving thread exists, including one that ended itself on hang_up, until stop
// joins it. With port 0 the kernel picks the port, which getsockname reads back; on any failure
// the listener is closed and port_ stays 0.
bool RtuStreamServer::start(uint16_t port) {
    if (thread_.joinable()) return false;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(std::exchange(listener_, -1));
        return false;
    }
    port_ = ntohs(address.sin_port);
    running_ = true;
    thread_ = std::thread([this] { serve(); });
    return true;
}

// Joins first so serve has stopped polling and writing the sockets before they are closed and
// their numbers can be reused.
void RtuStreamServer::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    close_all();
}

// Shutdown rather than close keeps each fd valid in serve's map until its recv reports the end.
void RtuStreamServer::drop_connections() {
    std::lock_guard lock(mutex_);
    // the serving thread sees the end and closes the socket
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
}

void RtuStreamServer::send_to_all(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    for (int fd : open_) send_all(fd, bytes);
}

void RtuStreamServer::close_connection(int fd) {
    std::lock_guard lock(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    ::close(fd);
}

void RtuStreamServer::close_all() {
    std::lock_guard lock(mutex_);
    port_ = 0;  // before a client can see its connection end
    if (listener_ >= 0) ::close(std::exchange(listener_, -1));
    for (int fd : open_) ::close(fd);
    open_.clear();
}

// The poll result is not checked: after a timeout the loop still asks every cutter for a frame,
// which is how a frame ended by silence gets cut. polled[0] is the listener; the rest follow the
// map's order.
void RtuStreamServer::serve() {
    std::map<int, FrameCutter> connections;
    while (running_) {
        std::vector<pollfd> polled{{listener_, POLLIN, 0}};
        for (const auto& [fd, cutter] : connections) polled.push_back({fd, POLLIN, 0});
        ::poll(polled.data(), polled.size(), kPollMs);
        if (polled[0].revents & POLLIN) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard lock(mutex_);
                open_.push_back(fd);
                // A new socket gets a default FrameCutter here and is first polled on the next
                // round.
                connections[fd];
            }
        }
        std::vector<int> ended;
        for (size_t i = 1; i < polled.size(); ++i) {
            const int fd = polled[i].fd;
            FrameCutter& cutter = connections[fd];
            if (polled[i].revents) {
                uint8_t chunk[512];
                // n == 0 (peer closed, or drop_connections' shutdown) and hard errors end the
                // connection; EAGAIN and EINTR keep it.
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n > 0)
                    cutter.add(chunk, size_t(n), FrameCutter::Clock::now());
                else if (!(n < 0 && (errno == EAGAIN || errno == EINTR)))
                    ended.push_back(fd);
            }
            // a frame whose end is told by silence is cut here too
            while (auto frame = cutter.next(FrameCutter::Clock::now())) {
                const Answer answer = respond_(*frame, cutter.last_byte());
                // Ends the whole server from its own thread; thread_ stays joinable, so stop still
                // has to be called.
                if (answer.action == Answer::Action::hang_up) {
                    running_ = false;
                    close_all();
                    return;
                }
                if (answer.action == Answer::Action::drop_connection) {
                    ended.push_back(fd);
                    break;
                }
                if (answer.action == Answer::Action::answer) {
                    // Sleeping here holds up every other connection too; mutex_ is taken only for
                    // the write.
                    std::this_thread::sleep_until(answer.due);
                    std::lock_guard lock(mutex_);
                    if (!send_all(fd, answer.frame)) ended.push_back(fd);
                }
            }
        }
        // An fd can be listed twice, for instance after recv ended and a send then failed; erase
        // returning 0 keeps it from being closed a second time.
        for (int fd : ended) {
            if (!connections.erase(fd)) continue;
            close_connection(fd);
        }
    }
}

}  // namespace sim
