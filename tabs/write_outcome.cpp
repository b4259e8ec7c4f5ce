/*
 * Turns one register write into a WriteOutcome. checked_write runs the write; when it failed, it
 * reads the traffic record for the last try of a write to that register to tell why. failure_text
 * turns the outcome into the short Russian phrase shown to the user, which is empty for a success.
 */
#include "write_outcome.h"

#include "link/registers.h"
#include "link/traffic.h"

namespace {

// Function codes 6 and 16 are the Modbus single- and multiple-register writes, so reads of the
// same reference are passed over.
bool is_write(const traffic::Entry& entry) { return entry.function == 6 || entry.function == 16; }

WriteOutcome outcome_of(const traffic::Entry& last_try) {
    switch (last_try.outcome) {
        case traffic::Outcome::ok:  // another write to the register went well meanwhile
            return {WriteResult::unconfirmed};
        case traffic::Outcome::wrong:
            return {WriteResult::wrong_answer};
        case traffic::Outcome::timeout:
            return {WriteResult::no_answer};
        case traffic::Outcome::bad_crc:
            return {WriteResult::garbled};
        case traffic::Outcome::exception:
            return {WriteResult::exception, last_try.exception_code};
        case traffic::Outcome::not_sent:
            return {WriteResult::not_sent};
    }
    return {WriteResult::unconfirmed};
}

}  // namespace

// The failure count and the traffic number are taken before the write, so only failures and tries
// that came after them are weighed.
WriteOutcome checked_write(int reference, const std::function<void()>& write) {
    const int failed_before = failed_accesses_here();
    const uint64_t mark = traffic::last_number();
    try {
        write();
    } catch (const ValueRefused&) {
        return {WriteResult::refused};
    }
    // An unchanged failure count means the write went through, whatever the record holds.
    if (failed_accesses_here() == failed_before) return {WriteResult::written};
    if (link_was_lost()) return {WriteResult::link_lost};
    // the write's last try, as the recorder saw it; a worker's exchanges may lie between
    const std::vector<traffic::Entry> tries = traffic::entries_after(mark);
    // Searching newest first picks the last retry: tries of timeout, then bad_crc, for this
    // reference give garbled.
    for (auto it = tries.rbegin(); it != tries.rend(); ++it)
        if (it->reference == reference && is_write(*it)) return outcome_of(*it);
    return {WriteResult::unconfirmed};  // no try on record: cleared meanwhile, or no library
}

// An empty text comes only from written, so callers can take empty as nothing to report.
QString failure_text(const WriteOutcome& outcome) {
    switch (outcome.result) {
        case WriteResult::written:
            return {};
        case WriteResult::refused:
            return QStringLiteral("значение не подходит");
        case WriteResult::exception:
            return QStringLiteral("прибор ответил исключением %1").arg(outcome.exception_code);
        case WriteResult::no_answer:
            return QStringLiteral("нет ответа");
        case WriteResult::garbled:
            return QStringLiteral("ответ искажён");
        case WriteResult::wrong_answer:
            return QStringLiteral("неверный ответ");
        case WriteResult::link_lost:
            return QStringLiteral("связь потеряна");
        case WriteResult::not_sent:
            return QStringLiteral("нет связи");
        case WriteResult::unconfirmed:
            return QStringLiteral("прибор не подтвердил запись");
    }
    return {};
}
