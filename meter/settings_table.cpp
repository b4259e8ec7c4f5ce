/*
 * Builds the meter's settings list once, on the first call to settings_table, using small helpers
 * that give each entry its reference, kind, read format, page and label, and for some a unit
 * conversion for showing. find_setting searches that list for a setting's first register.
 * shown_value turns a setting's register words into the page's text: first the value as held, by
 * its kind and format, then converted from that text when units are set. The command registers,
 * the two link-cutting references and the two per-meter references are kept in separate lists and
 * tests.
 */
#include "settings_table.h"

#include <algorithm>

#include "link/values.h"

namespace {

using K = SettingKind;

const QString main_page = QStringLiteral("Основные параметры");
const QString add_page = QStringLiteral("Доп. настройки");
const QString indicator_page = QStringLiteral("Индикатор");
const QString doser_page = QStringLiteral("Дозатор");
const QString calibration_page = QStringLiteral("Калибровка");
const QString ini_page = QStringLiteral("Инициализация");

// Whole numbers are read in format_int4 whatever their kind; the kind alone decides whether they
// take one register or two.
Setting whole(int reference, K kind, const QString& page, const QString& label) {
    return {reference, kind, format_int4, page, label};
}
// Every real setting is float32, so it takes two registers starting at `reference`.
Setting real(int reference, ValueFormat format, const QString& page, const QString& label) {
    return {reference, K::float32, format, page, label};
}
// The setting as the page shows it: value × times / per, with `decimals` decimals.
Setting shown_as(Setting s, int times, int per, int decimals) {
    s.units = {times, per, decimals};
    return s;
}

// One universal output; the two outputs differ only in their registers.
void add_output(std::vector<Setting>& t, const QString& name, int level, int link, int period,
                int kp, int kpm, int max_flow, int max_freq, int emergency_freq) {
    // The output's name becomes the prefix of each label, as in "УВ1: Период импульсов, мс", so
    // the two outputs' entries differ only in prefix and registers.
    const QString p = name + ": ";
    t.push_back(whole(level, K::byte, main_page, p + "Тип выхода / Активный уровень"));
    t.push_back(whole(link, K::byte, main_page, p + "Логический / Связь"));
    t.push_back(whole(period, K::word, main_page, p + "Период импульсов, мс"));
    t.push_back(real(kp, format_float4, main_page, p + "Коэфф. KP, имп/л"));
    t.push_back(real(kpm, format_float4, main_page, p + "Коэфф. КРm, имп/кг"));
    t.push_back(real(max_flow, format_float4, main_page, p + "Макс. расход л/мин"));
    t.push_back(whole(max_freq, K::word, main_page, p + "Максимальная частота"));
    t.push_back(whole(emergency_freq, K::word, main_page, p + "Аварийная частота"));
}

// The order of appending here is the order of settings_table, and so of anything that walks it. A
// duplicated reference would be found only at its first entry.
std::vector<Setting> build_table() {
    std::vector<Setting> t;
    // main parameters: identity and flow measurement
    t.push_back(whole(432779, K::int32, main_page, "Номер объекта"));
    t.push_back(whole(400137, K::byte, main_page, "Константа основного фильтра расхода"));
    t.push_back(whole(400138, K::byte, main_page, "Количество быстрых фильтров"));
    t.push_back(whole(400194, K::byte, main_page, "Время усреднения для расчета Qср. польз."));
    t.push_back(shown_as(whole(400135, K::byte, main_page, "По убыванию"), 1, 10, 1));
    t.push_back(shown_as(whole(400136, K::byte, main_page, "По нарастанию"), 1, 10, 1));
    t.push_back(real(449437, format_float1, main_page, "Мин. польз. расход"));
    t.push_back(real(449439, format_float1, main_page, "Макс. польз. расход"));
    // held in l/min, shown in m3/h
    t.push_back(
        shown_as(real(449433, format_float3, main_page, "Мин. польз. расход, м3/ч"), 60, 1000, 3));
    // With times 60, per 1000 and 3 decimals, a held 12.5 read as text shows as 12.5 × 60 / 1000 =
    // 0.750.
    t.push_back(
        shown_as(real(449435, format_float3, main_page, "Макс. польз. расход, м3/ч"), 60, 1000, 3));
    // The registers are given in add_output's order: level, link, period, KP, KPm, maximum flow,
    // maximum frequency, emergency frequency.
    add_output(t, "УВ1", 400154, 400155, 416417, 449389, 449469, 449387, 416416, 416422);
    add_output(t, "УВ2", 400156, 400157, 416419, 449395, 449471, 449393, 416418, 416423);
    t.push_back(whole(400168, K::byte, main_page, "Тест УВ: Тестовый режим"));
    // The test frequencies are held in tenths, so a word of 505 shows as 50.5.
    t.push_back(shown_as(whole(416420, K::word, main_page, "Тест УВ: F1, Гц"), 1, 10, 1));
    t.push_back(shown_as(whole(416421, K::word, main_page, "Тест УВ: F2, Гц"), 1, 10, 1));
    t.push_back(whole(400058, K::byte, main_page, "Токовый выход: Диапазон работы"));
    t.push_back(whole(400056, K::word, main_page, "Токовый выход: Связь"));
    t.push_back(whole(400060, K::byte, main_page, "Токовый выход: Константа сглаживания"));
    t.push_back(real(449191, format_float1, main_page, "Токовый выход: Верхний предел, л/мин"));
    t.push_back(real(449195, format_float1, main_page, "Токовый выход: Нижний предел, л/мин"));
    t.push_back(real(449489, format_float1, main_page, "Токовый выход: Верхний предел, кг/мин"));
    t.push_back(real(449491, format_float1, main_page, "Токовый выход: Нижний предел, кг/мин"));
    t.push_back(real(449431, format_float1, main_page, "Токовый выход: Теcтовый расход, л/мин"));
    t.push_back(whole(400149, K::byte, main_page, "Вход управл.: Активный уровень"));
    t.push_back(whole(400001, K::byte, main_page, "Связь: Сетевой адрес"));
    t.push_back(whole(400002, K::byte, main_page, "Связь: Задержка RTS, мс"));
    t.push_back(whole(400003, K::byte, main_page, "Связь: Скорость бод"));
    t.push_back(whole(416385, K::word, main_page, "Связь: М/б задержка, мс"));
    t.push_back(whole(400069, K::word, main_page, "Связь: Протокол"));
    t.push_back(whole(400195, K::byte, main_page, "HART: Короткий адрес HART"));
    t.push_back(whole(400196, K::byte, main_page, "HART: Формирование тока"));
    t.push_back(real(449493, format_float3, main_page, "HART: Время установления тока, сек"));
    t.push_back(real(449495, format_float3, main_page, "HART: Фиксированный ток, мА"));
    t.push_back(real(449499, format_float3, main_page, "HART: Qнижн. (для 4 мА), м3/ч"));
    t.push_back(real(449497, format_float3, main_page, "HART: Qверх. (для 20 мА), м3/ч"));
    t.push_back(whole(400197, K::byte, main_page, "HART: Тестовый режим"));
    t.push_back(real(449501, format_float3, main_page, "HART: Тестовый расход, м3/ч"));

    // additional settings
    t.push_back(whole(400147, K::byte, add_page, "Константа фильтра"));
    t.push_back(whole(416414, K::word, add_page, "Пустая труба, % Rэт."));
    t.push_back(whole(416415, K::word, add_page, "Проводимость вне диап., % Rэт."));
    t.push_back(whole(400145, K::word, add_page, "НС \"Пустая труба\""));
    t.push_back(whole(400146, K::word, add_page, "НС \"Проводимость вне диапазона\""));
    t.push_back(whole(400172, K::word, add_page, "Реакция на НС Пустая труба"));
    t.push_back(whole(400185, K::byte, add_page, "Включение промера"));
    t.push_back(whole(400134, K::byte, add_page, "Алгоритм компенсации"));
    t.push_back(whole(400192, K::byte, add_page, "Расчет массы"));
    t.push_back(real(449467, format_float1, add_page, "Плотность вещества, кг/м3"));
    t.push_back(whole(416424, K::word, add_page, "Пароль доступа (0..999)"));
    t.push_back(whole(400158, K::byte, add_page, "Пароль"));

    // the meter's display and keypad
    t.push_back(whole(400139, K::byte, indicator_page, "Единицы измерения расхода"));
    t.push_back(whole(400140, K::byte, indicator_page, "Единицы измерения объема"));
    t.push_back(whole(400141, K::byte, indicator_page, "Единицы измерения сопротивления"));
    t.push_back(whole(400191, K::byte, indicator_page, "Контрастность индикатора"));
    t.push_back(whole(400193, K::byte, indicator_page, "Диапазон контраста"));
    t.push_back(whole(400142, K::byte, indicator_page, "Первая строка"));
    t.push_back(whole(400143, K::byte, indicator_page, "Вторая строка"));
    t.push_back(real(449399, format_float1, indicator_page, "Q = 100 %, л/мин"));
    t.push_back(whole(400189, K::byte, indicator_page, "Блокировка"));

    // doses
    t.push_back(whole(400186, K::byte, doser_page, "Выбранная доза"));
    // Eight volume doses sit at 449443, 449445 … 449457 and are numbered 1 to 8. The mass doses
    // below start at 449473 and are numbered 9 to 16, so the dose number runs on across both
    // loops.
    for (int i = 0; i < 8; ++i)
        t.push_back(real(449443 + 2 * i, format_float5, doser_page,
                         QStringLiteral("Доза №%1, м3").arg(i + 1)));
    for (int i = 0; i < 8; ++i)
        t.push_back(real(449473 + 2 * i, format_float5, doser_page,
                         QStringLiteral("Доза №%1, т").arg(i + 9)));

    // calibration
    t.push_back(whole(432777, K::int32, calibration_page, "Серийный номер"));
    t.push_back(whole(416407, K::word, calibration_page, "Диаметр, мм"));
    // Six range bounds sit in consecutive one-word registers, 416408 to 416413, held in
    // hundredths: 2500 shows as 25.00.
    for (int i = 0; i < 6; ++i)
        t.push_back(shown_as(whole(416408 + i, K::word, calibration_page,
                                   QStringLiteral("Граница диапазона %1, %Qнаиб.").arg(i + 1)),
                             1, 100, 2));
    // The labels are in register order. The twelve floats start at 449363 and step by two, so
    // coefficients[i] names 449363 + 2i, and the last is 449385.
    const char* coefficients[] = {
        "Малый расход: K0+",   "Малый расход: P0+",   "Малый расход: K0-",   "Малый расход: P0-",
        "Средний расход: K1+", "Средний расход: P1+", "Средний расход: K1-", "Средний расход: P1-",
        "Большой расход: K2+", "Большой расход: P2+", "Большой расход: K2-", "Большой расход: P2-"};
    for (int i = 0; i < 12; ++i)
        t.push_back(real(449363 + 2 * i, format_float6, calibration_page, coefficients[i]));
    t.push_back(whole(400167, K::word, calibration_page, "Калибровка по опоре: Константа фильтра"));
    t.push_back(real(449401, format_float2, calibration_page, "Эталонная опора"));
    t.push_back(real(449511, format_float1, calibration_page, "R1, Ом"));
    t.push_back(real(449513, format_float1, calibration_page, "R2, Ом"));
    t.push_back(real(449515, format_float1, calibration_page, "L1, мГн"));
    t.push_back(real(449517, format_float1, calibration_page, "L2, мГн"));
    t.push_back(real(449519, format_float3, calibration_page, "Кус"));
    t.push_back(real(449199, format_float4, calibration_page, "Ток 0 мА"));
    t.push_back(real(449203, format_float4, calibration_page, "Ток 4 мА"));
    t.push_back(real(449207, format_float4, calibration_page, "Ток 5 мАм"));
    t.push_back(real(449211, format_float4, calibration_page, "Ток 20 мА"));
    // held in seconds, shown in hours
    t.push_back(
        shown_as(whole(432775, K::int32, calibration_page, "Время наработки, ч"), 1, 3600, 2));

    // initialization: the model variant (the rest it writes are settings above)
    t.push_back(whole(400009, K::byte, ini_page, "КСИ Ех (без обычного токового выхода)"));
    return t;
}

}  // namespace

