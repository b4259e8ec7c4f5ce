#include "change_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <map>
#include <mutex>

#include "link/sequence.h"
#include "link/traffic.h"

namespace change_log {

namespace {

struct Log {
    std::mutex lock;
    std::vector<Entry> entries;
    QString meter = QStringLiteral("1");
    QString port;  // of the link the meter is reached through
    int address = 1;
    std::optional<long long> serial;
    QString origin;
    // last words known, by meter and register reference
    std::map<std::pair<QString, int>, uint16_t> known;
    // entries a read of the same handler may still read back, by their running
    // number (never reused, so a late close of a cleared entry finds nothing)
    std::map<unsigned long long, size_t> awaiting;
    unsigned long long written = 0;
};

Log& log() {
    static Log l;
    return l;
}

bool on_ui_thread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Held: the words of `count` registers from `reference`, or empty.
std::vector<uint16_t> known_locked(Log& l, int reference, int count) {
    std::vector<uint16_t> words;
    for (int i = 0; i < count; ++i) {
        auto it = l.known.find({l.meter, reference + i});
        if (it == l.known.end()) return {};
        words.push_back(it->second);
    }
    return words;
}

// A write can be read back for as long as the handler that made it runs: until its
// sequence ends, or, for a write made outside any handler, until control returns to
// the event loop. Each write has its own end, so a handler that starts before an
// earlier one's end has run never loses its own read-backs.
void await_read_back_locked(Log& l, size_t index) {
    const unsigned long long number = ++l.written;
    l.awaiting[number] = index;
    auto close = [number] {
        Log& l = log();
        std::lock_guard<std::mutex> hold(l.lock);
        l.awaiting.erase(number);
    };
    if (sequence_running())
        after_sequence(close);
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), close, Qt::QueuedConnection);
}

void note_read(int reference, int count, const uint16_t* words) {
    Log& l = log();
    bool completed = false;
    {
        std::lock_guard<std::mutex> hold(l.lock);
        for (int i = 0; i < count; ++i) l.known[{l.meter, reference + i}] = words[i];
        if (!on_ui_thread() || l.awaiting.empty()) return;
        // the newest write of the same handler inside the registers read
        for (auto it = l.awaiting.rbegin(); it != l.awaiting.rend(); ++it) {
            Entry& e = l.entries[it->second];
            const int offset = e.reference - reference;
            const int size = static_cast<int>(e.written.size());
            if (e.meter != l.meter || offset < 0 || offset + size > count) continue;
            e.read_back.assign(words + offset, words + offset + size);
            e.outcome =
                e.read_back == e.written ? Outcome::read_back_equal : Outcome::read_back_differs;
            l.awaiting.erase(std::next(it).base());
            completed = true;
            break;
        }
    }
    if (completed) emit notifier().changed();
}

void note_write(int reference, int count, const uint16_t* words, bool confirmed,
                bool interrupted = false, int exception_code = 0) {
    Log& l = log();
    {
        std::lock_guard<std::mutex> hold(l.lock);
        Entry e;
        e.time_ms = QDateTime::currentMSecsSinceEpoch();
        e.origin = l.origin;
        e.meter = l.meter;
        e.reference = reference;
        e.before = known_locked(l, reference, count);
        e.written.assign(words, words + count);
        e.outcome = confirmed     ? Outcome::written
                    : interrupted ? Outcome::interrupted
                                  : Outcome::failed;
        e.exception_code = exception_code;
        // what the meter holds after an unconfirmed write is not known
        for (int i = 0; i < count; ++i) {
            if (confirmed)
                l.known[{l.meter, reference + i}] = words[i];
            else
                l.known.erase({l.meter, reference + i});
        }
        // an earlier write of the same registers can no longer be read back
        for (auto it = l.awaiting.begin(); it != l.awaiting.end();) {
            const Entry& older = l.entries[it->second];
            it = older.meter == e.meter && older.reference == reference ? l.awaiting.erase(it)
                                                                        : std::next(it);
        }
        l.entries.push_back(std::move(e));
        if (confirmed && on_ui_thread()) await_read_back_locked(l, l.entries.size() - 1);
    }
    emit notifier().changed();
}

