#include "sequence.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "link/change_log.h"
#include "link/registers.h"
#include "link/ui_text.h"

namespace {

// How long a wait goes on before the busy indicator shows: a quick exchange on a
// good line does not make it flicker.
constexpr int indicator_delay_ms = 150;

struct Job {
    std::function<int()> work;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool begun = false;
    bool abandoned = false;  // cancelled before it ran: it never goes on the wire
    // cancelled after it began: what it has not yet sent is not sent (the link
    // library asks request_withdrawn() right before a request goes out)
    std::atomic<bool> withdrawn{false};
    int result = -1;
};

thread_local Job* job_running_here = nullptr;
std::atomic<bool> every_request_withdrawn{false};

// The link thread: runs the jobs handed to it one by one. It lives as long as the
// process, so a job left behind by a cancel ends on its own.
class LinkThread {
public:
    static LinkThread& instance() {
        static LinkThread* thread = new LinkThread;
        return *thread;
    }

    void hand(std::shared_ptr<Job> job) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    LinkThread() {
        std::thread([this] { serve(); }).detach();
    }

    void serve() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> hold(lock_);
                wake_.wait(hold, [this] { return !queue_.empty(); });
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            {
                std::lock_guard<std::mutex> hold(job->lock);
                if (job->abandoned) continue;
                job->begun = true;
            }
            job_running_here = job.get();
            int result = job->work();
            job_running_here = nullptr;
            {
                std::lock_guard<std::mutex> hold(job->lock);
                job->result = result;
                job->done = true;
            }
            job->finished.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
};

struct SequenceState {
    int depth = 0;         // nested SequenceScopes
    int waiting = 0;       // waits in progress
    int accesses = 0;      // register accesses begun in this sequence
    int total = 0;         // declared by the handler, 0 when not
    bool writing = false;  // the access now in progress is a write
    bool cancelled = false;
    bool shown = false;  // the busy view shows this sequence
    std::deque<std::function<void()>> held_back;
};

SequenceState& state() {
    static SequenceState s;
    return s;
}

bool on_ui_thread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

BusyView* view = nullptr;

QString progress_text() {
    const SequenceState& s = state();
    QString text =
        s.writing ? ui_text("Запись %1").arg(s.accesses) : ui_text("Чтение %1").arg(s.accesses);
    if (s.total > 0) text += ui_text(" из %1").arg(s.total);
    return text;
}

void show_busy() {
    SequenceState& s = state();
    if (!view) return;
    s.shown = true;
    view->show(progress_text(), s.depth > 0);  // only a handler's sequence can end early
}

void hide_busy() {
    SequenceState& s = state();
    if (view && s.shown) view->hide();
    s.shown = false;
}

// Holds back user input while a wait runs (see BusyView::begin_wait).
struct InputHold {
    InputHold() {
        if (view) view->begin_wait();
    }
    ~InputHold() {
        if (view) view->end_wait();
    }
};

}  // namespace

// Runs the next waiting command once control is back in the event loop.
void pump_later();

namespace {

// Only the outermost wait ends a sequence: an exchange asked for by work that runs
// inside a wait (a hand-over from a worker) must not throw through the event loop.
void throw_if_cancelled() {
    const SequenceState& s = state();
    if (s.depth > 0 && s.cancelled && s.waiting == 0) throw SequenceCancelled{};
}

}  // namespace

void sequence_total(int count) { state().total = count; }

bool request_withdrawn() {
    if (every_request_withdrawn) return true;
    return job_running_here && job_running_here->withdrawn;
}

void withdraw_every_request(bool withdrawn) { every_request_withdrawn = withdrawn; }

void set_busy_view(BusyView* shown_by) {
    hide_busy();
    view = shown_by;
}

void cancel_sequence() {
    if (state().depth == 0) return;
    state().cancelled = true;
    // what was pressed while it ran is not sent either
    withdraw_commands(QStringLiteral("отменено"));
}

bool sequence_waiting() { return state().waiting > 0; }

bool sequence_running() { return state().depth > 0; }

void after_sequence(std::function<void()> work) {
    if (!sequence_running()) {
        work();
        return;
    }
    state().held_back.push_back(std::move(work));
}

void begin_access(bool write) {
    if (!on_ui_thread()) return;
    throw_if_cancelled();
    SequenceState& s = state();
    s.accesses = s.depth > 0 ? s.accesses + 1 : 1;
    s.writing = write;
    if (view && s.shown) view->show(progress_text(), s.depth > 0);
}

int run_link_request(std::function<int()> job) {
    if (!on_ui_thread()) return job();
    throw_if_cancelled();
    auto handed = std::make_shared<Job>();
    handed->work = std::move(job);
    LinkThread::instance().hand(handed);

    SequenceState& s = state();
    const bool within_handler = s.depth > 0 && s.waiting == 0;
    InputHold hold;
    ++s.waiting;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(handed->lock);
            handed->finished.wait_for(lock, std::chrono::milliseconds(5),
                                      [&] { return handed->done; });
            if (handed->done) break;
            if (within_handler && s.cancelled) {
                handed->withdrawn = true;
                if (!handed->begun) {
                    handed->abandoned = true;  // a job not yet begun never goes on the wire
                    break;
                }
                // begun: it sends nothing more, and a request already on the wire ends
                // within its response wait, so its outcome is known for what it was
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (waited.elapsed() >= indicator_delay_ms) show_busy();
    }
    --s.waiting;
    if (s.depth == 0 && s.waiting == 0) {
        hide_busy();
        pump_later();  // a command pressed during this wait may now run
    }
    throw_if_cancelled();
    return handed->result;
}

