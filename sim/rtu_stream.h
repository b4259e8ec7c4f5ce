// A serial server in transparent mode on 127.0.0.1 in front of the meters of one line:
// the RTU bytes of a TCP connection go onto the line as they are and the meters' answers
// come back the same way, CRC and all ("RTU over TCP"). Requests are cut from each
// connection's stream as the meters cut them from the wire. Served from a thread of its
// own, one request at a time each.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "answer.h"

namespace sim {

class RtuStreamServer {
public:
    // Called with one request frame as cut from the stream and when it was complete.
    using Respond = std::function<Answer(const std::vector<uint8_t>& frame,
                                         std::chrono::steady_clock::time_point complete)>;

    explicit RtuStreamServer(Respond respond);
    ~RtuStreamServer();
    RtuStreamServer(const RtuStreamServer&) = delete;
    RtuStreamServer& operator=(const RtuStreamServer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port) and starts serving. False on failure.
    bool start(uint16_t port);
    void stop();
    int port() const { return port_; }
    // Closes every connection now open; the port takes new ones.
    void drop_connections();
    // Bytes on the line that no meter sent (noise): to every connection, between frames.
    void send_to_all(const std::vector<uint8_t>& bytes);

private:
    void serve();
    void close_connection(int fd);
    void close_all();

    Respond respond_;
    int listener_ = -1;
    std::atomic<int> port_{0};
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::mutex mutex_;       // the open connections and their writes
    std::vector<int> open_;  // their sockets
};

}  // namespace sim
