/* The link library: one link at a time, on libmodbus: Modbus RTU on a serial port,
 * Modbus TCP to a gateway in front of the meters' RS-485 line, or RTU frames through a
 * TCP connection to a serial server in transparent mode (RTU over TCP). The link talks to one
 * meter address at a time; set_link_address moves it to another meter on the same line.
 * Every operation returns 0 (report_slave_id: the answer's length) on success; callers
 * treat a negative result as a failed try.
 *
 * Every entry point is a link request: it holds the link mutex for its whole
 * exchange, so a close or a re-open waits for the exchange on the wire to end and
 * never frees the context under a read. */
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <modbus.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

enum failure_kind {
    failure_none = 0,
    failure_timeout = 1,
    failure_garbled = 2,
    failure_wrong = 3,
    failure_not_sent = 4
};

static pthread_mutex_t link_mutex = PTHREAD_MUTEX_INITIALIZER;
static modbus_t *link_ctx;
static char link_port[4096];
static int link_address;
/* libmodbus's RTU backend refuses addresses 248-255: requests to such a meter are
 * framed here and their answers read and checked here, as libmodbus would. */
static int own_framing;
/* Asked right before a request goes out (and while the line settles before it): nonzero
 * when the request has been withdrawn ("Отмена", the window's close), which then fails
 * as not sent. Set by the program; none by default. */
static int (*send_gate)(void);
static atomic_int request_sent; /* the last exchange's request went out on the line */
static long response_wait_us;   /* how long the meter may take to start its answer */
static long byte_wait_us;
static atomic_int failure;   /* kind of the last failed exchange, 0 after a good one */
static atomic_int line_lost; /* the port vanished or was hung up under the link */
/* Answers to failed requests that may still be on their way, by meter address: when
 * the line was last heard busy for that meter's failed exchange (its request's sending
 * when nothing was heard), 0 when nothing is due. */
static long settle_from[256];
/* the last failed request: a retry of it may take its late answer */
static uint8_t failed_request[MODBUS_MAX_ADU_LENGTH];
static int failed_length;
static long last_sent; /* when the last request went out (monotonic us) */
/* Modbus TCP: every request carries a transaction id of its own and the gateway echoes
 * it, so a late answer is told apart by it and dropped: no settle is needed. Bytes are
 * kept across exchanges until they make a whole frame, so a late answer cut by a
 * timeout is completed and dropped later instead of breaking the framing. */
static int link_tcp;
static uint16_t transaction;
static uint8_t tcp_pending[2 * MODBUS_TCP_MAX_ADU_LENGTH];
static int tcp_pending_length;
/* RTU over TCP: the socket to the serial server, -1 when none. libmodbus has no backend
 * for it, so its frames are always our own, and the stream is read like the wire: a
 * late answer arrives on it and is settled as on a serial line. */
static int link_stream = -1;

static int link_is_open(void) { return link_ctx != NULL || link_stream >= 0; }
static int link_socket(void) {
    return link_stream >= 0 ? link_stream : modbus_get_socket(link_ctx);
}

static long micros_of(uint32_t s, uint32_t us) { return (long)s * 1000000L + (long)us; }

static long now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000L + t.tv_nsec / 1000;
}

static void drop_link(void) {
    if (link_ctx) {
        modbus_close(link_ctx);
        modbus_free(link_ctx);
        link_ctx = NULL;
    }
    if (link_stream >= 0) {
        close(link_stream);
        link_stream = -1;
    }
}

/* Drops whatever has arrived and not been read: stale bytes never start an answer. */
static void flush_link(void) {
    if (link_stream < 0) {
        modbus_flush(link_ctx);
        return;
    }
    uint8_t junk[256];
    while (recv(link_stream, junk, sizeof junk, MSG_DONTWAIT) > 0) {
    }
}

EXPORT int close_connection(void) {
    pthread_mutex_lock(&link_mutex);
    drop_link();
    atomic_store(&line_lost, 0);
    pthread_mutex_unlock(&link_mutex);
    return 0;
}

/* Asks the serial driver to hand received bytes over at once instead of batching
 * them; a pseudo-terminal or a driver without the request simply keeps its ways. */
