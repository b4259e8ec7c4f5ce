/*
 * Keeps one process-wide ring of recorded link exchanges and turns its entries into display and
 * CSV text. Each record call numbers its entry under the ring's mutex and drops the oldest once
 * more than kept_entries are held. The Exchange overload first times the try, picks the function
 * code and maps the link library's failure kind to an Outcome. Readers poll with entries_after and
 * the last number they saw, which relies on the numbers held in the ring being consecutive. clear
 * empties the ring but keeps the counter, so numbering carries on.
 */
#include "traffic.h"

#include <QDateTime>
#include <QStringList>
#include <deque>
#include <mutex>

#include "link/linklib.h"
#include "state/config.h"

namespace traffic {

namespace {

// Each thread stays tagged as window until it calls set_thread_kind; the Exchange overload of
// record stamps this tag on every entry made on that thread.
thread_local ThreadKind tag = ThreadKind::window;

struct Ring {
    std::mutex lock;
    std::deque<Entry> entries;
    // Number given to the newest entry ever recorded; clear leaves it alone, so later entries
    // count on from it and a poller never sees a number reused.
    uint64_t last = 0;
};

Ring& ring() {
    static Ring r;
    return r;
}

}  // namespace

void set_thread_kind(ThreadKind kind) { tag = kind; }

ThreadKind thread_kind() { return tag; }

void record(Entry entry) {
    Ring& r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    entry.number = ++r.last;
    r.entries.push_back(std::move(entry));
    // At most one is popped, which is enough because each call adds exactly one entry.
    if (r.entries.size() > kept_entries) r.entries.pop_front();
}

Outcome outcome_of_failure(int failure, int* exception_code) {
    if (exception_code) *exception_code = 0;
    // Codes from 100 up are exception answers carrying the code above 100: 102 gives
    // Outcome::exception with exception_code 2.
    if (failure >= 100) {
        if (exception_code) *exception_code = failure - 100;
        return Outcome::exception;
    }
    switch (failure) {
        case 0:
            return Outcome::ok;
        case 1:
            return Outcome::timeout;
        case 2:
            return Outcome::bad_crc;
        case 4:
            return Outcome::not_sent;
        // Any other code, 3 among them, counts as a wrong answer.
        default:
            return Outcome::wrong;
    }
}

void record(const Exchange& what, int result, std::chrono::steady_clock::time_point started) {
    auto now = std::chrono::steady_clock::now();
    Entry e;
    e.round_trip_ms = std::chrono::duration<double, std::milli>(now - started).count();
    // The round trip is taken back off the wall clock, so the entry shows when the try started,
    // not when it ended.
    e.time_ms = QDateTime::currentMSecsSinceEpoch() - qint64(e.round_trip_ms);
    e.thread = tag;
    // A reference whose hundred-thousands digit is 3, such as 300001, is read with function 4;
    // other reads use 3, and writes use 6 for one register and 16 for more. A function named in
    // the Exchange overrides all of these.
    bool input = what.reference / 100000 == 3;
    e.function = what.function ? what.function
                 : what.write  ? (what.count == 1 ? 6 : 16)
                               : (input ? 4 : 3);
    e.reference = what.reference;
    e.count = what.count;
    e.via = what.via;
    // Without a last_failure from the link library, a failed try is given code 3, which
    // outcome_of_failure maps to wrong.
    int failure = result == 0 ? 0 : 3;
    if (config::c_program && config::c_program->last_failure)
        failure = result == 0 ? 0 : config::c_program->last_failure();
    e.outcome = outcome_of_failure(failure, &e.exception_code);
    // A failed call whose last_failure reports 0 would otherwise show as ok, so a nonzero result
    // always ends at least as wrong.
    if (result != 0 && e.outcome == Outcome::ok) e.outcome = Outcome::wrong;
    // A read buffer is copied only after a successful read, since a failed read leaves it without
    // the meter's answer.
    if (what.words && (what.write || e.outcome == Outcome::ok))
        e.values.assign(what.words, what.words + what.count);
    record(std::move(e));
}

std::vector<Entry> entries_after(uint64_t after) {
    Ring& r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    std::vector<Entry> out;
    auto it = r.entries.begin();
    // Numbers are consecutive, so the position after `after` is found by subtraction. With the
    // front at 5 and after 7, three entries are skipped and the copy starts at 8. An `after` older
    // than the front returns everything, and one at or past the newest returns nothing.
    if (!r.entries.empty() && after >= r.entries.front().number)
        it += std::min<size_t>(after - r.entries.front().number + 1, r.entries.size());
    out.assign(it, r.entries.end());
    return out;
}

uint64_t last_number() {
    Ring& r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.last;
}

void clear() {
    Ring& r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    r.entries.clear();
}

QString thread_text(ThreadKind kind) {
    switch (kind) {
        case ThreadKind::window:
            return QStringLiteral("окно");
        case ThreadKind::measurement:
            return QStringLiteral("измерения");
        case ThreadKind::doser:
            return QStringLiteral("дозатор");
        case ThreadKind::scan:
            return QStringLiteral("поиск");
    }
    return {};
}

QString outcome_text(const Entry& e) {
    switch (e.outcome) {
        case Outcome::ok:
            return QStringLiteral("ok");
        case Outcome::timeout:
            return QStringLiteral("таймаут");
        case Outcome::bad_crc:
            return QStringLiteral("ошибка CRC");
        case Outcome::exception:
            return QStringLiteral("исключение %1").arg(e.exception_code);
        case Outcome::wrong:
            return QStringLiteral("неверный ответ");
        case Outcome::not_sent:
            return QStringLiteral("не отправлен");
    }
    return {};
}

QString function_text(int function) {
    switch (function) {
        case 3:
            return QStringLiteral("03 чтение");
        case 4:
            return QStringLiteral("04 чтение вх.");
        case 6:
            return QStringLiteral("06 запись");
        case 16:
            return QStringLiteral("16 запись");
        case 17:
            return QStringLiteral("17 идентификация");
        case 8:
            return QStringLiteral("08 сброс связи");
    }
    // Unlisted codes show as two-digit numbers, for example 5 as "05".
    return QStringLiteral("%1").arg(function, 2, 10, QChar('0'));
}

QString function_text(const Entry& e) {
    QString text = function_text(e.function);
    if (e.via == Via::block) text += QStringLiteral(" (блок)");
    if (e.via == Via::fallback) text += QStringLiteral(" (вместо блока)");
    return text;
}

QString values_text(const Entry& e) {
    QStringList words;
    for (uint16_t v : e.values) words << QString::number(v);
    return words.join(' ');
}

QString time_text(qint64 time_ms) {
    return QDateTime::fromMSecsSinceEpoch(time_ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString csv_header() {
    return QStringLiteral(
        "number;time;thread;function;reference;count;values;outcome;round_trip_ms;via");
}

// Values are space-separated and the time is ISO with milliseconds, so no field adds a ';' of its
// own; a single read leaves the last column empty.
QString csv_line(const Entry& e) {
    return QStringList{QString::number(e.number),
                       QDateTime::fromMSecsSinceEpoch(e.time_ms).toString(Qt::ISODateWithMs),
                       thread_text(e.thread),
                       QString::number(e.function),
                       QString::number(e.reference),
                       QString::number(e.count),
                       values_text(e),
                       outcome_text(e),
                       QString::number(e.round_trip_ms, 'f', 3),
                       e.via == Via::block      ? QStringLiteral("block")
                       : e.via == Via::fallback ? QStringLiteral("fallback")
                                                : QString()}
        .join(';');
}

}  // namespace traffic
