// Modbus TCP on 127.0.0.1 in front of the meters of one line, as a gateway to an RS-485
// line would be: each request's unit id and PDU become an RTU frame for the meters,
// and their answer goes back under the request's MBAP header.  Connections are served
// from a thread of its own, one request at a time each.
#pragma once

#include <modbus/modbus.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "answer.h"

namespace sim {

class TcpGateway {
public:
    // Called with the request as an RTU frame (CRC included), the bytes as received
    // (MBAP header and PDU) and when they were complete.
    using Respond = std::function<Answer(const std::vector<uint8_t>& rtu_frame,
                                         const std::vector<uint8_t>& received,
                                         std::chrono::steady_clock::time_point complete)>;

    explicit TcpGateway(Respond respond);
    ~TcpGateway();
    TcpGateway(const TcpGateway&) = delete;
    TcpGateway& operator=(const TcpGateway&) = delete;

    // Listens on 127.0.0.1:port (0: a free port) and starts serving. False on failure.
    bool start(uint16_t port);
    void stop();
    int port() const { return port_; }
    // Closes every connection now open; the port takes new ones.
    void drop_connections();

private:
    struct Connection {
        int fd;
        std::vector<uint8_t> received;
    };

    void serve();
    // Answers the requests complete in the connection's buffer; false when the
    // connection is to be closed.
    bool take_requests(Connection& connection);
    void close_connection(int fd);
    void close_all();

    Respond respond_;
    modbus_t* ctx_ = nullptr;
    int listener_ = -1;
    std::atomic<int> port_{0};
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::mutex mutex_;       // the open connections, against drop_connections
    std::vector<int> open_;  // their sockets
};

}  // namespace sim