static void set_low_latency(modbus_t *ctx) {
    int fd = modbus_get_socket(ctx);
    struct serial_struct serial;
    if (fd < 0 || ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
    if (serial.flags & ASYNC_LOW_LATENCY) return;
    serial.flags |= ASYNC_LOW_LATENCY;
    (void)ioctl(fd, TIOCSSERIAL, &serial);
}

static int open_link(int address, const char *port, int baud, char parity, uint32_t response_s,
                     uint32_t response_us, uint32_t byte_s, uint32_t byte_us) {
    drop_link();
    atomic_store(&line_lost, 0);
    struct stat st;
    if (!port || stat(port, &st) != 0) return (errno == EACCES) ? -3 : -4;
    modbus_t *ctx = modbus_new_rtu(port, baud, parity, 8, 1);
    if (!ctx) return -1;
    if (address < 0 || address > 255 ||
        modbus_set_response_timeout(ctx, response_s, response_us) != 0 ||
        modbus_set_byte_timeout(ctx, byte_s, byte_us) != 0) {
        modbus_free(ctx);
        return -1;
    }
    if (modbus_connect(ctx) != 0) {
        int err = errno;
        modbus_free(ctx);
        if (err == EACCES || err == EPERM || err == EBUSY) return -3;
        if (err == ENOENT || err == ENODEV || err == ENXIO) return -4;
        return -1;
    }
    set_low_latency(ctx);
    link_ctx = ctx;
    link_tcp = 0;
    own_framing = modbus_set_slave(ctx, address) != 0;
    failed_length = 0; /* no retry across a new link: a late answer is settled first */
    strncpy(link_port, port, sizeof link_port - 1);
    link_port[sizeof link_port - 1] = '\0';
    link_address = address;
    response_wait_us = micros_of(response_s, response_us);
    byte_wait_us = micros_of(byte_s, byte_us);
    return 0;
}

/* -3: the port exists but may not be opened; -4: no such port; -1: not opened otherwise. */
EXPORT int build_server(int address, const char *port, int baud, char parity, uint32_t response_s,
                        uint32_t response_us, uint32_t byte_s, uint32_t byte_us) {
    pthread_mutex_lock(&link_mutex);
    int rc = open_link(address, port, baud, parity, response_s, response_us, byte_s, byte_us);
    pthread_mutex_unlock(&link_mutex);
    return rc;
}

/* Modbus TCP to a gateway at host:port; the meter address is the unit id. The response
 * wait applies to every answer and to the connect. */
static int open_tcp(int address, const char *host, int port, uint32_t response_s,
                    uint32_t response_us) {
    drop_link();
    atomic_store(&line_lost, 0);
    if (!host || !*host || port < 1 || port > 65535) return -1;
    char service[8];
    snprintf(service, sizeof service, "%d", port);
    /* resolved here first: libmodbus reports an unknown host as a refused connection */
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = NULL;
    if (getaddrinfo(host, service, &hints, &found) != 0) return -5;
    freeaddrinfo(found);
    modbus_t *ctx = modbus_new_tcp_pi(host, service);
    if (!ctx) return -1;
    if (modbus_set_response_timeout(ctx, response_s, response_us) != 0) {
        modbus_free(ctx);
        return -1;
    }
    if (modbus_connect(ctx) != 0) {
        int err = errno;
        modbus_free(ctx);
        if (err == ECONNREFUSED) return -6;
        if (err == ETIMEDOUT || err == EHOSTUNREACH || err == ENETUNREACH || err == EINPROGRESS)
            return -7;
        return -1;
    }
    link_ctx = ctx;
    link_tcp = 1;
    own_framing = 0;
    tcp_pending_length = 0;
    failed_length = 0;
    link_port[0] = '\0';
    link_address = address;
    response_wait_us = micros_of(response_s, response_us);
    byte_wait_us = response_wait_us; /* a gateway may pass an answer on in pieces */
    return 0;
}

/* -5: the host name is not known; -6: the gateway refused the connection; -7: the
 * gateway did not answer the connect in the response wait (or cannot be reached);
 * -1: not opened otherwise. */
EXPORT int build_server_tcp(int address, const char *host, int port, uint32_t response_s,
                            uint32_t response_us) {
    pthread_mutex_lock(&link_mutex);
    int rc = open_tcp(address, host, port, response_s, response_us);
    pthread_mutex_unlock(&link_mutex);
    return rc;
}

/* Moves the open link to the meter at `address` on the same line, for every following
 * exchange. Returns the address it talked to before, -1 when no link is open or the
 * address is not one. */
/* Connects to host:port within `wait_us`: the socket, or -5 the host is not known, -6
 * the connection was refused, -7 no answer in time (or no route), -1 otherwise. */
static int connect_stream(const char *host, int port, long wait_us) {
    char service[8];
    snprintf(service, sizeof service, "%d", port);
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = NULL;
    if (getaddrinfo(host, service, &hints, &found) != 0) return -5;
    int rc = -1;
    for (struct addrinfo *at = found; at; at = at->ai_next) {
        int fd =
            socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) continue;
        int err = 0;
        if (connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                fd_set set;
                FD_ZERO(&set);
                FD_SET(fd, &set);
                struct timeval tv = {wait_us / 1000000L, wait_us % 1000000L};
                socklen_t length = sizeof err;
                if (select(fd + 1, NULL, &set, NULL, &tv) <= 0)
                    err = ETIMEDOUT;
                else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) != 0)
                    err = errno;
            }
        }
        if (err == 0) {
            int on = 1; /* a request goes out whole at once, not held for more */
            (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            rc = fd;
            break;
        }
        close(fd);
        rc = err == ECONNREFUSED                                               ? -6
             : (err == ETIMEDOUT || err == EHOSTUNREACH || err == ENETUNREACH) ? -7
                                                                               : -1;
    }
    freeaddrinfo(found);
    return rc;
}

