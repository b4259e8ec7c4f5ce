/*
 * Turns change-log entries into the texts the user reads and into a CSV file. A fixed table of
 * command registers gives the page, the label and per-value texts for registers that are no
 * settings, while settings are decoded through find_setting and shown_value. change_texts takes a
 * label from a setting first, then from a command, and otherwise falls back to the origin and the
 * bare register number; register_value_text decodes the before and written words by the same
 * rules. change_log_csv runs every entry through change_texts and quotes the fields that need it.
 */
#include "change_log_texts.h"

#include <QDateTime>

#include "link/values.h"
#include "meter/calibration.h"
#include "meter/settings_table.h"

namespace {

// One command register as the change log names it: value_labels replace label when a single
// written word indexes them, and value_texts name a single word's value in register_value_text.
struct Command {
    int reference;
    QString page;
    QString label;
    QStringList value_labels;  // by value, for a command whose buttons differ by value
    QStringList value_texts;   // by value, the list entry the page writes it from
    bool single = false;       // a single-precision value (two registers)
};

// find_command scans this table in order, so a register listed twice is found only at its first
// entry.
const std::vector<Command>& commands() {
    using namespace calibration;
    // The calibration lists are copied in from their own function statics, which are built on
    // first use, so the order of construction is safe.
    static const std::vector<Command> table = {
        {400144, QStringLiteral("Доп. настройки"), QStringLiteral("Старт калибровки"), {}, {}},
        {400188,
         QStringLiteral("Дозатор"),
         QStringLiteral("Дозирование"),
         {QStringLiteral("Стоп дозирования"), QStringLiteral("Старт дозирования")},
         {}},
        {400187,
         QStringLiteral("Дозатор"),
         QStringLiteral("Калибровка"),
         {},
         {QStringLiteral("Стоп"), QStringLiteral("Старт")}},
        {449459, QStringLiteral("Дозатор"), QStringLiteral("Фактический объем,м3"), {}, {}, true},
        {400174,
         QStringLiteral("Калибровка"),
         QStringLiteral("Автомат калибровки"),
         {},
         auto_callibration_list()},
        {400160, QStringLiteral("Калибровка"), QStringLiteral("Сохранить эталонную опору"), {}, {}},
        {400090,
         QStringLiteral("Калибровка"),
         QStringLiteral("Инициализация ВВ"),
         {},
         init_vv_list()},
        {400064,
         QStringLiteral("Калибровка"),
         QStringLiteral("Калибр. ток."),
         {},
         {QStringLiteral("0 мА"), QStringLiteral("4 мА"), QStringLiteral("5 мА"),
          QStringLiteral("20 мА")}},
        {400062,
         QStringLiteral("Калибровка"),
         QStringLiteral("Калибровка ток. вых."),
         {},
         callibration_current_exit_list()},
        {400159, QStringLiteral("Калибровка"), QStringLiteral("Обнулить объемы"), {}, {}},
        {400163, QStringLiteral("Инициализация"), QStringLiteral("Провести инициализацию"), {}, {}},
    };
    return table;
}

// nullptr when the register is not in the table; callers then fall back to other labels or to raw
// words.
const Command* find_command(int reference) {
    for (const Command& c : commands())
        if (c.reference == reference) return &c;
    return nullptr;
}

// Each word in decimal, separated by single spaces; this is the text for words no rule can decode.
QString raw_words(const std::vector<uint16_t>& words) {
    QStringList parts;
    for (uint16_t w : words) parts << QString::number(w);
    return parts.join(' ');
}

// Failed and interrupted outcomes use a stock reason when the entry has none, while not_done
// prints its reason as it stands, even when empty. A differing read-back is decoded by the same
// register rules as the before and written values.
QString outcome_text(const change_log::Entry& e) {
    switch (e.outcome) {
        case change_log::Outcome::written:
            return QStringLiteral("записано");
        case change_log::Outcome::read_back_equal:
            return QStringLiteral("записано, прочитано обратно: совпадает");
        case change_log::Outcome::read_back_differs:
            return QStringLiteral("записано, прочитано обратно другое: %1")
                .arg(register_value_text(e.reference, e.read_back));
        case change_log::Outcome::failed:
            return QStringLiteral("не записано: %1")
                .arg(e.reason.isEmpty() ? QStringLiteral("прибор не подтвердил") : e.reason);
        case change_log::Outcome::interrupted:
            return QStringLiteral("не подтверждено: %1")
                .arg(e.reason.isEmpty() ? QStringLiteral("ожидание ответа прервано") : e.reason);
        case change_log::Outcome::not_done:
            return QStringLiteral("не выполнено: %1").arg(e.reason);
    }
    // Reached only for an Outcome value outside the listed cases.
    return {};
}

// A CSV field: quoted when it holds the separator, a quote or a line end.
QString csv_field(QString text) {
    if (!text.contains(';') && !text.contains('"') && !text.contains('\n')) return text;
    // Embedded quotes are doubled inside the enclosing quotes: a"b becomes "a""b".
    return '"' + text.replace('"', QStringLiteral("\"\"")) + '"';
}

}  // namespace

