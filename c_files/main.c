/* The link library: one Modbus RTU link to the meter at a time, on libmodbus.
 * Every operation returns 0 on success; callers treat anything else as a failed try. */
#include <errno.h>
#include <linux/serial.h>
#include <modbus.h>
#include <stdint.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#define EXPORT __attribute__((visibility("default")))

static modbus_t *link_ctx;

/* Kind of the last exchange's failure, for the traffic monitor (see last_failure). */
static int failure_kind;

enum { failure_none = 0, failure_timeout = 1, failure_garbled = 2, failure_wrong = 3,
       failure_not_sent = 4, failure_exception = 100 };

/* Sorts libmodbus's errno of a failed exchange into the kinds last_failure reports. */
static int failure_of(int err) {
    if (err == ETIMEDOUT) return failure_timeout;
    if (err == EMBBADCRC) return failure_garbled;
    if (err >= EMBXILFUN && err <= EMBXGTAR) return failure_exception + (err - MODBUS_ENOBASE);
    return failure_wrong;
}

/* Sets the failure kind of an exchange that gave `got` of `wanted` registers. */
static int settle(modbus_t *ctx, int got, int wanted) {
    if (!ctx) {
        failure_kind = failure_not_sent;
        return -1;
    }
    if (got == wanted) {
        failure_kind = failure_none;
        return 0;
    }
    failure_kind = got < 0 ? failure_of(errno) : failure_wrong;
    return -1;
}

/* 0 the last exchange succeeded, 1 no answer in time, 2 an answer with a bad CRC or
 * garbled, 3 an answer that does not fit the request, 4 nothing sent (no link, bad
 * address), 100 + code a Modbus exception answer. */
EXPORT int last_failure(void) { return failure_kind; }

EXPORT int close_connection(void) {
    if (link_ctx) {
        modbus_close(link_ctx);
        modbus_free(link_ctx);
        link_ctx = NULL;
    }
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

/* -3: the port exists but may not be opened; -4: no such port; -1: not opened otherwise. */
EXPORT int build_server(int address, const char *port, int baud, char parity, uint32_t response_s,
                        uint32_t response_us, uint32_t byte_s, uint32_t byte_us) {
    close_connection();
    struct stat st;
    if (!port || stat(port, &st) != 0) return (errno == EACCES) ? -3 : -4;
    modbus_t *ctx = modbus_new_rtu(port, baud, parity, 8, 1);
    if (!ctx) return -1;
    if (modbus_set_slave(ctx, address) != 0 ||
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
    return 0;
}

/* Stray bytes of an answer that came too late would otherwise be taken for the
 * start of the next answer. */
static modbus_t *fresh_link(void) {
    if (link_ctx) modbus_flush(link_ctx);
    return link_ctx;
}

static int read_holding(uint16_t *words, int address, int count) {
    modbus_t *ctx = fresh_link();
    if (!ctx || address < 0) return settle(NULL, 0, count);
    return settle(ctx, modbus_read_registers(ctx, address, count, words), count);
}

static int read_input(uint16_t *words, int address, int count) {
    modbus_t *ctx = fresh_link();
    if (!ctx || address < 0) return settle(NULL, 0, count);
    return settle(ctx, modbus_read_input_registers(ctx, address, count, words), count);
}

static int write_holding(const uint16_t *words, int address, int count) {
    modbus_t *ctx = fresh_link();
    if (!ctx || address < 0) return settle(NULL, 0, count);
    if (count == 1) return settle(ctx, modbus_write_register(ctx, address, words[0]), 1);
    return settle(ctx, modbus_write_registers(ctx, address, count, words), count);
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