static int open_rtu_stream(int address, const char *host, int port, uint32_t response_s,
                           uint32_t response_us) {
    drop_link();
    atomic_store(&line_lost, 0);
    if (!host || !*host || port < 1 || port > 65535 || address < 0 || address > 255) return -1;
    long wait = micros_of(response_s, response_us);
    int fd = connect_stream(host, port, wait);
    if (fd < 0) return fd;
    link_stream = fd;
    link_tcp = 0;
    own_framing = 1;
    failed_length = 0;
    memset(settle_from, 0, sizeof settle_from); /* nothing of an old connection comes here */
    link_port[0] = '\0';
    link_address = address;
    response_wait_us = wait;
    /* a serial server may pass an answer on in pieces, as the network carries them */
    byte_wait_us = wait;
    return 0;
}

/* RTU over TCP to a serial server at host:port; the same results as build_server_tcp. */
EXPORT int build_server_rtu_tcp(int address, const char *host, int port, uint32_t response_s,
                                uint32_t response_us) {
    pthread_mutex_lock(&link_mutex);
    int rc = open_rtu_stream(address, host, port, response_s, response_us);
    pthread_mutex_unlock(&link_mutex);
    return rc;
}

EXPORT void set_send_gate(int (*gate)(void)) { send_gate = gate; }

/* 1 when the last exchange's request went out on the line (its answer may still have
 * failed), 0 when it never left: no link, a lost line before it, or withdrawn. */
EXPORT int last_request_sent(void) { return atomic_load(&request_sent); }

EXPORT int set_link_address(int address) {
    if (address < 0 || address > 255) return -1;
    pthread_mutex_lock(&link_mutex);
    int rc = link_is_open() ? link_address : -1;
    /* libmodbus drops an RTU answer from an address other than its context's */
    if (rc >= 0 && link_ctx && !link_tcp) own_framing = modbus_set_slave(link_ctx, address) != 0;
    if (rc >= 0) link_address = address;
    pthread_mutex_unlock(&link_mutex);
    return rc;
}

/* 0 the last exchange succeeded, 1 no answer in time, 2 an answer with a bad CRC or
 * garbled, 3 an answer that does not fit the request, 4 nothing sent (no link, a lost
 * line, bad address), 100 + code a Modbus exception answer. */
EXPORT int last_failure(void) { return atomic_load(&failure); }

