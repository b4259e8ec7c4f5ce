// What became of one write, as the meter answered it. A sequence that reports its
// result (a restore, the initialization) must not count a write the meter refused or
// never answered as made. The write access functions return nothing: the calling
// thread's count of failed accesses tells whether a write failed, the lost-link flag
// and the kind of its last try's failure tell why.
#pragma once

#include <QString>
#include <functional>

enum class WriteResult {
    written,       // the meter answered the write as asked
    refused,       // the value does not fit the setting: nothing was sent
    exception,     // the meter answered with a Modbus exception (code in exception_code)
    no_answer,     // no answer in time
    garbled,       // an answer with a bad CRC, or garbled
    wrong_answer,  // an answer that does not fit the request
    link_lost,     // the port vanished or its line was hung up
    not_sent,      // nothing went out: no open link
    unconfirmed,   // failed, and the link library cannot tell how
};

struct WriteOutcome {
    WriteResult result = WriteResult::written;
    int exception_code = 0;
    bool sent = false;  // the request went out on the line

    bool written() const { return result == WriteResult::written; }
    // Sent, and no confirmation came: the meter may have carried it out. An exception is
    // the meter's answer, a refusal, never this.
    bool unconfirmed() const {
        return sent && !written() && result != WriteResult::exception &&
               result != WriteResult::refused;
    }
    // Nothing more can reach the meter: a run of writes ends here.
    bool ends_run() const {
        return result == WriteResult::link_lost || result == WriteResult::not_sent;
    }
};

// Runs `write`, one write access function, and tells what the meter answered. A refused value is an
// outcome here, not an end of the handler; "Отмена" (SequenceCancelled) still ends it.
WriteOutcome checked_write(const std::function<void()>& write);

// Why a write was not made, as the user reads it: "прибор отказал, исключение 4",
// "нет ответа", "связь потеряна"... Empty for a write that was made.
QString failure_text(const WriteOutcome& outcome);
// The outcome in the three words every report uses: "записано", "не записано: …" (not
// sent, or refused by the meter), "не подтверждено: …" (sent, no confirmation).
QString outcome_words(const WriteOutcome& outcome);