// A function-local static, so the table is built on the first call and the same const vector is
// returned after that. Pointers from find_setting therefore stay valid for the program's life.
const std::vector<Setting>& settings_table() {
    static const std::vector<Setting> table = build_table();
    return table;
}

const Setting* find_setting(int reference) {
    // A linear search that returns the first match. It gives nullptr for a reference that is not
    // the first register of any setting, such as 449438, the second word of 449437.
    const auto& t = settings_table();
    auto it = std::find_if(t.begin(), t.end(),
                           [reference](const Setting& s) { return s.reference == reference; });
    return it == t.end() ? nullptr : &*it;
}

const std::vector<int>& command_registers() {
    // Kept outside settings_table, so nothing that walks the settings (reading, comparing,
    // restoring) meets these registers.
    static const std::vector<int> commands = {
        400144,  // start of the conductivity check's calibration
        400188,  // dosing start and stop
        400187,  // doser calibration start and stop
        449459,  // actual volume of a doser calibration run
        400174,  // automatic calibration against the reference on and off
        400160,  // save the standard reference
        400090,  // initialization of the secondary computer
        400064,  // calibration point the current output drives
        400062,  // current-output calibration on and off
        400159,  // zero the accumulated volumes
        400163,  // initialize the meter
    };
    return commands;
}

