// The initialization sequence of the "Инициализация" tab against a simulated meter
// throttled to the wire time: time of the whole sequence (15 table writes, serial and
// object numbers, status read, command, model variant and the read-back) and its ratio
// to the modelled wire time of its exchanges.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_ini
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/config.h"
#include "link/linklib.h"
#include "meter.h"
#include "tabs/ini.h"

namespace {

// Bytes of the meter's answer to a request: a read answers with address, function,
// byte count, 2 bytes a register and CRC; a write of one or several registers answers
// with 8 bytes.
int answer_bytes(const sim::Request& r) {
    return r.function == 3 || r.function == 4 ? 5 + 2 * r.count : 8;
}

// Modelled wire time of the exchanges in a request log: 10 bits a byte, the request,
// the answer and 3.5 characters of silence after each frame (as bench_polling models
// reads).
double wire_seconds(const std::vector<sim::Request>& log, int baud) {
    double bytes = 0;
    for (const auto& r : log) bytes += r.raw.size() + answer_bytes(r) + 7;
    return bytes * 10.0 / baud;
}

void press(Tab7& tab, const char* name) { tab.findChild<QAbstractButton*>(name)->click(); }

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!config::start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    LinkLibrary& link = *config::c_program;
    QApplication app(argc, argv);
    sim::Meter meter;
    if (!meter.start()) return 1;
    Tab7 tab(nullptr);
    for (auto* button : tab.findChildren<QRadioButton*>())
        if (button->text() == "100") button->click();
    tab.findChild<QLineEdit*>("serial")->setText("2305017");

    for (auto [baud, runs] : {std::pair{19200, 5}, std::pair{115200, 10}}) {
        config::number_of_retries = 1;
        link.build_server(1, meter.port().c_str(), baud, 'N', 1, 0, 0, 50000);
        meter.set_throttle_baud(baud);
        std::vector<double> times;
        std::vector<sim::Request> one_sequence;
        for (int i = 0; i < runs; ++i) {
            meter.clear_log();
            QElapsedTimer clock;
            clock.start();
            press(tab, "entryinitialize");
            times.push_back(clock.nsecsElapsed() / 1e9);
            one_sequence = meter.log();
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        const double wire = wire_seconds(one_sequence, baud);
        std::printf(
            "%d bit/s, initialization sequence (%zu requests): median %.1f ms of %d runs "
            "(%.1f .. %.1f), %.3f x its wire time (%.1f ms)\n",
            baud, one_sequence.size(), median * 1000, runs, times.front() * 1000,
            times.back() * 1000, median / wire, wire * 1000);
        link.close_connection();
    }
    return 0;
}
