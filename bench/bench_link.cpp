// Start-up, memory and the cost of one register exchange against the simulated meter.
// Run from the build folder (the monitor loads ./c_files/main.so from there):
//   cd build && QT_QPA_PLATFORM=offscreen ./bench/bench_link
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/main_window.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "meter.h"
#include "state/config.h"
#include "support.h"

namespace {

// Median time of `n` reads of one holding register, in seconds.
double read_round_trip(int n) {
    // Each sample times one full read, and the result is the middle of the sorted times. A failed
    // read is reported on stderr, but its time is still counted, so failures take part in the
    // median.
    std::vector<double> times;
    for (int i = 0; i < n; ++i)
        times.push_back(bench::seconds_of([] {
            if (!read_discrete(400001).ok()) std::fprintf(stderr, "read failed\n");
        }));
    return bench::spread(times).median;
}

// Peak resident memory of the real monitor, idle with its window shown, in KiB.
long monitor_peak_kib(const char* program) {
    // The child switches to the offscreen platform and replaces itself with the program. If execl
    // fails, it leaves through _exit(127), so it does not run the parent's exit handlers or flush
    // the parent's copied stdio buffers.
    pid_t child = fork();
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The child gets three seconds to start and show its window before SIGTERM. wait4 reaps it and
    // fills usage with that child's figures alone, so this process's own memory is not mixed in.
    sleep(3);
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    // The clock starts before the configuration is loaded, so the start-up figure covers
    // configuration, window construction and exposure.
    QElapsedTimer since_start;
    since_start.start();
    if (!bench::start_config()) return 1;
    LinkLibrary& link = *config::c_program;
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    qint64 startup_ms = since_start.elapsed();
    // RUSAGE_SELF counts only this process. It is taken before the monitor child exists.
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("start-up to the first shown window: %lld ms (in-process, %s platform)\n",
                static_cast<long long>(startup_ms), qPrintable(QApplication::platformName()));
    std::printf("peak memory with the window shown: %ld KiB (this process)\n", self.ru_maxrss);
    std::printf("peak memory of ./kalmir-monitor, idle for 3 s: %ld KiB\n",
                monitor_peak_kib("./kalmir-monitor"));

    sim::Meter meter;
    if (!meter.start()) return 1;
    // The link is opened once at 19200. The loop then changes only the meter's throttle, which is
    // why the unthrottled case is compared against the 19200 wire time.
    bench::open_link(meter, 19200);
    std::printf("\none holding-register read (8-byte request, 7-byte answer), median:\n");
    for (int baud : bench::cases({0, 19200, 115200})) {
        meter.set_throttle_baud(baud);
        int n = bench::rounds(baud == 0 ? 2000 : 200);
        double t = read_round_trip(n);
        // A one-register read answers with 5 + 2 × 1 = 7 bytes against an 8-byte request. At
        // 115200 bit/s the ratio uses that rate's own wire time.
        double modelled = bench::wire_seconds(8, 7, baud == 0 ? 19200 : baud);
        if (baud == 0)
            std::printf("  unthrottled: %.3f ms = %.3f of the 19200 bit/s wire time (%.3f ms)\n",
                        t * 1e3, t / modelled, modelled * 1e3);
        else
            std::printf("  throttled to %d bit/s: %.3f ms = %.3f x its wire time (%.3f ms)\n", baud,
                        t * 1e3, t / modelled, modelled * 1e3);
    }
    link.close_connection();
    return 0;
}
