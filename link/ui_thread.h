// Handing work from a worker thread to the user-interface thread, in order. Qt Core
// only: a worker of any floor (a polling tab, the meter search) hands its results so.
#pragma once

#include <QObject>
#include <functional>

// Runs `work` on the user-interface thread, after the work handed over before it,
// unless `receiver` (an object of that thread) is gone by then.
void on_ui_thread(QObject* receiver, std::function<void()> work);