/* 1 when the open link's port has vanished or its line was hung up: every exchange
 * fails until the link is built again. */
EXPORT int link_lost(void) { return atomic_load(&line_lost); }

static int is_hang_up(int err) {
    return err == EIO || err == ECONNRESET || err == EBADF || err == ENXIO || err == ENODEV ||
           err == EPIPE;
}

static int failure_of(int err) {
    if (err > MODBUS_ENOBASE && err <= EMBXGTAR) return 100 + (err - MODBUS_ENOBASE);
    if (err == ETIMEDOUT) return failure_timeout;
    if (err == EMBBADCRC) return failure_garbled;
    return failure_wrong;
}

/* Reads and drops whatever arrives until the line has been silent for `quiet_us`,
 * counted from `silent_since` (when the line was last known busy) and after every byte;
 * at most until `limit` (monotonic us), for a line that never falls silent. False when
 * the line turns out to be gone. */
static int settle_line(int fd, long silent_since, long quiet_us, long limit) {
    for (;;) {
        long now = now_us();
        long wait = silent_since + quiet_us - now;
        if (wait <= 0 || now >= limit) break;   /* silent long enough */
        if (send_gate && send_gate()) return 2; /* withdrawn: nothing will be sent */
        if (wait > limit - now) wait = limit - now;
        if (send_gate && wait > 20000) wait = 20000; /* asked again every 20 ms */
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        struct timeval tv = {wait / 1000000L, wait % 1000000L};
        int ready = select(fd + 1, &set, NULL, NULL, &tv);
        if (ready == 0) continue;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        uint8_t junk[256];
        ssize_t n = read(fd, junk, sizeof junk);
        if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN))) return 0;
        silent_since = now_us();
    }
    return 1;
}

/* On a serial line, after a failed exchange an answer may still be on its way. A retry
 * of the very same request may take it (it answers that request), and a request to
 * another meter tells it apart by its address; so the line is settled only before a
 * different request to the same meter: a late answer is never taken for the answer to
 * another request. */

static void after_failure(int err, const uint8_t *req, int req_length, int heard) {
    if (err == ECANCELED) { /* withdrawn before it went out: the line is as it was */
        atomic_store(&failure, failure_not_sent);
        return;
    }
    int kind = failure_of(err);
    struct stat st;
    if (is_hang_up(err) || (link_ctx && !link_tcp && stat(link_port, &st) != 0)) {
        atomic_store(&line_lost, 1);
        atomic_store(&failure, failure_not_sent);
        return;
    }
    atomic_store(&failure, kind);
    if (link_tcp) return; /* a late answer is told apart by its transaction id */
    /* an exception answer came whole and in time: nothing more of it is on its way */
    if (kind >= 100) return;
    memcpy(failed_request, req, (size_t)req_length);
    failed_length = req_length;
    settle_from[req[0]] = heard ? now_us() : last_sent;
}

/* Before a request other than a retry to a meter whose failed exchange may still have
 * an answer on its way: wait until the line has been silent for twice the response wait
 * (so an answer up to that late is dropped), bounded for a line that keeps chattering.
 * Costs nothing once that time has passed without a byte. */
static void settle_before(const uint8_t *req, int req_length) {
    long since = settle_from[req[0]];
    if (!since) return;
    if (req_length == failed_length && memcmp(req, failed_request, (size_t)req_length) == 0) return;
    int settled =
        settle_line(link_socket(), since, 2 * response_wait_us, now_us() + 4 * response_wait_us);
    if (settled == 2) return; /* withdrawn meanwhile: the next request settles again */
    if (!settled) atomic_store(&line_lost, 1);
    settle_from[req[0]] = 0;
}

static uint16_t be16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }

/* The framing around a PDU: the header before it (RTU: the address; TCP: the MBAP
 * header, whose last byte is the unit) and the checksum after it (RTU: the CRC). */
static int header_length(void) { return link_ctx ? modbus_get_header_length(link_ctx) : 1; }
static int checksum_length(void) { return header_length() == 1 ? 2 : 0; }