// The search probes other addresses on its own thread: not the connected meter.
bool counted() { return traffic::thread_kind() != traffic::ThreadKind::scan; }

}  // namespace

Access::~Access() {
    // an exception through the wait: the request may have reached the meter
    if (!done_ && write_ && counted()) note_write(reference_, count_, words_, false, true);
}

bool Access::done(bool ok, int failure) {
    done_ = true;
    if (!counted()) return ok;
    if (write_)
        note_write(reference_, count_, words_, ok, false, failure >= 100 ? failure - 100 : 0);
    else if (ok && reference_ >= 400000)  // only holding registers are ever written
        note_read(reference_, count_, words_);
    return ok;
}

namespace {
// "№2305017, /dev/ttyUSB0 #1": the serial number first, where the meter was reached last
void name_meter_locked(Log& l) {
    const QString place = l.port.isEmpty() ? QString::number(l.address)
                                           : QStringLiteral("%1 #%2").arg(l.port).arg(l.address);
    l.meter = l.serial ? QStringLiteral("№%1, %2").arg(*l.serial).arg(place) : place;
}
}  // namespace

void set_meter(const QString& port, int address) {
    Log& l = log();
    std::lock_guard<std::mutex> hold(l.lock);
    l.port = port;
    l.address = address;
    l.serial.reset();  // not known until read
    name_meter_locked(l);
}

void set_address(int address) {
    Log& l = log();
    std::lock_guard<std::mutex> hold(l.lock);
    l.address = address;
    l.serial.reset();
    name_meter_locked(l);
}

void set_serial(std::optional<long long> serial) {
    Log& l = log();
    std::lock_guard<std::mutex> hold(l.lock);
    l.serial = serial;
    name_meter_locked(l);
}

QString current_meter() {
    Log& l = log();
    std::lock_guard<std::mutex> hold(l.lock);
    return l.meter;
}

void set_origin(const QString& origin) {
    Log& l = log();
    std::lock_guard<std::mutex> hold(l.lock);
    l.origin = origin;
}

QString current_origin() {
    Log& l = log();
    std::lock_guard<std::mutex> hold(l.lock);
    return l.origin;
}

void note_not_done(const QString& origin, const QString& what, const QString& meter,
                   const QString& reason) {
    Log& l = log();
    {
        std::lock_guard<std::mutex> hold(l.lock);
        Entry e;
        e.time_ms = QDateTime::currentMSecsSinceEpoch();
        e.origin = origin;
        e.meter = meter.isEmpty() ? l.meter : meter;
        e.outcome = Outcome::not_done;
        e.what = what;
        e.reason = reason;
        l.entries.push_back(std::move(e));
    }
    emit notifier().changed();
}

OriginScope::OriginScope(const QString& origin) {
    Log& l = log();
    std::lock_guard<std::mutex> hold(l.lock);
    outer_ = l.origin;
    l.origin = origin;
}

OriginScope::~OriginScope() { set_origin(outer_); }

std::vector<Entry> entries() {
    Log& l = log();
    std::lock_guard<std::mutex> hold(l.lock);
    return l.entries;
}

void clear() {
    Log& l = log();
    {
        std::lock_guard<std::mutex> hold(l.lock);
        l.entries.clear();
        l.known.clear();
        l.awaiting.clear();
    }
    emit notifier().changed();
}

std::vector<uint16_t> known_words(int reference, int count) {
    Log& l = log();
    std::lock_guard<std::mutex> hold(l.lock);
    return known_locked(l, reference, count);
}

Notifier& notifier() {
    static Notifier* n = new Notifier;  // lives as long as the process
    return *n;
}

}  // namespace change_log
