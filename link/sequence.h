// Exchanges asked for on the user-interface thread run on a link thread of their own
// while that thread waits in a local event loop: the window keeps repainting and
// answering screen readers, user input to it is held back, and a handler's sequence
// can be cancelled. Worker threads make their exchanges directly.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>

// "Отмена" was pressed: the running handler ends here, silently, and nothing more is
// sent. Thrown by the register access functions, caught by run_guarded.
struct SequenceCancelled {};

// A handler about to make `count` register accesses declares it, so the busy
// indicator reads "Чтение 12 из 56". Optional; without it the indicator shows the
// access number alone.
void sequence_total(int count);

// What the window shows while a handler's exchanges are waited for. The window's floor
// draws it (app/busy_panel.h); a program without one waits without showing anything.
class BusyView {
public:
    virtual ~BusyView() = default;
    // The wait has gone on long enough to say so, or its progress moved on: show
    // `progress` ("Чтение 12 из 56"), with "Отмена" when the sequence can end early.
    virtual void show(const QString& progress, bool cancellable) = 0;
    virtual void hide() = 0;
    // A wait begins or ends (they nest): user input to the busy window is held back
    // in between.
    virtual void begin_wait() = 0;
    virtual void end_wait() = 0;
};
// The view every following wait uses; null for none.
void set_busy_view(BusyView* view);

// "Отмена": the running handler's sequence ends at its wait, and nothing more is sent:
// the commands pressed after it and still waiting their turn are withdrawn too.
void cancel_sequence();

// Runs one link request (`job`, one try of an exchange or a link-library call) and
// returns its result. On the user-interface thread the job runs on the link thread
// and this waits without freezing the window; inside a handler (see SequenceScope) a
// press of "Отмена" throws SequenceCancelled: a job not yet begun never runs, a job
// under way sends nothing more and is waited for (a request on the wire ends within its
// response wait), so the job may record what it was. Elsewhere the job runs right here.
int run_link_request(std::function<int()> job);

// True when the request about to go out has been withdrawn: on the link thread, the job
// of a sequence cancelled after it began; on every thread, once every request has been
// withdrawn (the window closes). What is already on the wire finishes.
bool request_withdrawn();
// From now on (true) nothing more goes out, on any thread; false lets requests go again.
void withdraw_every_request(bool withdrawn);

// Marks the start of one register access of the running sequence ("Чтение"/"Запись"
// and its number). Throws SequenceCancelled when the sequence has been cancelled.
void begin_access(bool write);

// True while an exchange of a sequence is being waited for on the user-interface thread.
bool sequence_waiting();
// True while a handler runs under a SequenceScope.
bool sequence_running();

// Runs `work` on the user-interface thread once no handler runs any more.
void after_sequence(std::function<void()> work);

// The user's commands: one first-in-first-out queue for the link. Every press that may
// talk to the meter is a command; each runs after every command asked for before it has
// ended, its exchanges and any wait before it included, so nothing overtakes an older
// press and nothing waits on a timer of its own.
struct QueuedCommand {
    QString what;             // the button's text, named when the command is not done
    QPointer<QObject> owner;  // what it belongs to (a page's button); gone by its turn: not done
    bool has_owner = false;
    QString meter;   // the meter it was pressed for (change_log::current_meter()); empty: any
    QString origin;  // the page or tool it was pressed on
    std::function<int()> wait_ms;  // asked at its turn: how long it waits first, in the queue
    std::function<void()> work;  // runs as a handler's sequence (refusals and "Отмена" end it)
};
// Runs `work` as the command `what`: at once when nothing runs or waits before it (or from
// inside the command that runs now, when it asks no wait), else after every command before
// it. `owner` (may be null) must be alive at its turn; `any_meter` for a command that
// itself chooses the meter (a connect, a switch, a close).
void run_command(const QString& what, QObject* owner, std::function<void()> work,
                 std::function<int()> wait_ms = nullptr, bool any_meter = false);
// True while a command runs, waits before it runs, or waits its turn.
bool commands_pending();
// Drops every command not yet begun (the one waiting before it runs included): each is
// told as not done with `reason`.
void withdraw_commands(const QString& reason);
// `watcher` is told of every command dropped, with the reason ("выбран другой прибор"):
// the window shows it. The change log keeps a row for each all the same.
void watch_commands_dropped(
    std::function<void(const QString& what, const QString& reason)> watcher);

// A handler's run, from its press to its end (run_guarded makes one). The outermost
// scope's end hides the busy indicator and lets held-back work run.
class SequenceScope {
public:
    SequenceScope();
    ~SequenceScope();
    SequenceScope(const SequenceScope&) = delete;
    SequenceScope& operator=(const SequenceScope&) = delete;
};
