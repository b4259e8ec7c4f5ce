// The session's change log: every register write the monitor makes, one entry a
// write, with what the meter was last known to hold there, what was written and
// whether the meter confirmed it. It lives for the program's run.
//
// The register layer tells it of every access (Access, in with_tries); the log keeps
// the last words known per meter and register. A read of a written register made by
// the same handler after the write (a restore's or an initialization's read-back, the
// doser's selected dose) is taken as the write's read-back: no read is ever added.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace change_log {

enum class Outcome {
    written,            // the meter confirmed the write; nothing read it back
    read_back_equal,    // read back by the same handler: the meter holds what was written
    read_back_differs,  // read back by the same handler: the meter holds something else
    failed,             // not written: never sent, or refused by the meter (see reason)
    interrupted,        // sent without a confirmation: the meter may hold it (see reason)
    not_done,           // a command pressed and never begun: nothing was sent (see reason)
};

struct Entry {
    qint64 time_ms = 0;  // wall clock, ms since the epoch
    QString origin;      // the page open when it was written, or the tool that wrote it
    QString meter;       // the meter: port and address
    int reference = 0;
    std::vector<uint16_t> before;  // empty: not known (never read in this session)
    std::vector<uint16_t> written;
    Outcome outcome = Outcome::failed;
    std::vector<uint16_t> read_back;  // the words read back, for the two read-back outcomes
    int exception_code = 0;           // a failed write the meter refused: its Modbus exception
    QString what;    // for a command not done: its button's text (no register is known)
    QString reason;  // why it was not done, not written or not confirmed
};

// One register access as the register layer makes it: made after begin_access, told
// its end with done(); an access left without done() (an exception through its wait)
// counts as a write that was not confirmed.
class Access {
public:
    Access(bool write, int reference, int count, const uint16_t* words)
        : write_(write), reference_(reference), count_(count), words_(words) {}
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    // Returns `ok`. A write that was not confirmed: `sent` when its request went out
    // (the meter may hold it: "не подтверждено"), else it was not written; `reason` why.
    bool done(bool ok, bool sent = false, const QString& reason = {});

private:
    bool write_;
    int reference_;
    int count_;
    const uint16_t* words_;
    bool done_ = false;
};

// The meter the link now talks to (the connection tab sets it before its probe).
void set_meter(const QString& port, int address);
// The link moved to another meter on the same line (the port stays).
void set_address(int address);
// The serial number of the meter the link talks to, as read at its connect or switch:
// entries name the meter by it, and the words known are kept apart by it.
void set_serial(std::optional<long long> serial);
// The meter the link now talks to, as entries name it.
QString current_meter();
// Where writes come from from now on (the window sets the selected tab's name).
void set_origin(const QString& origin);
QString current_origin();
// A command the user pressed was dropped before it began (nothing of it was sent).
void note_not_done(const QString& origin, const QString& what, const QString& meter,
                   const QString& reason);
// Writes made while it lives come from `origin` (a tool's restore).
class OriginScope {
public:
    explicit OriginScope(const QString& origin);
    ~OriginScope();

private:
    QString outer_;
};

std::vector<Entry> entries();
// Forgets the entries and the known words.
void clear();

// The words last known for `count` registers from `reference` of the current meter
// (read, or written and confirmed); empty when any of them is not known.
std::vector<uint16_t> known_words(int reference, int count);

// Emits changed() (from the thread of the access) whenever an entry is added or
// completed; connect with a queued or auto connection.
class Notifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};
Notifier& notifier();

}  // namespace change_log
