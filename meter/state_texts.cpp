/*
 * Gives the dosing state texts, built once on first call and indexed by the state word.
 */
#include "state_texts.h"

const QStringList& dosing_state_texts() {
    static const QStringList texts = {QStringLiteral("Стоп дозирования"),
                                      QStringLiteral("Старт дозирования"),
                                      QStringLiteral("Идет дозирование")};
    return texts;
}
