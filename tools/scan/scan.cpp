/*
 * Runs the meter search on a worker thread that Scanner owns and joins. The worker shares only
 * stop_ with the user-interface thread. Each signal, and the final running_ = false, is posted
 * back with on_ui_thread, so running_ changes only on that thread. Every call on the link is made
 * under the link lock, and the link is closed before finished is sent.
 */
#include "scan.h"

#include <QThread>
#include <mutex>

#include "link/frames.h"
#include "link/linklib.h"
#include "link/network_line.h"
#include "link/registers.h"
#include "link/traffic.h"
#include "link/ui_text.h"
#include "link/ui_thread.h"
#include "meter/probe.h"
#include "state/config.h"

Scanner::Scanner(QObject* parent) : QObject(parent) {}

Scanner::~Scanner() { shutdown(); }

void Scanner::start(const ScanPlan& plan) {
    if (running_) return;
    // A worker that already posted its finish may still be returning; joining it here lets reset
    // destroy that QThread only after it has ended.
    if (worker_) worker_->wait();  // ended already: its last call was handed over
    stop_ = false;
    running_ = true;
    // The plan is captured by copy, so the worker never reads the caller's plan.
    worker_.reset(QThread::create([this, plan] { scan(plan); }));
    worker_->start();
}

void Scanner::stop() { stop_ = true; }

void Scanner::shutdown() {
    stop_ = true;
    if (worker_) worker_->wait();
    running_ = false;
}

void Scanner::probe(int rate, int address, int& done) {
    std::optional<QString> identification = probe_meter(stop_);
    // done counts every probe, answered or silent, and is reported with the next probing signal.
    ++done;
    if (!identification) return;
    FoundMeter meter{address, rate, *identification};
    on_ui_thread(this, [this, meter] { emit found(meter); });
}

QString Scanner::scan_gateway(const ScanPlan& plan, int& done) {
    TimeoutParts wait = split_timeout(plan.wait_s);
    const QByteArray host = plan.host.toUtf8();
    int opened;
    {
        std::lock_guard<LinkLock> hold(link_lock());
        opened = open_network_link(
            *config::c_program,
            plan.rtu_over_tcp ? config::Line::rtu_over_tcp : config::Line::gateway,
            plan.first_address, host, plan.tcp_port, wait);
    }
    if (opened != 0) {
        const QString why = network_connect_failure(opened);
        return why.isEmpty() ? ui_text("Соединение со шлюзом не установлено") : why.simplified();
    }
    // one connection for the whole line: the link moves from address to address
    for (int address = plan.first_address; address <= plan.last_address && !stop_; ++address) {
        on_ui_thread(this, [this, address, done] { emit probing(0, address, done); });
        {
            std::lock_guard<LinkLock> hold(link_lock());
            config::c_program->set_link_address(address);
        }
        probe(0, address, done);
        // A lost link ends the line's search early; scan then reports it as a stopped search with
        // this message.
        if (link_was_lost()) return ui_text("Связь со шлюзом потеряна");
    }
    return {};
}

void Scanner::scan(ScanPlan plan) {
    traffic::set_thread_kind(traffic::ThreadKind::scan);
    const LineTakenHere line;  // nothing but the probes goes on the wire meanwhile
    TimeoutParts wait = split_timeout(plan.wait_s);
    QByteArray port = plan.port.toUtf8();
    QString message;
    int done = 0;
    if (plan.gateway()) {
        message = scan_gateway(plan, done);
        if (!message.isEmpty()) stop_ = true;
    }
    // For a gateway this loop runs over an empty list, so only the closing below follows
    // scan_gateway.
    for (int rate : plan.gateway() ? QList<int>{} : plan.rates) {
        for (int address = plan.first_address; address <= plan.last_address; ++address) {
            if (stop_) break;
            on_ui_thread(this, [this, rate, address, done] { emit probing(rate, address, done); });
            int opened;
            {
                std::lock_guard<LinkLock> hold(link_lock());
                opened = config::c_program->build_server(address, port.constData(), rate, 'N',
                                                         wait.seconds, wait.micros, 0, 20000);
            }
            // Only these two results end the whole search, with a message about the port; after
            // any other result the probe is still made.
            if (opened == -3 || opened == -4) {
                message =
                    opened == -3 ? ui_text("Нет доступа к порту") : ui_text("Неверный номер порта");
                stop_ = true;
                break;
            }
            probe(rate, address, done);
        }
        if (stop_) break;
    }
    {
        // The link is closed however the loops ended: the search finished, was stopped, or hit a
        // port or gateway failure.
        std::lock_guard<LinkLock> hold(link_lock());
        config::c_program->close_connection();
    }
    // stop_ is read once, so finished reports the value it had when the worker ended.
    bool stopped = stop_;
    on_ui_thread(this, [this, stopped, message] {
        running_ = false;
        emit finished(stopped, message);
    });
}
