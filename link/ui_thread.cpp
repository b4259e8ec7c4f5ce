#include "ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <deque>
#include <mutex>

namespace {

// Work handed to the user-interface thread. Qt's event queue carries only a wake-up;
// the work itself passes through a std::mutex, so a thread checker sees the order
// between a worker's writes and the work (the lock inside Qt is invisible to it).
class HandedWork : public QObject {
    Q_OBJECT
public:
    static HandedWork& instance() {
        // lives as long as the process; made on whichever thread hands work first
        static HandedWork* runner = [] {
            auto* made = new HandedWork;
            made->moveToThread(QCoreApplication::instance()->thread());
            return made;
        }();
        return *runner;
    }

    void hand(QObject* receiver, std::function<void()> work) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            queue_.push_back({receiver, std::move(work)});
        }
        QMetaObject::invokeMethod(this, "run_next", Qt::QueuedConnection);
    }

    Q_INVOKABLE void run_next() {
        Item next;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (queue_.empty()) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        if (next.receiver) next.work();  // a receiver gone by now gets nothing
    }

private:
    struct Item {
        QPointer<QObject> receiver;
        std::function<void()> work;
    };
    std::mutex lock_;
    std::deque<Item> queue_;
};

}  // namespace

void on_ui_thread(QObject* receiver, std::function<void()> work) {
    HandedWork::instance().hand(receiver, std::move(work));
}

#include "ui_thread.moc"
