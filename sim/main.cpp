// kalmir-sim: a simulated КАЛМИР КСИ meter on a pseudo-terminal, for trying the
// monitor without a meter.  Prints the port path first, then one line per request.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "log_file.h"
#include "meter.h"

namespace {

// Set by the signal handler and polled by the main loop, which wakes at least every 100 ms to see
// it.
volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

void usage() {
    std::fprintf(stderr,
                 "usage: kalmir-sim [options]\n"
                 "  --slave N            the meter's address (default 1)\n"
                 "  --second-slave N     a second meter on the same line, at address N\n"
                 "  --slaves A,B,C...    meters at these addresses on one line, each with its\n"
                 "                       own registers, identification and serial number\n"
                 "  --tcp PORT           also serve the meters over Modbus TCP on\n"
                 "                       127.0.0.1:PORT (unit id = address; 0: a free port)\n"
                 "  --rtu-tcp PORT       also serve the line as a serial server in transparent\n"
                 "                       mode: RTU frames over TCP on 127.0.0.1:PORT (0: a\n"
                 "                       free port)\n"
                 "  --master             play a plant master polling the meters on the line\n"
                 "                       (reads of flow, filter constant and temperature, a\n"
                 "                       write now and then) at --baud RATE (default 19200),\n"
                 "                       for \"Прослушивание линии\" to listen to\n"
                 "  --baud RATE          answer only when the monitor sets the line to RATE\n"
                 "                       (default: any rate)\n"
                 "  --throttle BAUD      pace each exchange to its wire time at BAUD bit/s by\n"
                 "                       the Modbus RTU timing, with the meter's answer delay\n"
                 "                       (register 400002)\n"
                 "  --no-answer-delay    paced exchanges leave out the meter's answer delay\n"
                 "  --adapter-tick MS    answers reach the monitor only every MS milliseconds,\n"
                 "                       as through a USB adapter's latency timer\n"
                 "  --holes              registers outside the meter's map answer exception 2,\n"
                 "                       and a read over one is refused whole\n"
                 "  --static             fixed values: no flow, totals or dosing that move\n"
                 "  --port-file PATH     also write the port path to PATH\n"
                 "  --log-file PATH      log the requests to PATH instead of the standard output\n"
                 "  --log-limit BYTES    when PATH would grow past BYTES, it becomes PATH.1 and\n"
                 "                       PATH starts afresh (default: no limit)\n"
                 "The port path is printed first (with --tcp, \"tcp 127.0.0.1:PORT\" next; with\n"
                 "--rtu-tcp, \"rtu-tcp 127.0.0.1:PORT\" after it),\n"
                 "then one line per request.\n");
}

// Turns one logged request into a single line, for example "fn=3 ref=400147 count=1", or "fn=6
// ref=400147 values=0x000a slave=2 master" for a played write to a second meter. A frame with a
// bad CRC is shown only as its raw bytes in hex.
std::string describe(const sim::Request& r, uint8_t own_slave) {
    std::string line;
    char part[64];
    if (!r.valid) {
        line = "bad frame raw=";
        for (size_t i = 0; i < r.raw.size(); ++i) {
            // The first byte gets no leading space, and each later one does.
            std::snprintf(part, sizeof part, i ? " %02x" : "%02x", r.raw[i]);
            line += part;
        }
        return line;
    }
    std::snprintf(part, sizeof part, "fn=%d", r.function);
    line = part;
    if (r.function == 3 || r.function == 4) {
        std::snprintf(part, sizeof part, " ref=%d count=%d", r.reference(), r.count);
        line += part;
    } else if (r.function == 6 || r.function == 16) {
        std::snprintf(part, sizeof part, " ref=%d values=", r.reference());
        line += part;
        for (size_t i = 0; i < r.values.size(); ++i) {
            std::snprintf(part, sizeof part, i ? ",0x%04x" : "0x%04x", r.values[i]);
            line += part;
        }
    }
    // The address is shown only when it differs from the first meter's, so the common case stays
    // short.
    if (r.slave != own_slave) {
        std::snprintf(part, sizeof part, " slave=%d", r.slave);
        line += part;
    }
    if (r.tcp) line += " tcp";
    if (r.stream) line += " rtu-tcp";
    if (r.played) line += " master";
    return line;
}

// "1,7,12" -> {1, 7, 12}; empty when an address is not 1..255 or comes twice (248..255
// are reserved by Modbus, yet meters are set to them on site).
std::vector<uint8_t> addresses(const std::string& list) {
    std::vector<uint8_t> out;
    size_t at = 0;
    // Using <= lets a trailing or doubled comma yield an empty item, which is refused, as an empty
    // list is.
    while (at <= list.size()) {
        // When no comma is left, the item runs to the end of the string.
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, comma - at);
        char* end = nullptr;
        const long value = std::strtol(item.c_str(), &end, 10);
        // The whole item must be digits, so "7x" or " 7" makes the whole list invalid.
        if (item.empty() || *end != '\0' || value < 1 || value > 255) return {};
        if (std::find(out.begin(), out.end(), uint8_t(value)) != out.end()) return {};
        out.push_back(uint8_t(value));
        at = comma + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    sim::Options options;
    // Meters are live unless --static is given.
    options.live = true;
    std::string port_file;
    std::string log_path;
    unsigned long long log_limit = 0;
    int second_slave = 0;
    std::vector<uint8_t> slaves;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last falls through to usage() and exit code 2.
        const bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (arg == "--slave" && has_value) {
            options.slave = uint8_t(std::atoi(argv[++i]));
        } else if (arg == "--baud" && has_value) {
            options.baud = std::atoi(argv[++i]);
        } else if (arg == "--second-slave" && has_value) {
            second_slave = std::atoi(argv[++i]);
        } else if (arg == "--slaves" && has_value) {
            slaves = addresses(argv[++i]);
            if (slaves.empty()) {
                usage();
                return 2;
            }
        } else if (arg == "--master") {
            options.master = true;
        } else if (arg == "--rtu-tcp" && has_value) {
            options.rtu_tcp_port = uint16_t(std::atoi(argv[++i]));
        } else if (arg == "--tcp" && has_value) {
            options.tcp_port = uint16_t(std::atoi(argv[++i]));
        } else if (arg == "--throttle" && has_value) {
            options.pacing.baud = std::atoi(argv[++i]);
        } else if (arg == "--no-answer-delay") {
            options.pacing.answer_delay = false;
        } else if (arg == "--adapter-tick" && has_value) {
            options.pacing.adapter_tick_ms = std::atoi(argv[++i]);
        } else if (arg == "--holes") {
            options.holes = true;
        } else if (arg == "--static") {
            options.live = false;
        } else if (arg == "--port-file" && has_value) {
            port_file = argv[++i];
        } else if (arg == "--log-file" && has_value) {
            log_path = argv[++i];
        } else if (arg == "--log-limit" && has_value) {
            log_limit = std::strtoull(argv[++i], nullptr, 10);
        } else {
            usage();
            return 2;
        }
    }

