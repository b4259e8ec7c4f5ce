// Qt's test runner watches each program from a thread of its own and deletes it as the
// tests end, but that system thread may still be freeing its thread data while the
// process exits. The leak check of the sanitizer build runs at exit and would report
// the data as lost, now and then. Each test program therefore waits, briefly, for that
// thread to be gone before it exits.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The name the watchdog's thread carries (the kernel keeps 15 characters of it).
constexpr const char* watchdog_thread = "QtTest Watchdog";

bool watchdog_thread_alive() {
    std::error_code failed;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", failed)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == watchdog_thread) return true;
    }
    return false;
}

struct WaitForWatchdog {
    ~WaitForWatchdog() {
        using namespace std::chrono_literals;
        for (int i = 0; i < 400 && watchdog_thread_alive(); ++i) std::this_thread::sleep_for(5ms);
    }
} wait_for_watchdog;

}  // namespace