SequenceScope::SequenceScope() {
    SequenceState& s = state();
    if (s.depth++ == 0) {
        s.accesses = 0;
        s.total = 0;
        s.cancelled = false;
    }
}

SequenceScope::~SequenceScope() {
    SequenceState& s = state();
    if (--s.depth > 0) return;
    hide_busy();
    s.cancelled = false;
    s.total = 0;
    s.accesses = 0;
    // held-back work runs after this sequence, as it would after a blocked thread
    while (!s.held_back.empty()) {
        auto work = std::move(s.held_back.front());
        s.held_back.pop_front();
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work),
                                  Qt::QueuedConnection);
    }
    pump_later();  // then the next command, after what this one handed over
}

// The command queue.

namespace {

struct Commands {
    std::deque<QueuedCommand> queue;
    std::optional<QueuedCommand> waiting;  // its wait before it runs is under way
    unsigned long long wait_number = 0;    // a withdrawn wait's timer finds another number
    bool pump_posted = false;
    // commands asked for by the one that runs now go before those pressed after it
    size_t nested = 0;
    std::function<void(const QString&, const QString&)> dropped_watcher;
};

Commands& commands() {
    static Commands c;
    return c;
}

bool link_idle() {
    const SequenceState& s = state();
    return s.depth == 0 && s.waiting == 0;
}

void drop(const QueuedCommand& command, const QString& reason) {
    change_log::note_not_done(command.origin, command.what, command.meter, reason);
    if (commands().dropped_watcher) commands().dropped_watcher(command.what, reason);
}

// Runs `command` now, as a handler's sequence, unless its turn finds it can no longer be
// done: its page is gone, or the link talks to another meter than it was pressed for.
void run_now(const QueuedCommand& command) {
    if (command.has_owner && !command.owner) {
        drop(command, QStringLiteral("страница закрыта"));
        return;
    }
    if (!command.meter.isEmpty() && command.meter != change_log::current_meter()) {
        drop(command, QStringLiteral("выбран другой прибор"));
        return;
    }
    if (link_idle()) commands().nested = 0;
    SequenceScope sequence;
    try {
        command.work();
    } catch (const ValueRefused&) {
        // the field did not convert: the handler ends here, without a message
    } catch (const SequenceCancelled&) {
        // "Отмена": the sequence ends here, nothing more is sent, no message
    }
}

void pump();

void begin_after_wait(unsigned long long number) {
    Commands& c = commands();
    if (number != c.wait_number || !c.waiting) return;  // withdrawn meanwhile
    QueuedCommand command = std::move(*c.waiting);
    c.waiting.reset();
    run_now(command);
    pump();
}

void pump() {
    Commands& c = commands();
    while (!c.waiting && link_idle() && !c.queue.empty()) {
        QueuedCommand command = std::move(c.queue.front());
        c.queue.pop_front();
        const int wait = command.wait_ms ? command.wait_ms() : 0;
        if (wait > 0) {
            // the wait belongs to the queue: what was pressed after it waits behind it
            c.waiting = std::move(command);
            const auto number = ++c.wait_number;
            QTimer::singleShot(wait, QCoreApplication::instance(),
                               [number] { begin_after_wait(number); });
            return;
        }
        run_now(command);
    }
}

}  // namespace

void pump_later() {
    Commands& c = commands();
    if (c.pump_posted || c.queue.empty() || !QCoreApplication::instance()) return;
    c.pump_posted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            commands().pump_posted = false;
            pump();
        },
        Qt::QueuedConnection);
}

void run_command(const QString& what, QObject* owner, std::function<void()> work,
                 std::function<int()> wait_ms, bool any_meter) {
    QueuedCommand command{what,
                          owner,
                          owner != nullptr,
                          any_meter ? QString() : change_log::current_meter(),
                          change_log::current_origin(),
                          std::move(wait_ms),
                          std::move(work)};
    Commands& c = commands();
    const SequenceState& s = state();
    const bool inside_command = s.depth > 0 && s.waiting == 0;
    const bool asks_wait = command.wait_ms && command.wait_ms() > 0;
    // a command that chooses the meter never runs inside another: it goes right after it
    const bool runs_inside = inside_command && !asks_wait && !any_meter;
    if (runs_inside || (link_idle() && !c.waiting && c.queue.empty() && !asks_wait)) {
        run_now(command);
        return;
    }
    if (inside_command) {
        c.queue.insert(c.queue.begin() + std::min(c.nested++, c.queue.size()), std::move(command));
        return;  // it runs when the command asking for it has ended
    }
    c.queue.push_back(std::move(command));
    if (link_idle()) pump();
}

bool commands_pending() {
    const Commands& c = commands();
    return !link_idle() || c.waiting || !c.queue.empty();
}

void withdraw_commands(const QString& reason) {
    Commands& c = commands();
    std::deque<QueuedCommand> dropped;
    if (c.waiting) {
        dropped.push_back(std::move(*c.waiting));
        c.waiting.reset();
        ++c.wait_number;
    }
    for (QueuedCommand& command : c.queue) dropped.push_back(std::move(command));
    c.queue.clear();
    for (const QueuedCommand& command : dropped) drop(command, reason);
}

void watch_commands_dropped(std::function<void(const QString&, const QString&)> watcher) {
    commands().dropped_watcher = std::move(watcher);
}
