// Exchanges asked for on the user-interface thread run on a link thread of their own
// while that thread waits in a local event loop: the window keeps repainting and
// answering screen readers, user input to it is held back, and a handler's sequence
// can be cancelled. Worker threads make their exchanges directly.
#pragma once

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

// "Отмена": the running handler's sequence ends at its wait, and nothing more is sent.
void cancel_sequence();

// Runs one link request (`job`, one try of an exchange or a link-library call) and
// returns its result. On the user-interface thread the job runs on the link thread
// and this waits without freezing the window; inside a handler (see SequenceScope) a
// press of "Отмена" throws SequenceCancelled, leaving the job to end on its own, so
// the job must own everything it touches. Elsewhere the job runs right here.
int run_link_request(std::function<int()> job);

// Marks the start of one register access of the running sequence ("Чтение"/"Запись"
// and its number). Throws SequenceCancelled when the sequence has been cancelled.
void begin_access(bool write);

// True while an exchange of a sequence is being waited for on the user-interface thread.
bool sequence_waiting();
// True while a handler runs under a SequenceScope.
bool sequence_running();

// Runs `work` on the user-interface thread once no handler runs any more.
void after_sequence(std::function<void()> work);

// A handler's run, from its press to its end (run_guarded makes one). The outermost
// scope's end hides the busy indicator and lets held-back work run.
class SequenceScope {
public:
    SequenceScope();
    ~SequenceScope();
    SequenceScope(const SequenceScope&) = delete;
    SequenceScope& operator=(const SequenceScope&) = delete;
};
