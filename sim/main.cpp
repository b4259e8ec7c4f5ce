// kalmir-sim: a simulated КАЛМИР КСИ meter on a pseudo-terminal, for trying the
// monitor without a meter.  Prints the port path first, then one line per request.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "log_file.h"
#include "meter.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

void usage() {
    std::fprintf(stderr,
                 "usage: kalmir-sim [options]\n"
                 "  --slave N            the meter's address (default 1)\n"
                 "  --second-slave N     a second meter on the same line, at address N\n"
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
                 "The port path is printed first, then one line per request.\n");
}

std::string describe(const sim::Request& r, uint8_t own_slave) {
    std::string line;
    char part[64];
    if (!r.valid) {
        line = "bad frame raw=";
        for (size_t i = 0; i < r.raw.size(); ++i) {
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
    if (r.slave != own_slave) {
        std::snprintf(part, sizeof part, " slave=%d", r.slave);
        line += part;
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    sim::Options options;
    options.live = true;
    std::string port_file;
    std::string log_path;
    unsigned long long log_limit = 0;
    int second_slave = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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

    sim::Meter meter(options);
    // a second meter on the same line, for trying the meter search
    sim::Options second_options = options;
    second_options.slave = uint8_t(second_slave);
    second_options.identification = "КАЛМИР КСИ Ду80 02";
    sim::Meter second(second_options);
    if (second_slave > 0) meter.share_line(second);
    if (!meter.start()) {
        std::fprintf(stderr, "kalmir-sim: cannot open a pseudo-terminal: %s\n",
                     std::strerror(errno));
        return 1;
    }
    std::printf("%s\n", meter.port().c_str());
    std::fflush(stdout);
    if (!port_file.empty()) {
        std::FILE* f = std::fopen(port_file.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "kalmir-sim: cannot write %s\n", port_file.c_str());
            return 1;
        }
        std::fprintf(f, "%s\n", meter.port().c_str());
        std::fclose(f);
    }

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
        meter.wait_for_requests(1, std::chrono::milliseconds(100));
        for (const sim::Request& r : meter.take_log()) {
            const std::string line = describe(r, options.slave);
            if (log_file)
                log_file->write_line(line);
            else
                std::printf("%s\n", line.c_str());
        }
        if (log_file)
            log_file->flush();
        else
            std::fflush(stdout);
    }
    meter.stop();
    return 0;
}
