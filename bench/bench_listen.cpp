// Every way onto the line: the measurement cycle through a serial server (RTU over TCP
// on loopback) against the same cycle on the pseudo-terminal, at the same pacing; and
// the listening decoder against a line saturated at 115200 bit/s for 10 minutes of
// traffic (the bytes fed as a low-latency adapter hands them over, a read every
// millisecond of line time), with the frames lost and the CPU time it took.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_listen
#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/main_window.h"
#include "link/frames.h"
#include "meter/listen_decoder.h"
#include "meter.h"
#include "support.h"
#include "tabs/program_params.h"

namespace {

bool connect_window(MainWindow& window, sim::Meter& meter, bool converter) {
    Tab8* tab = window.tab8;
    if (window.link_open()) window.close_connection();
    tab->link_line->setCurrentIndex(converter ? 2 : 0);
    tab->com_port->setEditText(QString::fromStdString(meter.port()));
    tab->converter_host->setText(QStringLiteral("127.0.0.1"));
    tab->converter_port->setText(QString::number(meter.rtu_tcp_port()));
    tab->response_timeout->setText(QStringLiteral("1.0"));
    tab->retries->setText(QStringLiteral("1"));
    window.submit_change();
    return window.link_open();
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The exchanges a plant master makes, over and over: reads of one, two and sixteen
// registers, an identification, a write of two registers, an exception.
std::vector<QByteArray> conversation() {
    auto frame = [](std::initializer_list<int> bytes) {
        QByteArray f;
        for (int b : bytes) f.append(char(b));
        return with_crc(f);
    };
    QByteArray block = QByteArray(1, 1) + QByteArray(1, 3) + QByteArray(1, 32) + QByteArray(32, 7);
    QByteArray id = QByteArray::fromHex("0111") + QByteArray(1, 19) + QByteArray(18, 'K') +
                    QByteArray(1, char(0xFF));
    return {frame({1, 3, 0x00, 0x92, 0, 1}),
            frame({1, 3, 2, 0, 12}),
            frame({7, 4, 0x80, 0x1E, 0, 2}),
            frame({7, 4, 4, 0x41, 0x45, 0x89, 0x37}),
            frame({12, 3, 0x00, 0x90, 0, 16}),
            with_crc(QByteArray(1, 12) + block.mid(1)),
            frame({1, 17}),
            with_crc(id),
            frame({7, 16, 0xC1, 0x3A, 0, 2, 4, 0x44, 0x7A, 0x20, 0}),
            frame({7, 16, 0xC1, 0x3A, 0, 2}),
            frame({12, 3, 0x01, 0x2C, 0, 1}),
            frame({12, 0x83, 2})};
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::start_config()) return 1;
    QApplication app(argc, argv);
    sim::Options options;
    options.rtu_tcp_port = 0;
    sim::Meter meter(options);
    if (!meter.start()) return 1;
    {
        MainWindow window;
        window.show();
        for (int baud : bench::cases({19200, 0})) {
            meter.set_throttle_baud(baud);
            const char* pace = baud ? "paced to 19200 bit/s" : "bare (no wire time)";
            if (!connect_window(window, meter, false)) return 1;
            const double pty = bench::cycle_ms(window, meter, bench::span(5.0));
            if (!connect_window(window, meter, true)) return 1;
            const double stream = bench::cycle_ms(window, meter, bench::span(5.0));
            std::printf(
                "measurement cycle, %s: pty %.1f ms, RTU over TCP on loopback %.1f ms, ratio "
                "%.3f\n",
                pace, pty, stream, stream / pty);
        }
        window.close();
    }
    meter.stop();  // its threads' time is not the decoder's

    // 115200 bit/s, 8N1: a frame, t3.5 of silence, the next, for the whole span
    const double line_seconds = bench::quick() ? 5 : 600;
    const int baud = 115200;
    ListenDecoder decoder(baud);
    const double character_us = 1e7 / baud;
    const double silence_us = double(decoder.silence_us());
    const std::vector<QByteArray> frames = conversation();
    std::vector<uint8_t> chunk;
    double time_us = 0;          // end of the last byte on the line
    double chunk_end_us = 1000;  // the adapter hands over what came in each millisecond
    long frames_sent = 0;
    long frames_heard = 0;
    long other_records = 0;
    long bytes = 0;
    double last_end_us = 0;  // of the last byte in the chunk
    const auto hand_over = [&] {
        if (chunk.empty()) return;
        decoder.feed(chunk.data(), chunk.size(), int64_t(last_end_us));
        chunk.clear();
    };
    const double cpu_before = cpu_seconds();
    // whole conversations: the last request has its answer
    for (size_t next = 0; time_us < line_seconds * 1e6 || next != 0;
         next = (next + 1) % frames.size()) {
        const QByteArray& f = frames[next];
        time_us += silence_us;
        for (char byte : f) {
            time_us += character_us;
            if (time_us > chunk_end_us) {
                hand_over();
                decoder.idle(int64_t(chunk_end_us));
                while (chunk_end_us < time_us) chunk_end_us += 1000;
            }
            chunk.push_back(uint8_t(byte));
            last_end_us = time_us;
        }
        bytes += f.size();
        ++frames_sent;
        if (frames_sent % 4096 == 0)
            for (const ListenRecord& r : decoder.take())
                (r.kind == ListenRecord::Kind::request || r.kind == ListenRecord::Kind::answer ||
                         r.kind == ListenRecord::Kind::exception
                     ? frames_heard
                     : other_records)++;
    }
    hand_over();
    decoder.idle(int64_t(time_us + 2e6));
    for (const ListenRecord& r : decoder.take())
        (r.kind == ListenRecord::Kind::request || r.kind == ListenRecord::Kind::answer ||
                 r.kind == ListenRecord::Kind::exception
             ? frames_heard
             : other_records)++;
    const double cpu = cpu_seconds() - cpu_before;
    std::printf(
        "listening at 115200 bit/s, %.0f s of saturated line (%ld bytes, %ld frames): %ld frames "
        "decoded, %ld lost, %ld other records; CPU %.3f s = %.3f %% of a core\n",
        line_seconds, bytes, frames_sent, frames_heard, frames_sent - frames_heard, other_records,
        cpu, 100 * cpu / line_seconds);
    return frames_heard == frames_sent && other_records == 0 ? 0 : 1;
}