    // With --baud, the played master polls at the rate the meters accept, so its requests are
    // answered.
    if (options.baud > 0) options.master_baud = options.baud;
    // Without --slaves, the line carries one meter at --slave, which defaults to 1.
    if (slaves.empty()) slaves.push_back(options.slave);
    // a second meter on the same line, for trying the meter search
    if (second_slave > 0) slaves.push_back(uint8_t(second_slave));
    // Each meter gets its own identification and serial number from its index. Only index 0 keeps
    // the TCP ports and the master role.
    std::vector<std::unique_ptr<sim::Meter>> meters;
    for (size_t i = 0; i < slaves.size(); ++i)
        meters.push_back(
            std::make_unique<sim::Meter>(sim::meter_on_line(options, int(i), slaves[i])));
    // Only the first meter is started. The others answer through it by address, sharing its pty
    // and threads.
    sim::Meter& meter = *meters.front();
    for (size_t i = 1; i < meters.size(); ++i) meter.share_line(*meters[i]);
    // errno comes from whichever step of start failed. The message names TCP only when a TCP
    // listener was asked for.
    if (!meter.start()) {
        if (options.tcp_port || options.rtu_tcp_port)
            std::fprintf(stderr,
                         "kalmir-sim: cannot open a pseudo-terminal or listen on 127.0.0.1: "
                         "%s\n",
                         std::strerror(errno));
        else
            std::fprintf(stderr, "kalmir-sim: cannot open a pseudo-terminal: %s\n",
                         std::strerror(errno));
        return 1;
    }
    // The port is read back from the meter, so --tcp 0 reports the free port the system chose.
    const std::string tcp =
        options.tcp_port ? "tcp 127.0.0.1:" + std::to_string(meter.tcp_port()) : "";
    const std::string rtu_tcp =
        options.rtu_tcp_port ? "rtu-tcp 127.0.0.1:" + std::to_string(meter.rtu_tcp_port()) : "";
    // The pty path goes first and is flushed at once, so a program reading the output can connect
    // before any request line appears.
    std::printf("%s\n", meter.port().c_str());
    if (!tcp.empty()) std::printf("%s\n", tcp.c_str());
    if (!rtu_tcp.empty()) std::printf("%s\n", rtu_tcp.c_str());
    std::fflush(stdout);
    // The port file gets the same lines as the standard output, in the same order.
    if (!port_file.empty()) {
        std::FILE* f = std::fopen(port_file.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "kalmir-sim: cannot write %s\n", port_file.c_str());
            return 1;
        }
        std::fprintf(f, "%s\n", meter.port().c_str());
        if (!tcp.empty()) std::fprintf(f, "%s\n", tcp.c_str());
        if (!rtu_tcp.empty()) std::fprintf(f, "%s\n", rtu_tcp.c_str());
        std::fclose(f);
    }

    // Without --log-file, request lines go to the standard output.
    std::unique_ptr<sim::LogFile> log_file;
    if (!log_path.empty()) {
        log_file = std::make_unique<sim::LogFile>(log_path, log_limit);
        if (!log_file->open()) {
            std::fprintf(stderr, "kalmir-sim: cannot write %s\n", log_path.c_str());
            return 1;
        }
    }

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!g_stop) {
        // Returns after the first new request or after 100 ms, whichever comes first. take_log
        // then drains everything that has arrived.
        meter.wait_for_requests(1, std::chrono::milliseconds(100));
        for (const sim::Request& r : meter.take_log()) {
            // Requests routed to other meters on the line are still logged by the first meter,
            // which is the one read here.
            const std::string line = describe(r, slaves.front());
            if (log_file)
                log_file->write_line(line);
            else
                std::printf("%s\n", line.c_str());
        }
        // Flushing once per round keeps the log current when it is tailed from outside.
        if (log_file)
            log_file->flush();
        else
            std::fflush(stdout);
    }
    // Reached after SIGINT or SIGTERM. It stops the servers and threads before main's meters are
    // destroyed.
    meter.stop();
    return 0;
}