/* Checks the answer against its request: the meter's address, the function, and the
 * byte count (reads, identification) or the echo (writes, diagnostics). Returns the
 * errno of the failure, 0 when it matches. */
static int mismatch(const uint8_t *req, const uint8_t *rsp, int rsp_length) {
    int h = header_length();
    const uint8_t *pdu = rsp + h;
    int pdu_length = rsp_length - h - checksum_length();
    if (pdu_length < 2 || rsp[h - 1] != req[0]) return EMBBADSLAVE;
    if (pdu[0] == (req[1] | 0x80)) {
        int code = pdu[1];
        return (code >= 1 && code <= 11) ? MODBUS_ENOBASE + code : EMBBADEXC;
    }
    if (pdu[0] != req[1]) return EMBBADDATA;
    switch (req[1]) {
        case 3:
        case 4: {
            int bytes = 2 * be16(req + 4);
            return (pdu[1] == bytes && pdu_length == 2 + bytes) ? 0 : EMBBADDATA;
        }
        case 6: /* the whole request echoed */
        case 8:
            return (pdu_length == 5 && memcmp(pdu, req + 1, 5) == 0) ? 0 : EMBBADDATA;
        case 16:
            return (pdu_length == 5 && memcmp(pdu + 1, req + 2, 4) == 0) ? 0 : EMBBADDATA;
        case 17: /* the byte count covers the data, run indicator included */
            return (pdu[1] >= 1 && pdu_length == 2 + pdu[1]) ? 0 : EMBBADDATA;
        default:
            return EMBBADDATA;
    }
}

/* Waits up to `wait_us` for the first byte of an answer: 1 there is one, 0 none came,
 * -1 the line failed (errno set). */
static int await_byte(int fd, long wait_us) {
    long limit = now_us() + wait_us;
    for (;;) {
        long left = limit - now_us();
        if (left < 0) left = 0;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        struct timeval tv = {left / 1000000L, left % 1000000L};
        int ready = select(fd + 1, &set, NULL, NULL, &tv);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return -1;
    }
}

static uint16_t crc16(const uint8_t *p, int length) {
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

/* Bytes of an RTU answer after its function code, as far as the bytes in so far tell,
 * sized as libmodbus sizes a confirmation; and the echo of function 8, which libmodbus
 * takes for one byte of data. */
static int rtu_body_length(const uint8_t *rsp, int got) {
    uint8_t function = rsp[1];
    if (function & 0x80) return 1;
    switch (function) {
        case 5:
        case 6:
        case 8:
        case 15:
        case 16:
            return 4;
        case 1:
        case 2:
        case 3:
        case 4:
        case 17:
        case 23:
            return got > 2 ? 1 + rsp[2] : 1;
        default:
            return 1;
    }
}

/* Receives an RTU answer whose first byte is there already, where libmodbus cannot: the
 * echo of function 8, and every answer from an address libmodbus refuses. Checked in
 * libmodbus's order: the meter's address, then the CRC. Returns the length, -1 with
 * errno set (ETIMEDOUT: a gap between bytes). */
static int receive_rtu(const uint8_t *req, uint8_t *rsp) {
    int fd = link_socket();
    int want = 2;
    int got = 0;
    while (got < want) {
        if (got > 0) {
            int ready = await_byte(fd, byte_wait_us);
            if (ready < 0) return -1;
            if (ready == 0) {
                errno = ETIMEDOUT;
                return -1;
            }
        }
        ssize_t n = read(fd, rsp + got, (size_t)(want - got));
        if (n == 0) errno = ECONNRESET;
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return -1;
        }
        got += (int)n;
        if (got >= 2) want = 2 + rtu_body_length(rsp, got) + 2;
        if (want > MODBUS_RTU_MAX_ADU_LENGTH) {
            errno = EMBBADDATA;
            return -1;
        }
    }
    if (rsp[0] != req[0]) {
        errno = EMBBADSLAVE;
        return -1;
    }
    if (crc16(rsp, got) != 0) {
        errno = EMBBADCRC;
        return -1;
    }
    return got;
}

/* Writes the whole frame; a busy line is waited for up to the response wait. -1 with
 * errno set when the line fails. */
