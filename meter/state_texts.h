// The texts of the meter's states, and what a field or a report says of a state or
// value the meter did not give.
#pragma once

#include <QString>
#include <QStringList>

// What a state field shows once the link is lost: its last word is no longer known.
inline const QString no_link_text = QStringLiteral("нет связи");
// What a state field shows once a whole cycle went unanswered, and what a report says
// of a setting whose read failed.
inline const QString no_answer_text = QStringLiteral("нет ответа");

// Texts of the meter's dosing state (register 300050): 0 stopped, 1 started, 2 dosing.
const QStringList& dosing_state_texts();