// A value label is used only when exactly one word was written and it indexes value_labels:
// writing 1 to 400188 gives its second value label, while writing 2, or two words, gives the plain
// label.
CommandLabel command_label(int reference, const std::vector<uint16_t>& written) {
    const Command* c = find_command(reference);
    if (!c) return {};
    if (written.size() == 1 && written[0] < c->value_labels.size())
        return {c->page, c->value_labels[written[0]]};
    return {c->page, c->label};
}

QString register_value_text(int reference, const std::vector<uint16_t>& words) {
    // An empty vector means the value was never read.
    if (words.empty()) return not_read_text;
    // Settings take precedence over commands; a setting is decoded only when the word count
    // matches its kind's register count, otherwise its raw words show.
    if (const Setting* s = find_setting(reference)) {
        if (words.size() == static_cast<std::size_t>(register_count(s->kind)))
            return shown_value(*s, words);
        return raw_words(words);
    }
    if (const Command* c = find_command(reference)) {
        // A single-precision command value is decoded only from exactly two words; any other count
        // falls through to raw words.
        if (c->single && words.size() == 2) return format_words(words[0], words[1], format_float5);
        // A single word within value_texts shows as value and entry: 1 written to 400174 becomes 1
        // followed by the second auto-calibration entry in parentheses.
        if (words.size() == 1 && words[0] < c->value_texts.size())
            return QStringLiteral("%1 (%2)").arg(words[0]).arg(c->value_texts[words[0]]);
    }
    return raw_words(words);
}

ChangeTexts change_texts(const change_log::Entry& e) {
    ChangeTexts t;
    // Milliseconds since the epoch shown in local time, to the second.
    t.time =
        QDateTime::fromMSecsSinceEpoch(e.time_ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    t.origin = e.origin;
    if (e.outcome == change_log::Outcome::not_done) {
        // a command dropped before it began: no register of it is known, only its button
        t.page = e.origin;
        // Line ends in a button's text become spaces, so the label stays on one row of the table
        // and of the CSV.
        t.label = e.what.isEmpty() ? QStringLiteral("Команда") : QString(e.what).replace('\n', ' ');
        t.before = t.written = QStringLiteral("—");
        t.outcome = outcome_text(e);
        t.meter = e.meter;
        return t;
    }
    // Label precedence: a setting, then a command whose page is non-empty, then the origin with
    // the bare register number.
    if (const Setting* s = find_setting(e.reference)) {
        t.page = s->page;
        t.label = s->label;
    } else if (CommandLabel c = command_label(e.reference, e.written); !c.page.isEmpty()) {
        t.page = c.page;
        t.label = c.label;
    } else {
        t.page = e.origin;
        t.label = QStringLiteral("Регистр %1").arg(e.reference);
    }
    t.before = register_value_text(e.reference, e.before);
    t.written = register_value_text(e.reference, e.written);
    t.outcome = outcome_text(e);
    t.meter = e.meter;
    return t;
}

QString change_log_csv(const std::vector<change_log::Entry>& entries) {
    QString out =
        QStringLiteral("Время;Откуда;Страница;Настройка;Регистр;Было;Записано;Итог;Прибор\n");
    for (const change_log::Entry& e : entries) {
        const ChangeTexts t = change_texts(e);
        // The time and the register number hold no separator and go unquoted; every other field
        // passes through csv_field.
        out += QStringList{t.time,
                           csv_field(t.origin),
                           csv_field(t.page),
                           csv_field(t.label),
                           QString::number(e.reference),
                           csv_field(t.before),
                           csv_field(t.written),
                           csv_field(t.outcome),
                           csv_field(t.meter)}
                   .join(';') +
               '\n';
    }
    return out;
}