static int send_all(const uint8_t *frame, int length) {
    int fd = link_socket();
    int sent = 0;
    while (sent < length) {
        ssize_t n = link_tcp || link_stream >= 0
                        ? send(fd, frame + sent, (size_t)(length - sent), MSG_NOSIGNAL)
                        : write(fd, frame + sent, (size_t)(length - sent));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                fd_set set;
                FD_ZERO(&set);
                FD_SET(fd, &set);
                struct timeval tv = {response_wait_us / 1000000L, response_wait_us % 1000000L};
                if (select(fd + 1, NULL, &set, NULL, &tv) > 0) continue;
                errno = ETIMEDOUT;
            }
            return -1;
        }
        sent += (int)n;
    }
    return 0;
}

/* Sends a request (the address, then the PDU) with its CRC, low byte first. */
static int rtu_send(const uint8_t *req, int req_length) {
    uint8_t frame[MODBUS_RTU_MAX_ADU_LENGTH];
    memcpy(frame, req, (size_t)req_length);
    uint16_t crc = crc16(req, req_length);
    frame[req_length] = (uint8_t)crc;
    frame[req_length + 1] = (uint8_t)(crc >> 8);
    return send_all(frame, req_length + 2);
}

/* Sends a request (the unit id, then the PDU) behind an MBAP header with the next
 * transaction id. -1 with errno set when the connection fails. */
static int tcp_send(const uint8_t *req, int req_length) {
    uint8_t frame[MODBUS_TCP_MAX_ADU_LENGTH];
    ++transaction;
    frame[0] = (uint8_t)(transaction >> 8);
    frame[1] = (uint8_t)transaction;
    frame[2] = 0; /* protocol: Modbus */
    frame[3] = 0;
    frame[4] = (uint8_t)(req_length >> 8);
    frame[5] = (uint8_t)req_length;
    memcpy(frame + 6, req, (size_t)req_length);
    return send_all(frame, 6 + req_length);
}

/* Takes the first whole frame of the kept bytes into rsp: its length, 0 when no frame
 * is whole yet, -1 (errno EMBBADDATA, the kept bytes dropped) when they are no Modbus
 * TCP frame. */
static int take_tcp_frame(uint8_t *rsp) {
    if (tcp_pending_length < 7) return 0;
    int length = be16(tcp_pending + 4); /* the unit id and the PDU */
    if (be16(tcp_pending + 2) != 0 || length < 2 || length > MODBUS_TCP_MAX_ADU_LENGTH - 6) {
        tcp_pending_length = 0;
        errno = EMBBADDATA;
        return -1;
    }
    int whole = 6 + length;
    if (tcp_pending_length < whole) return 0;
    memcpy(rsp, tcp_pending, (size_t)whole);
    tcp_pending_length -= whole;
    memmove(tcp_pending, tcp_pending + whole, (size_t)tcp_pending_length);
    return whole;
}

/* Receives the answer to the last request sent: the frame with its transaction id,
 * sized by its MBAP length (so the echo of function 8 too); earlier answers that come
 * late are dropped. Waits the response wait from the sending, longer while a frame is
 * coming in. Returns the frame's length, -1 with errno set (ETIMEDOUT: nothing of ours
 * came; EMBBADCRC: an answer cut short; ECONNRESET: the gateway closed the connection). */
static int tcp_receive(uint8_t *rsp, int *heard) {
    int fd = link_socket();
    long limit = last_sent + response_wait_us;
    for (;;) {
        int n = take_tcp_frame(rsp);
        if (n < 0) {
            modbus_flush(link_ctx);
            return -1;
        }
        if (n > 0) {
            if (be16(rsp) == transaction) return n;
            continue; /* the late answer to an earlier request */
        }
        long left = limit - now_us();
        if (left <= 0) {
            errno = tcp_pending_length > 0 ? EMBBADCRC : ETIMEDOUT;
            return -1;
        }
        int ready = await_byte(fd, left);
        if (ready < 0) return -1;
        if (ready == 0) continue;
        ssize_t got = recv(fd, tcp_pending + tcp_pending_length,
                           sizeof tcp_pending - (size_t)tcp_pending_length, 0);
        if (got == 0) errno = ECONNRESET;
        if (got <= 0) {
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return -1;
        }
        tcp_pending_length += (int)got;
        *heard = 1;
        long more = now_us() + byte_wait_us;
        if (limit < more) limit = more;
    }
}

