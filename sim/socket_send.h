// Sending a whole answer on a TCP connection of the simulator's servers.
#pragma once

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace sim {

// False when the connection is gone (no SIGPIPE: the peer may hang up at any time).
inline bool send_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

}  // namespace sim
