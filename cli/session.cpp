/*
 * Prepares one run's link: loads the link library into config, routes Ctrl-C, and opens and probes
 * the meter. block_interrupt must run before any thread is created, so SIGINT stays blocked
 * everywhere and pending for the sigwait thread that catch_interrupt starts. That thread sets the
 * flag and writes a byte to a pipe, whose read end a QSocketNotifier watches on the Qt event loop
 * so that cancel_sequence runs there. open_link copies the retry, wait and block settings into
 * config before opening, and writes the line fields into config only after the probe has answered.
 */
#include "session.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cmath>
#include <thread>

#include "link/blocks.h"
#include "link/change_log.h"
#include "link/frames.h"
#include "link/library_path.h"
#include "link/linklib.h"
#include "link/network_line.h"
#include "link/open_link.h"
#include "link/registers.h"
#include "link/sequence.h"
#include "state/config.h"

namespace cli {

namespace {

// Set by the signal thread and read through interrupted() from any thread, hence atomic.
std::atomic<bool> interrupt_seen{false};
// Written by the signal thread and drained by the main thread's notifier; both ends stay -1 until
// catch_interrupt creates the pipe.
int interrupt_pipe[2] = {-1, -1};

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

bool load_library(QString& error) {
    // Static, so config::c_program points at an object that lives for the whole run.
    static LinkLibrary link;
    std::string reason;
    const std::string path = find_link_library(reason);
    if (path.empty() || !load_link_library(path.c_str(), link, reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    // c_program is assigned only after config::reset, and only once the library has loaded.
    config::reset();
    config::c_program = &link;
    return true;
}

void block_interrupt() {
    const sigset_t set = interrupt_set();
    // The mask is inherited by threads created later, which is why this must come before any of
    // them.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void catch_interrupt() {
    // If the pipe cannot be made, no waiting thread is started and Ctrl-C stays blocked with no
    // effect.
    if (pipe2(interrupt_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // the notifier fires in the wait of the exchange under way: the sequence ends there
    auto* notifier =
        new QSocketNotifier(interrupt_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte;
        // The read end is non-blocking, so the drain stops when the pipe is empty, and several
        // queued bytes lead to a single cancel.
        while (read(interrupt_pipe[0], &byte, 1) > 0) {
        }
        cancel_sequence();
    });
    // Ctrl-C is taken by this thread alone (blocked in every other), so no read on the
    // link is cut short by it
    std::thread([] {
        const sigset_t set = interrupt_set();
        int signal_number = 0;
        // sigwait takes the blocked, pending SIGINT synchronously, outside signal-handler context.
        if (sigwait(&set, &signal_number) != 0) return;
        interrupt_seen = true;
        const char byte = 1;
        [[maybe_unused]] const auto n = write(interrupt_pipe[1], &byte, 1);
        // The thread then waits again; a second SIGINT calls _exit(130), skipping destructors and
        // atexit handlers.
        if (sigwait(&set, &signal_number) == 0) _exit(130);  // a second Ctrl-C: at once
    }).detach();
}

bool interrupted() { return interrupt_seen; }

std::optional<MeterIdentity> open_link(const Options& o, QString& error) {
    const bool tcp = o.line != config::Line::serial;
    const QByteArray where = (tcp ? o.host : o.port).toUtf8();
    // Over TCP the value passed in the rate position is the TCP port.
    const int rate = tcp ? o.tcp_port : o.rate;
    config::number_of_retries = o.tries;
    // Rounded up, e.g. a wait of 1.0005 s becomes 1001 ms.
    config::response_wait_ms = static_cast<int>(std::ceil(o.wait_s * 1000));
    config::block_reads = o.blocks;
    const QString line_name = tcp ? QStringLiteral("%1:%2").arg(o.host).arg(o.tcp_port) : o.port;
    change_log::set_meter(line_name, o.address);
    int result = -1;
    IntRead probe;
    // Each attempt reopens the link and probes it, and the loop stops at the first probe that
    // answers.
    for (int i = 0; i < o.tries; ++i) {
        result = open_meter_link(o.line, o.address, split_timeout(o.wait_s),
                                 split_timeout(o.byte_wait_s), rate, where);
        // an unknown host or a refusal is not a flaky answer: a second try says the same
        if (tcp && (result == -5 || result == -6)) break;
        probe = read_discrete_connect(probe_reg);
        if (probe.ok()) break;
    }
    // Failure when no probe succeeded, when the probe read 0, or when the last open returned
    // nonzero.
    if (!probe.ok() || *probe.value == 0 || result != 0) {
        // On TCP a network failure text takes priority; otherwise -3 and -4 name the serial port,
        // and a result of 0 with a silent probe blames the meter at that address.
        const QString network = tcp ? network_connect_failure(result).simplified() : QString();
        error = !network.isEmpty() ? network
                : result == -3 ? QStringLiteral("нет доступа к порту %1").arg(o.port)
                : result == -4 ? QStringLiteral("нет порта %1").arg(o.port)
                : result != 0 ? QStringLiteral("связь с %1 не установлена").arg(line_name)
                              : QStringLiteral("прибор с адресом %1 не отвечает (%2)")
                                    .arg(o.address)
                                    .arg(line_name);
        return std::nullopt;
    }
    // The config line fields are written only on success, so a failed open leaves them as they
    // were.
    forget_refused_blocks();
    config::device_num = o.address;
    config::rate = tcp ? 0 : o.rate;
    config::COM_port = line_name;
    config::line = o.line;
    // The identity is read with the same number of tries as the probe.
    MeterIdentity identity = read_identity(o.tries);
    set_current_identity(identity);
    return identity;
}

QString link_text(const Options& o) {
    switch (o.line) {
        case config::Line::serial:
            return QStringLiteral("%1, %2 бод, адрес %3").arg(o.port).arg(o.rate).arg(o.address);
        case config::Line::gateway:
            return QStringLiteral("%1:%2 (шлюз Modbus TCP), адрес %3")
                .arg(o.host)
                .arg(o.tcp_port)
                .arg(o.address);
        case config::Line::rtu_over_tcp:
            return QStringLiteral("%1:%2 (RTU поверх TCP), адрес %3")
                .arg(o.host)
                .arg(o.tcp_port)
                .arg(o.address);
    }
    // Reached only for a Line value outside the three cases handled above.
    return {};
}

}  // namespace cli
