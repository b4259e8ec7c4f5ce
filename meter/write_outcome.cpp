/*
 * Turns one write access into a WriteOutcome by comparing the thread's failed-access and link-loss
 * counters before and after it. failure_text gives the reason for a failed write, and
 * outcome_words wraps it in one of three report phrases.
 */
#include "write_outcome.h"

#include "link/registers.h"
#include "link/ui_text.h"

namespace {

// The kind of failure the register layer reports for the write's last try.
WriteOutcome outcome_of(int failure) {
    // Codes from 100 up carry a Modbus exception, so 104 gives exception code 4. Any code not
    // listed below gives unconfirmed.
    if (failure >= 100) return {WriteResult::exception, failure - 100};
    switch (failure) {
        case 1:
            return {WriteResult::no_answer};
        case 2:
            return {WriteResult::garbled};
        case 3:
            return {WriteResult::wrong_answer};
        case 4:
            return {WriteResult::not_sent};
    }
    return {WriteResult::unconfirmed};
}

}  // namespace

WriteOutcome checked_write(const std::function<void()>& write) {
    // Both counters are taken before the call, so only failures of this one write are counted.
    const int failed_before = failed_accesses_here();
    const int losses_before = link_losses();
    try {
        write();
    } catch (const ValueRefused&) {
        // A refusal is thrown before anything goes out, so `sent` stays false.
        return {WriteResult::refused};
    }
    if (failed_accesses_here() == failed_before) return {WriteResult::written};
    // the window may have closed the lost link already: the counter still tells
    WriteOutcome outcome = link_was_lost() || link_losses() != losses_before
                               ? WriteOutcome{WriteResult::link_lost}
                               : outcome_of(last_access_failure());
    // `sent` is recorded for every failure except a refusal, so unconfirmed() can tell a lost
    // answer from a request that never left.
    outcome.sent = last_access_sent();
    return outcome;
}

QString outcome_words(const WriteOutcome& outcome) {
    if (outcome.written()) return ui_text("записано");
    return (outcome.unconfirmed() ? ui_text("не подтверждено: %1") : ui_text("не записано: %1"))
        .arg(failure_text(outcome));
}

QString failure_text(const WriteOutcome& outcome) {
    switch (outcome.result) {
        case WriteResult::written:
            return {};
        case WriteResult::refused:
            return ui_text("значение не подходит");
        case WriteResult::exception:
            return ui_text("прибор отказал, исключение %1").arg(outcome.exception_code);
        case WriteResult::no_answer:
            return ui_text("нет ответа");
        case WriteResult::garbled:
            return ui_text("ответ искажён");
        case WriteResult::wrong_answer:
            return ui_text("неверный ответ");
        case WriteResult::link_lost:
            return ui_text("связь потеряна");
        case WriteResult::not_sent:
            return ui_text("нет связи");
        case WriteResult::unconfirmed:
            return ui_text("прибор не подтвердил запись");
    }
    return {};
}
