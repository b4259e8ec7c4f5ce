// The initialization sequence of the "Инициализация" tab against a simulated meter
// throttled to the wire time: time of the whole sequence (15 table writes, serial and
// object numbers, status read, command, model variant and the read-back) and its ratio
// to the modelled wire time of its exchanges.
// Run from the build folder: cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_ini
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <cstdio>
#include <vector>

#include "link/linklib.h"
#include "meter.h"
#include "state/config.h"
#include "support.h"
#include "tabs/ini.h"

namespace {

void press(Tab7& tab, const char* name) { tab.findChild<QAbstractButton*>(name)->click(); }

}  // namespace

int main(int argc, char** argv) {
    if (!bench::start_config()) return 1;
    LinkLibrary& link = *config::c_program;
    QApplication app(argc, argv);
    sim::Meter meter;
    if (!meter.start()) return 1;
    Tab7 tab(nullptr);
    for (auto* button : tab.findChildren<QRadioButton*>())
        if (button->text() == "100") button->click();
    tab.findChild<QLineEdit*>("serial")->setText("2305017");

    for (auto [baud, all_runs] : bench::cases({std::pair{19200, 5}, std::pair{115200, 10}})) {
        const int runs = bench::rounds(all_runs);
        bench::open_link(meter, baud);
        std::vector<double> times;
        std::vector<sim::Request> one_sequence;
        for (int i = 0; i < runs; ++i) {
            meter.clear_log();
            times.push_back(bench::seconds_of([&] { press(tab, "entryinitialize"); }));
            one_sequence = meter.log();
        }
        const bench::Spread took = bench::spread(times);
        const double wire = bench::wire_seconds(one_sequence, baud);
        std::printf(
            "%d bit/s, initialization sequence (%zu requests): median %.1f ms of %d runs "
            "(%.1f .. %.1f), %.3f x its wire time (%.1f ms)\n",
            baud, one_sequence.size(), took.median * 1000, runs, took.best * 1000,
            took.worst * 1000, took.median / wire, wire * 1000);
        link.close_connection();
    }
    return 0;
}