/* The request out and its answer in, on a serial line: the answer's frame into rsp and
 * its length into *rc. Returns the errno of a failure, 0 when the answer fits. */
static int rtu_exchange(uint8_t *req, int req_length, uint8_t *rsp, int *rc, int *heard) {
    settle_before(req, req_length);
    flush_link();
    if (atomic_load(&line_lost)) return EIO;
    if (send_gate && send_gate()) return ECANCELED;
    last_sent = now_us();
    int sent = own_framing ? rtu_send(req, req_length)
                           : modbus_send_raw_request(link_ctx, req, req_length);
    if (sent < 0) return errno;
    atomic_store(&request_sent, 1);
    /* waited for here, so that a timeout tells silence from an answer cut short */
    int ready = await_byte(link_socket(), response_wait_us);
    if (ready <= 0) return ready == 0 ? ETIMEDOUT : errno;
    *heard = 1;
    *rc = own_framing || req[1] == 8 ? receive_rtu(req, rsp)
                                     : modbus_receive_confirmation(link_ctx, rsp);
    if (*rc <= 0) return *rc == 0 ? EMBBADSLAVE : errno == ETIMEDOUT ? EMBBADCRC : errno;
    return mismatch(req, rsp, *rc);
}

/* The same over Modbus TCP. */
static int tcp_exchange(uint8_t *req, int req_length, uint8_t *rsp, int *rc, int *heard) {
    if (send_gate && send_gate()) return ECANCELED;
    last_sent = now_us();
    if (tcp_send(req, req_length) < 0) return errno;
    atomic_store(&request_sent, 1);
    *rc = tcp_receive(rsp, heard);
    return *rc < 0 ? errno : mismatch(req, rsp, *rc);
}

/* One exchange on the wire under the link mutex: the request (a PDU behind the meter's
 * address) out, its answer's PDU (from the function code, without the framing) into
 * pdu. Returns the PDU's length, or -1 after a failure (the line then settled and
 * flushed before the next different request to the same meter). */
static int exchange(uint8_t *req, int req_length, uint8_t *pdu) {
    pthread_mutex_lock(&link_mutex);
    int rc = -1;
    req[0] = (uint8_t)link_address;
    atomic_store(&request_sent, 0);
    if (!link_is_open() || atomic_load(&line_lost)) {
        atomic_store(&failure, failure_not_sent);
        pthread_mutex_unlock(&link_mutex);
        return -1;
    }
    uint8_t rsp[MODBUS_TCP_MAX_ADU_LENGTH];
    int heard = 0; /* a byte came after the request */
    int err = link_tcp ? tcp_exchange(req, req_length, rsp, &rc, &heard)
                       : rtu_exchange(req, req_length, rsp, &rc, &heard);
    if (err) {
        rc = -1;
        after_failure(err, req, req_length, heard);
    } else {
        atomic_store(&failure, failure_none);
        rc -= header_length() + checksum_length();
        memcpy(pdu, rsp + header_length(), (size_t)rc);
        /* for a settle still due: the line was busy until now */
        if (settle_from[req[0]]) settle_from[req[0]] = now_us();
    }
    pthread_mutex_unlock(&link_mutex);
    return rc;
}

static int read_words(int function, uint16_t *words, int address, int count) {
    if (address < 0 || address > 0xFFFF) {
        atomic_store(&failure, failure_not_sent);
        return -1;
    }
    uint8_t req[6] = {0, (uint8_t)function, (uint8_t)(address >> 8), (uint8_t)address,
                      0, (uint8_t)count};
    uint8_t pdu[MODBUS_MAX_PDU_LENGTH];
    if (exchange(req, sizeof req, pdu) < 0) return -1;
    for (int i = 0; i < count; ++i) words[i] = be16(pdu + 2 + 2 * i);
    return 0;
}