// Only the network address and the bit rate count here; the other link settings, such as the
// delays, do not.
bool cuts_link(int reference) { return reference == 400001 || reference == 400003; }

// Both are int32 entries of the calibration page.
bool identifies_meter(int reference) { return reference == 432777 || reference == 432775; }

// The two 32-bit kinds take two registers, and byte and word take one each. shown_value checks the
// word count against this.
int register_count(SettingKind kind) {
    return kind == SettingKind::int32 || kind == SettingKind::float32 ? 2 : 1;
}

namespace {

// The value in the setting's own read format, before any unit conversion.
QString held_value(const Setting& setting, const std::vector<uint16_t>& words) {
    switch (setting.kind) {
        case SettingKind::byte:
        case SettingKind::word:
            return QString::number(words[0]);
        case SettingKind::int32:
            return format_words(words[0], words[1], format_int4);
        case SettingKind::float32:
            return format_words(words[0], words[1], setting.format);
    }
    return read_error;
}

}  // namespace

QString shown_value(const Setting& setting, const std::vector<uint16_t>& words) {
    // A words list of the wrong length, such as one word for a float, gives read_error instead of
    // reading past its end.
    if (words.size() != static_cast<std::size_t>(register_count(setting.kind))) return read_error;
    const QString held = held_value(setting, words);
    const ShownUnits& u = setting.units;
    if (u.per == 0) return held;
    // computed as the page computes it, from the text it reads
    auto number = parse_number(held);
    if (!number) return held;  // nan, inf: shown as read
    // The number comes from the held text, so it carries that text's rounding. It is multiplied
    // before it is divided, and fixed_text then gives it `decimals` places: times 60, per 1000
    // turns 12.5 into 0.75.
    return fixed_text(*number * u.times / u.per, u.decimals);
}