static int write_holding(const uint16_t *words, int address, int count) {
    if (address < 0 || address > 0xFFFF) {
        atomic_store(&failure, failure_not_sent);
        return -1;
    }
    uint8_t req[7 + 2 * 2] = {0, 0, (uint8_t)(address >> 8), (uint8_t)address};
    int length;
    if (count == 1) {
        req[1] = 6;
        req[4] = (uint8_t)(words[0] >> 8);
        req[5] = (uint8_t)words[0];
        length = 6;
    } else {
        req[1] = 16;
        req[4] = 0;
        req[5] = (uint8_t)count;
        req[6] = (uint8_t)(2 * count);
        for (int i = 0; i < count; ++i) {
            req[7 + 2 * i] = (uint8_t)(words[i] >> 8);
            req[8 + 2 * i] = (uint8_t)words[i];
        }
        length = 7 + 2 * count;
    }
    uint8_t pdu[MODBUS_MAX_PDU_LENGTH];
    return exchange(req, length, pdu) < 0 ? -1 : 0;
}

static int read_holding(uint16_t *words, int address, int count) {
    return read_words(3, words, address, count);
}

static int read_input(uint16_t *words, int address, int count) {
    return read_words(4, words, address, count);
}

EXPORT int read_discrete_output_type(uint16_t *words, int address) {
    return read_holding(words, address, 1);
}

EXPORT int read_discrete_output_type32(uint16_t *words, int address) {
    return read_holding(words, address, 2);
}

EXPORT int read_reg_entry(uint16_t *words, int address) { return read_holding(words, address, 2); }

EXPORT int read_discrete_input(uint16_t *words, int address) {
    return read_input(words, address, 1);
}

EXPORT int read_discrete_input32(uint16_t *words, int address) {
    return read_input(words, address, 2);
}

EXPORT int read_reg_entry_input(uint16_t *words, int address) {
    return read_input(words, address, 2);
}

EXPORT int write_discrete_output_type(const uint16_t *words, int address) {
    return write_holding(words, address, 1);
}

/* values[0] is the 32-bit value, high 16 bits into the register at `address`. */
EXPORT int write_discrete_output_type32(const uint32_t *values, int address) {
    uint16_t words[2] = {(uint16_t)(values[0] >> 16), (uint16_t)(values[0] & 0xFFFF)};
    return write_holding(words, address, 2);
}

EXPORT int write_reg_entry(const uint16_t *words, int address) {
    return write_holding(words, address, 2);
}

/* Report Slave ID (function 17), checked like every answer. Copies the answer's data
 * (what its byte count covers: the identification, then the run indicator) into
 * `answer`, at most `max` bytes; returns the length copied, or -1. */
EXPORT int report_slave_id(uint8_t *answer, int max) {
    uint8_t req[2] = {0, 17};
    uint8_t pdu[MODBUS_MAX_PDU_LENGTH];
    if (exchange(req, sizeof req, pdu) < 0) return -1;
    int length = pdu[1] < max ? pdu[1] : max > 0 ? max : 0;
    memcpy(answer, pdu + 2, (size_t)length);
    return length;
}

/* Resets the meter's link settings to their defaults (function 8, sub-function 1,
 * data 1); the meter echoes the request, and the echo is checked. */
EXPORT int reset_link_settings(void) {
    uint8_t req[6] = {0, 8, 0, 1, 0, 1};
    uint8_t pdu[MODBUS_MAX_PDU_LENGTH];
    return exchange(req, sizeof req, pdu) < 0 ? -1 : 0;
}

/* Optional block reads: `count` neighbouring registers (1 to 125, as many as one RTU
 * answer holds) from `address` in one request, through the same exchange and answer
 * check as the single reads. A Modbus exception comes back as failure 100 + code. */
static int read_block(int function, uint16_t *words, int address, int count) {
    if (count < 1 || count > 125 || address < 0 || address + count > 0x10000) {
        atomic_store(&failure, failure_not_sent);
        return -1;
    }
    return read_words(function, words, address, count);
}

EXPORT int read_holding_block(uint16_t *words, int address, int count) {
    return read_block(3, words, address, count);
}

EXPORT int read_input_block(uint16_t *words, int address, int count) {
    return read_block(4, words, address, count);
}
