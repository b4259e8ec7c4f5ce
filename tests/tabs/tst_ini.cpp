// The initialization tab against a simulated meter: the sequence's exact traffic for
// every diameter picked by its visible text, a serial number that does not fit sends
// nothing, the model variant both ways, reading the current values field by field
// with the lamps at their bounds, and failed reads and writes.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "link/linklib.h"
#include "link/registers.h"
#include "link/sequence.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/ini.h"
#include "tabs/widgets.h"

// QTest data columns need a registered metatype, so sim::Fault can only be used with addColumn and
// QFETCH once it is declared here.
Q_DECLARE_METATYPE(sim::Fault)

namespace {

// Every request of reading the current values, in order, when every read succeeds.
const QStringList current_values_traffic = {"R 416407 1", "R 432777 2", "I 332795 2",
                                            "R 400009 1", "R 449401 2", "I 349207 2"};

// What each diameter button stands for: millimetres, KP of both universal outputs
// and the initial K, as the meter is to receive them.
struct DiameterRow {
    // Visible text of the button, which pick() matches exactly.
    const char* text;
    int mm;
    // Written unchanged to both KP registers, 449389 and 449395.
    float kp;
    // Written to six registers; the six registers between them receive zero.
    float k;
};
// 34 rows in the order the layout holds them. "125" comes last although its size lies between 100
// and 150, and diameter_buttons_in_two_columns checks that it ends the second column.
const DiameterRow diameter_rows[] = {
    {"8", 8, 2000.0f, 0.06f},    {"10", 10, 1600.0f, 0.075f}, {"15", 15, 700.0f, 0.165f},
    {"20", 20, 400.0f, 0.15f},   {"25", 25, 200.0f, 0.26f},   {"32", 32, 160.0f, 0.38f},
    {"40", 40, 100.0f, 0.92f},   {"50", 50, 65.0f, 0.86f},    {"65", 65, 40.0f, 1.9f},
    {"80", 80, 25.0f, 3.5f},     {"100", 100, 15.0f, 3.85f},  {"150", 150, 7.0f, 9.65f},
    {"200", 200, 4.0f, 24.2f},   {"250", 250, 2.5f, 68.2f},   {"300", 300, 2.0f, 66.5f},
    {"350", 350, 1.5f, 70.0f},   {"400", 400, 1.0f, 70.0f},   {"450", 450, 0.8f, 70.0f},
    {"500", 500, 0.6f, 70.0f},   {"550", 550, 0.5f, 70.0f},   {"600", 600, 0.4f, 70.0f},
    {"650", 650, 0.35f, 70.0f},  {"700", 700, 0.3f, 70.0f},   {"750", 750, 0.25f, 70.0f},
    {"800", 800, 0.2f, 70.0f},   {"850", 850, 0.2f, 70.0f},   {"900", 900, 0.2f, 70.0f},
    {"950", 950, 0.2f, 70.0f},   {"1000", 1000, 0.2f, 70.0f}, {"1050", 1050, 0.2f, 70.0f},
    {"1100", 1100, 0.2f, 70.0f}, {"1150", 1150, 0.2f, 70.0f}, {"1200", 1200, 0.2f, 70.0f},
    {"125", 125, 15.0f, 3.85f},
};

// The whole initialization sequence as the meter sees it.
QStringList initialization_traffic(int mm, float kp, float k, const QString& serial_words,
                                   int variant) {
    // P is the zero float. In each block of four, it goes to the two registers that follow the K
    // pair.
    const QString K = float_words(k), P = float_words(0.0f);
    // Order: diameter, KP twice, three blocks of four K/P writes, then the serial and a zero pair
    // as two-word writes, which makes 17 writes. Then one status read, then the command and the
    // variant. That gives 19 writes, matching "Записано: 19 из 19".
    QStringList traffic = {QStringLiteral("W 416407 %1").arg(mm),
                           "W 449389 " + float_words(kp),
                           "W 449395 " + float_words(kp),
                           "W 449363 " + K,
                           "W 449367 " + K,
                           "W 449365 " + P,
                           "W 449369 " + P,
                           "W 449371 " + K,
                           "W 449375 " + K,
                           "W 449373 " + P,
                           "W 449377 " + P,
                           "W 449379 " + K,
                           "W 449383 " + K,
                           "W 449381 " + P,
                           "W 449385 " + P,
                           "W 432777 " + serial_words,
                           "W 432779 0 0",
                           "I 332795 2",
                           "W 400163 1",
                           QStringLiteral("W 400009 %1").arg(variant)};
    // The sequence ends with the same reads as the current-values button, which brings the total
    // to 26 requests, the figure in "26 из 26".
    return traffic + current_values_traffic;
}

// Two states the tab is put in before reading, so a field the reading must change
// cannot pass by already holding the value, nor a field it must keep by chance.
struct Before {
    const char* diameter;
    // Field texts set straight into the line edits, bypassing any conversion.
    QString serial, ini, reference, resistance;
    bool ticked;
    LampColor lamps;
};
// The two states differ in every field, so a field the read must change cannot match by chance and
// a field it must keep is checked against two different values.
const Before before_states[] = {
    {"65", "777", "A", "A", "A", false, LampColor::red},
    {"15", "888", "B", "B", "B", true, LampColor::green},
};

// Every progress text the busy indicator is given, in order, each once.
class ProgressRecorder : public BusyView {
public:
    // Progress texts in the order they were shown.
    QStringList shown;
    void show(const QString& progress, bool) override {
        // A text repeated in a row is stored once, so one access reported several times still
        // counts as one step.
        if (shown.isEmpty() || shown.last() != progress) shown << progress;
    }
    // The other busy-view calls are ignored; only the texts are compared.
    void hide() override {}
    void begin_wait() override {}
    void end_wait() override {}
};

// Register of the first write in the sequence; the progress test delays its answer.
constexpr int diameter_reg = 416407;

// Any colour other than green or red shows as "grey".
QString color_text(LampColor color) {
    return color == LampColor::green ? "green" : color == LampColor::red ? "red" : "grey";
}

}  // namespace

// The link lasts the whole run and each test function gets a freshly built Tab7, as in the
// fixture's other tab tests.
class TestIni : public QObject, TabOnLink<Tab7> {
    Q_OBJECT

    Lamp* lamp(int i) {
        // Index 0 is the reference lamp; any other index gives the resistance lamp.
        return find<Lamp>(tab, i == 0 ? "reference_stage_lamp" : "current_r_lamp");
    }

    // Picks the diameter radio button a user sees with this text.
    void pick(const QString& text) {
        // Exactly one button may carry the text, so a pick cannot land on a button that merely has
        // the same label.
        QList<QRadioButton*> matches;
        for (auto* button : tab->findChildren<QRadioButton*>())
            if (button->text() == text) matches << button;
        QCOMPARE(matches.size(), 1);
        // click() goes through the button's group the way a user's click does, so the group's
        // checked button follows.
        matches[0]->click();
    }

    QString checked_diameter() {
        // Text of the checked button in the "diameter" group, or "none" when no button is checked.
        auto* checked = find<RadioChoice>(tab, "diameter")->group()->checkedButton();
        return checked ? checked->text() : QStringLiteral("none");
    }

    // The selected diameter, the fields, the check box and the lamps.
    QString state() {
        auto text = [&](const char* name) { return find<QLineEdit>(tab, name)->text(); };
        // Eight fields joined by '|': diameter, serial, initialization text, check box, reference,
        // resistance and the two lamps.
        return QStringList{checked_diameter(),
                           text("serial"),
                           text("ini"),
                           find<QCheckBox>(tab, "ksi")->isChecked() ? "ticked" : "clear",
                           text("reference_stage"),
                           text("current_r"),
                           color_text(lamp(0)->color()),
                           color_text(lamp(1)->color())}
            .join('|');
    }

    // Sets every field that state() reports, lamps included, without touching the link.
    void put(const Before& b) {
        pick(b.diameter);
        find<QLineEdit>(tab, "serial")->setText(b.serial);
        find<QLineEdit>(tab, "ini")->setText(b.ini);
        find<QCheckBox>(tab, "ksi")->setChecked(b.ticked);
        find<QLineEdit>(tab, "reference_stage")->setText(b.reference);
        find<QLineEdit>(tab, "current_r")->setText(b.resistance);
        lamp(0)->setColor(b.lamps);
        lamp(1)->setColor(b.lamps);
    }

    // `expected` with each "=" replaced by what that field held before.
    QString resolve(const QString& expected, const QString& before) {
        // Example: expected "50|7|=|..." with before "65|777|A|..." gives "50|7|A|...". Both
        // strings hold the same eight fields.
        QStringList fields = expected.split('|');
        const QStringList kept = before.split('|');
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i] == "=") fields[i] = kept[i];
        return fields.join('|');
    }

private slots:
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }
    void init() {
        if (link_was_lost()) {  // a test hung the line up: the meter gets a new one
            meter().stop();
            QVERIFY(meter().start());
        }
        QVERIFY(fresh_tab());
    }
    void cleanup() { drop_tab(); }

    void builds_with_defaults_and_sends_nothing() {
        // Defaults: diameter 8, serial 0, the not-initialized text, box clear, reference 0,
        // resistance 0.0, both lamps red.
        QCOMPARE(state(), QStringLiteral("8|0|!!!НЕТ!!!|clear|0|0.0|red|red"));
        QVERIFY(meter().log().empty());
        QCOMPARE(find<QPushButton>(tab, "readcurrentvalues")->text(),
                 QStringLiteral("Чтение текущих значений"));
        QCOMPARE(find<QPushButton>(tab, "entryinitialize")->text(),
                 QStringLiteral("Провести инициализацию"));
        QCOMPARE(find<QCheckBox>(tab, "ksi")->text(),
                 QStringLiteral("КСИ Ех (без обычного токового выхода)"));
        QCOMPARE(tab->findChild<QGroupBox*>()->title(), QStringLiteral("Диаметр, мм"));
        // The three read-only fields are filled only by reads from the meter; the serial is the
        // one field the user types into.
        for (const char* name : {"ini", "reference_stage", "current_r"})
            QVERIFY2(find<QLineEdit>(tab, name)->isReadOnly(), name);
        QVERIFY(!find<QLineEdit>(tab, "serial")->isReadOnly());
        const QList<std::pair<const char*, QString>> labelled = {
            {"serial", "Серийный номер"},
            {"ini", "Инициализация"},
            {"reference_stage", "Эталонная опора"},
            {"current_r", "Текущее сопротивление, кОм"}};
        // Each field's accessible name equals the text of the label whose buddy it is, and such a
        // label must exist.
        for (const auto& [name, text] : labelled) {
            auto* field = find<QLineEdit>(tab, name);
            QCOMPARE(field->accessibleName(), text);
            QLabel* label = nullptr;
            for (auto* l : tab->findChildren<QLabel*>())
                if (l->buddy() == field) label = l;
            QVERIFY2(label, name);
            QCOMPARE(label->text(), text);
        }
    }

    void type_sizes() {
        // 16 points for the four fields, their labels and the initialize button; the read button,
        // the check box and every diameter button must differ from it.
        const int large = 16;
        for (const char* name : {"serial", "ini", "reference_stage", "current_r"}) {
            auto* field = find<QLineEdit>(tab, name);
            QCOMPARE(field->font().pointSize(), large);
            for (auto* label : tab->findChildren<QLabel*>())
                if (label->buddy() == field) QCOMPARE(label->font().pointSize(), large);
        }
        QCOMPARE(find<QPushButton>(tab, "entryinitialize")->font().pointSize(), large);
        QVERIFY(find<QPushButton>(tab, "readcurrentvalues")->font().pointSize() != large);
        QVERIFY(find<QCheckBox>(tab, "ksi")->font().pointSize() != large);
        for (auto* button : tab->findChildren<QRadioButton*>())
            QVERIFY(button->font().pointSize() != large);
    }

    // Two columns: the first from "8" downwards, the second continuing to "125".
    void diameter_buttons_in_two_columns() {
        // One button per diameter_rows entry.
        const auto buttons = tab->findChildren<QRadioButton*>();
        QCOMPARE(buttons.size(), 34);
        // The buttons' parent must be laid out as a grid, or the positions cannot be read.
        auto* layout = qobject_cast<QGridLayout*>(buttons[0]->parentWidget()->layout());
        QVERIFY(layout);
        int i = 0;
        for (const auto& row : diameter_rows) {
            QRadioButton* button = nullptr;
            for (auto* b : buttons)
                if (b->text() == row.text) button = b;
            QVERIFY2(button, row.text);
            int r, c, rs, cs;
            layout->getItemPosition(layout->indexOf(button), &r, &c, &rs, &cs);
            // Position is (column, row) = (i / 17, i % 17): "8" is at (0,0), "400", at index 16,
            // at (0,16), "450" at (1,0), and "125", at index 33, at (1,16).
            QCOMPARE(QPoint(c, r), QPoint(i / 17, i % 17));
            ++i;
        }
    }

    // Each diameter by its visible text, the box ticked on every other one; then
    // serial numbers at and near the ends of the 32-bit write.
    void initialization_data() {
        QTest::addColumn<QString>("diameter");
        QTest::addColumn<int>("mm");
        QTest::addColumn<float>("kp");
        QTest::addColumn<float>("k");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("serial_words");
        QTest::addColumn<QString>("serial_shown");
        // The box alternates from row to row, so both states are written with diameters spread
        // over the whole list.
        bool ticked = false;
        for (const auto& r : diameter_rows) {
            // 2305018 = 35 × 65536 + 11258, so the high word 35 goes first and 11258 second.
            QTest::addRow("%s mm, box %s", r.text, ticked ? "ticked" : "clear")
                << r.text << r.mm << r.kp << r.k << ticked << "2305018"
                << "35 11258"
                << "2305018";
            ticked = !ticked;
        }
        // -1 is 0xFFFFFFFF, so both words are 65535. It reads back and shows as -1, signed.
        QTest::newRow("serial -1") << "125" << 125 << 15.0f << 3.85f << false << "-1"
                                   << "65535 65535"
                                   << "-1";
        // 0x7FFFFFFF splits into 32767 and 65535.
        QTest::newRow("serial 2147483647, the largest")
            << "8" << 8 << 2000.0f << 0.06f << true << "2147483647"
            << "32767 65535"
            << "2147483647";
        // 0x80000000 splits into 32768 and 0.
        QTest::newRow("serial -2147483648")
            << "10" << 10 << 1600.0f << 0.075f << false << "-2147483648"
            << "32768 0"
            << "-2147483648";
        // The blanks are dropped and so is the plus sign; the read-back shows "42".
        QTest::newRow("serial with blanks and a sign")
            << "250" << 250 << 2.5f << 68.2f << true << " +42 "
            << "0 42"
            << "42";
    }
    void initialization() {
        QFETCH(QString, diameter);
        QFETCH(int, mm);
        QFETCH(float, kp);
        QFETCH(float, k);
        QFETCH(bool, ticked);
        QFETCH(QString, serial);
        QFETCH(QString, serial_words);
        QFETCH(QString, serial_shown);
        // the meter is not initialized and has another diameter and variant
        meter().set_u32(332795, 0);
        meter().set_word(416407, 50);
        // The variant stored is the one written for the other box state: a ticked box writes 0 and
        // a clear one writes 2.
        meter().set_word(400009, ticked ? 2 : 0);
        // Known read-back values: 5000000 makes the reference lamp green; 1850 ohms shows as "1.9"
        // and is below the resistance range, so its lamp is red.
        meter().set_float(449401, 5000000.0f);
        meter().set_float(349207, 1850.0f);
        pick(diameter);
        find<QCheckBox>(tab, "ksi")->setChecked(ticked);
        type_into(tab, "serial", serial);
        press(tab, "entryinitialize");
        // The last write before the read-back gives variant 0 for a ticked box and 2 for a clear
        // one.
        QCOMPARE(take_traffic(meter()),
                 initialization_traffic(mm, kp, k, serial_words, ticked ? 0 : 2));
        // the command set the meter's status bit, and the read-back shows what was written
        QCOMPARE(meter().u32(332795) & 0x80u, 0x80u);
        QCOMPARE(state(),
                 QStringList({diameter, serial_shown, "Проведена", ticked ? "ticked" : "clear",
                              "5000000", "1.9", "green", "red"})
                     .join('|'));
        // Two lines: the outcome, then the count of writes out of 19.
        QCOMPARE(find<QLabel>(tab, "initialization_result")->text(),
                 QStringLiteral("Инициализация проведена\nЗаписано: 19 из 19"));
    }

    // Arrow keys move the choice within the group; the sequence writes the moved-to diameter.
    void diameter_chosen_by_keyboard() {
        // The tab must be shown and exposed before a button can take focus and arrow keys can move
        // the choice.
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab));
        QRadioButton* eight = nullptr;
        for (auto* button : tab->findChildren<QRadioButton*>())
            if (button->text() == "8") eight = button;
        QVERIFY(eight);
        eight->setFocus();
        // Down from "8" moves to the next button in the group, "10".
        QTest::keyClick(eight, Qt::Key_Down);
        QCOMPARE(checked_diameter(), QStringLiteral("10"));
        press(tab, "entryinitialize");
        const QStringList traffic = take_traffic(meter());
        QVERIFY(!traffic.isEmpty());
        QCOMPARE(traffic.first(), QStringLiteral("W 416407 10"));
        // Entry 3 is the first K write, so the K value for 10 mm follows the keyboard choice as
        // well as the diameter does.
        QCOMPARE(traffic.at(3), "W 449363 " + float_words(0.075f));
    }

    void bad_serial_number_sends_nothing_data() {
        QTest::addColumn<QString>("serial");
        QTest::newRow("letters") << "12a";
        QTest::newRow("decimal") << "1.5";
        QTest::newRow("decimal comma") << "1,0";
        QTest::newRow("exponent") << "1e3";
        QTest::newRow("hexadecimal") << "0x10";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("sign alone") << "-";
        QTest::newRow("one above signed 32 bits") << "2147483648";
        // Fits in 32 bits unsigned, but the meter would hand it back as -1, so it is refused like
        // the values beyond 32 bits.
        QTest::newRow("unsigned 32-bit top: would read back -1") << "4294967295";
        QTest::newRow("one above 32 bits") << "4294967296";
        QTest::newRow("one below signed 32 bits") << "-2147483649";
        QTest::newRow("far beyond any integer") << "99999999999999999999999";
    }
    void bad_serial_number_sends_nothing() {
        QFETCH(QString, serial);
        // The meter holds 50 so that any write of the picked 125 would show in its register.
        meter().set_word(416407, 50);
        pick("125");
        find<QCheckBox>(tab, "ksi")->setChecked(true);
        type_into(tab, "serial", serial);
        // Captured after typing, so the compare after the press shows that a refusal leaves the
        // fields as the user typed them.
        const QString shown = state();
        press(tab, "entryinitialize");
        QCOMPARE(take_traffic(meter()), QStringList{});
        QCOMPARE(state(), shown);
        QCOMPARE(meter().word(416407), 50);  // the meter keeps its diameter
    }

    // fault: what the meter does to the requests of one register; requests: how much of
    // the sequence goes out; shown: the tab afterwards, from a tab that showed a good
    // result before, so nothing of it may linger; result: the message, line by line.
    void initialization_failures_data() {
        using sim::FaultKind;
        // What the meter does to requests for the registers the fault names.
        QTest::addColumn<sim::Fault>("fault");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("result");
        // One refused write does not stop the run: all 26 requests go out. Still, the
        // initialization field keeps the not-initialized text and the message reports failure.
        QTest::newRow("a write answered with exception 4 goes on, is named, shows no success")
            << sim::Fault{FaultKind::exception, 449389, 449389, {}, 4} << 26
            << "100|2305018|!!!НЕТ!!!|clear|5000000|1.9|green|red"
            << QStringList{"Инициализация не проведена", "Записано: 18 из 19; не записано: 1",
                           "KP УВ1: не записано: прибор отказал, исключение 4"};
        // The serial register is refused on the write and on the read-back, so the field shows
        // "error" and the message adds a not-read line.
        QTest::newRow("serial number refused both ways")
            << sim::Fault{FaultKind::exception, 432777, 432777} << 26
            << "100|error|!!!НЕТ!!!|clear|5000000|1.9|green|red"
            << QStringList{"Инициализация не проведена", "Записано: 18 из 19; не записано: 1",
                           "Серийный номер: не записано: прибор отказал, исключение 2",
                           "Не прочитано: Серийный номер"};
        // A command with no answer counts as unconfirmed rather than as not written.
        QTest::newRow("the command unanswered: the meter is not initialized")
            << sim::Fault{FaultKind::silence, 400163, 400163} << 26
            << "100|2305018|!!!НЕТ!!!|clear|5000000|1.9|green|red"
            << QStringList{"Инициализация не проведена",
                           "Записано: 18 из 19; не подтверждено: 1",
                           "Команда инициализации: не подтверждено: нет ответа"};
        // The 17 writes and the status read go out refused, 18 requests, while the command and the
        // variant are never sent. Three failures are named and the other 17 − 3 = 14 are counted.
        QTest::newRow("every request refused: three failures named, the rest counted")
            << sim::Fault{FaultKind::exception} << 18 << "100|2305018|!!!НЕТ!!!|clear|||grey|grey"
            << QStringList{"Инициализация не проведена",
                           "Записано: 0 из 19; не записано: 17; не выполнялось: 2. Состояние "
                           "прибора не прочитано, команда инициализации не отправлена.",
                           "Диаметр: не записано: прибор отказал, исключение 2",
                           "KP УВ1: не записано: прибор отказал, исключение 2",
                           "KP УВ2: не записано: прибор отказал, исключение 2",
                           "и ещё не записано: 14"};
        // After 17 writes the status read fails, and the sequence stops there: 18 requests, with
        // the command and variant left undone.
        QTest::newRow("status read fails: no command, variant or read-back")
            << sim::Fault{FaultKind::exception, 332795, 332795} << 18
            << "100|2305018|!!!НЕТ!!!|clear|||grey|grey"
            << QStringList{"Инициализация не проведена",
                           "Записано: 17 из 19; не выполнялось: 2. Состояние прибора не "
                           "прочитано, команда инициализации не отправлена."};
        // The reference read-back fails, so the resistance read is skipped (25 requests). Both
        // fields end up empty and both lamps grey, yet the initialization counts as done because
        // all 19 writes went through.
        QTest::newRow("reference not read back: its lamp and the next not judged")
            << sim::Fault{FaultKind::exception, 449401, 449401, {}, 2, -1, 3} << 25
            << "100|2305018|Проведена|clear|||grey|grey"
            << QStringList{"Инициализация проведена", "Записано: 19 из 19",
                           "Не прочитано: Эталонная опора, Текущее сопротивление"};
        // All 26 requests go out. The reference is shown while the resistance field stays empty
        // and its lamp grey.
        QTest::newRow("resistance not read back: its lamp not judged")
            << sim::Fault{FaultKind::silence, 349207, 349207} << 26
            << "100|2305018|Проведена|clear|5000000||green|grey"
            << QStringList{"Инициализация проведена", "Записано: 19 из 19",
                           "Не прочитано: Текущее сопротивление"};
        // 449367 is the fifth request. That leaves 4 written, 1 unconfirmed and 14 not done, 4 + 1
        // + 14 = 19.
        QTest::newRow("the line hangs up at the fifth write: nothing more is sent")
            << sim::Fault{FaultKind::hang_up, 449367, 449367} << 5
            << "100|2305018|!!!НЕТ!!!|clear|||grey|grey"
            << QStringList{"Инициализация не проведена",
                           "Записано: 4 из 19; не подтверждено: 1; не выполнялось: 14. Связь "
                           "потеряна.",
                           "K0-: не подтверждено: связь потеряна"};
    }
    void initialization_failures() {
        QFETCH(sim::Fault, fault);
        QFETCH(int, requests);
        QFETCH(QString, shown);
        QFETCH(QStringList, result);
        meter().set_u32(332795, 0);
        // Starts from a tab showing a good earlier result, green lamps and the done text, while
        // the meter's status is 0, so every failure row must clear that result.
        put({"100", "2305018", "Проведена", "5000000", "1.9", false, LampColor::green});
        meter().set_fault(fault);
        press(tab, "entryinitialize");
        // The expected traffic is the first `requests` entries of the full 100 mm sequence.
        QCOMPARE(take_traffic(meter()),
                 initialization_traffic(100, 15.0f, 3.85f, "35 11258", 2).mid(0, requests));
        QCOMPARE(state(), shown);
        auto* message = find<QLabel>(tab, "initialization_result");
        QCOMPARE(message->text().split('\n'), result);
        // The accessible description holds the same lines joined by spaces.
        QCOMPARE(message->accessibleDescription(), result.join(' '));
        // The message is coloured red only when the first line reports failure.
        QCOMPARE(message->styleSheet(),
                 result[0] == "Инициализация проведена" ? QString() : QStringLiteral("color: red"));
    }

    // The line hangs up and the window closes the lost link at once, as it does: the run
    // still says the link was lost, not that there was none.
    void lost_link_said_after_the_window_closed_it() {
        meter().set_u32(332795, 0);
        put({"100", "2305018", "Проведена", "5000000", "1.9", false, LampColor::green});
        meter().set_fault({sim::FaultKind::hang_up, 449367, 449367});
        // The callback closes the connection from inside the link-lost notice, as the window does;
        // it is removed right after the run so later tests are not affected.
        watch_link_lost([] { config::c_program->close_connection(); });
        press(tab, "entryinitialize");
        watch_link_lost(nullptr);
        QVERIFY(!link_was_lost());  // the close cleared it
        QCOMPARE(take_traffic(meter()),
                 initialization_traffic(100, 15.0f, 3.85f, "35 11258", 2).mid(0, 5));
        QCOMPARE(find<QLabel>(tab, "initialization_result")->text().split('\n').mid(1),
                 QStringList({"Записано: 4 из 19; не подтверждено: 1; не выполнялось: 14. Связь "
                              "потеряна.",
                              "K0-: не подтверждено: связь потеряна"}));
        meter().stop();  // the line was hung up: the meter gets a new one
        QVERIFY(meter().start());
    }

    // "Отмена" while the fifth write waits for its answer: nothing more goes out, the
    // write on the wire counts as what it was, and the run says so.
    void cancel_during_a_write() {
        QVERIFY(link->open(500));
        meter().set_u32(332795, 0);
        put({"100", "2305018", "Проведена", "5000000", "1.9", false, LampColor::green});
        // The fifth write gets no answer, so the run is still waiting on it when the 250 ms timer
        // cancels.
        meter().set_fault({sim::FaultKind::silence, 449367, 449367});
        QTimer::singleShot(250, [] { cancel_sequence(); });
        press(tab, "entryinitialize");
        // Lets any request that might follow the cancel reach the log before the traffic is
        // compared.
        QTest::qWait(800);
        QCOMPARE(take_traffic(meter()),
                 initialization_traffic(100, 15.0f, 3.85f, "35 11258", 2).mid(0, 5));
        // The write left waiting counts as unconfirmed with no answer, and the second line names
        // the cancel as the cause.
        QCOMPARE(find<QLabel>(tab, "initialization_result")->text().split('\n'),
                 QStringList({"Инициализация не проведена",
                              "Записано: 4 из 19; не подтверждено: 1; не выполнялось: 14. "
                              "Инициализация отменена.",
                              "K0-: не подтверждено: нет ответа"}));
    }

    // Each row is read twice, from two different states of the tab; "=" in `shown`
    // means the field keeps what it held.
    void current_values_data() {
        QTest::addColumn<int>("diameter");
        QTest::addColumn<int>("serial");
        QTest::addColumn<uint>("status");
        QTest::addColumn<int>("variant");
        QTest::addColumn<float>("reference");
        QTest::addColumn<float>("resistance");
        // Register whose reads are refused, or 0 for none.
        QTest::addColumn<int>("fault");
        // How many of current_values_traffic's six requests go out.
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("shown");
        auto row = [](const char* name, int diameter, int serial, uint status, int variant,
                      float reference, float resistance, int fault, int requests,
                      const char* shown) {
            QTest::newRow(name) << diameter << serial << status << variant << reference
                                << resistance << fault << requests << QString(shown);
        };
        // clang-format off
        row("every read answered", 50, 2305017, 0x80, 2, 5000000.0f, 1850000.0f, 0, 6,
            "50|2305017|Проведена|clear|5000000|1850.0|green|green");
        // 0xFF7F has every low bit set except 0x80, so the meter counts as not initialized.
        // Variant 0 ticks the box, and the serial -5 comes back signed.
        row("Ex variant, not initialized, both out of tolerance", 125, -5, 0xFF7F, 0, 3000.0f,
            1850.0f, 0, 6, "125|-5|!!!НЕТ!!!|ticked|3000|1.9|red|red");
        row("bit 7 set among all the others", 8, 1, 0xFFFFFFFF, 2, 5000000.0f, 2000000.0f, 0, 6,
            "8|1|Проведена|clear|5000000|2000.0|green|green");
        // 130 has no button, so the checked diameter stays whatever it was, and the reads after it
        // still go out.
        row("diameter not in the list: kept, reading goes on", 130, 7, 0x80, 0, 5000000.0f,
            2000000.0f, 0, 6, "=|7|Проведена|ticked|5000000|2000.0|green|green");
        // 1 is neither 0 nor 2, so the box keeps its state.
        row("model variant 1: box kept", 1200, 7, 0x80, 1, 5000000.0f, 2000000.0f, 0, 6,
            "1200|7|Проведена|=|5000000|2000.0|green|green");
        // The bounds are exclusive: exactly 4000000 makes the lamp red.
        row("reference at the lower bound", 50, 7, 0x80, 2, 4000000.0f, 2000000.0f, 0, 6,
            "50|7|Проведена|clear|4000000|2000.0|red|green");
        // Shown rounded to 4000000, yet the lamp is green because it is judged on the unrounded
        // value.
        row("reference half above the lower bound, half to even", 50, 7, 0x80, 2, 4000000.5f,
            2000000.0f, 0, 6, "50|7|Проведена|clear|4000000|2000.0|green|green");
        // Shown rounded up to 6000000, yet still green, being below the bound.
        row("reference half below the upper bound, half to even", 50, 7, 0x80, 2, 5999999.5f,
            2000000.0f, 0, 6, "50|7|Проведена|clear|6000000|2000.0|green|green");
        row("reference at the upper bound", 50, 7, 0x80, 2, 6000000.0f, 2000000.0f, 0, 6,
            "50|7|Проведена|clear|6000000|2000.0|red|green");
        // 4500001.5 rounds to the even 4500002.
        row("reference half to the even number above", 50, 7, 0x80, 2, 4500001.5f, 2000000.0f,
            0, 6, "50|7|Проведена|clear|4500002|2000.0|green|green");
        row("resistance at the lower bound", 50, 7, 0x80, 2, 5000000.0f, 1000000.0f, 0, 6,
            "50|7|Проведена|clear|5000000|1000.0|green|red");
        // Shows as 1000.0 kilohms but is green: the lamp compares the raw ohms with the exclusive
        // 1000000 bound.
        row("resistance just above the lower bound", 50, 7, 0x80, 2, 5000000.0f, 1000000.125f,
            0, 6, "50|7|Проведена|clear|5000000|1000.0|green|green");
        // Shows as 3000.0 but lies below the exclusive 3000000 bound, so the lamp is green.
        row("resistance just below the upper bound", 50, 7, 0x80, 2, 5000000.0f, 2999999.75f, 0,
            6, "50|7|Проведена|clear|5000000|3000.0|green|green");
        row("resistance at the upper bound", 50, 7, 0x80, 2, 5000000.0f, 3000000.0f, 0, 6,
            "50|7|Проведена|clear|5000000|3000.0|green|red");
        // 1250 ohms is 1.25 kilohms, shown as 1.2; it is below the range, so the lamp is red.
        row("resistance in kilohms, one decimal, half to even", 50, 7, 0x80, 2, 5000000.0f,
            1250.0f, 0, 6, "50|7|Проведена|clear|5000000|1.2|green|red");
        // The first read fails, so only one request goes out and no field changes.
        row("diameter read fails: nothing changes", 50, 7, 0x80, 2, 5000000.0f, 2000000.0f,
            416407, 1, "=|=|=|=|=|=|=|=");
        row("serial number read fails: error, reading goes on", 50, 7, 0x80, 2, 5000000.0f,
            2000000.0f, 432777, 6, "50|error|Проведена|clear|5000000|2000.0|green|green");
        // After the status read fails, the reading stops at 3 requests; diameter and serial are
        // already updated.
        row("status read fails: reading ends", 50, 7, 0x80, 2, 5000000.0f, 2000000.0f, 332795, 3,
            "50|7|=|=|=|=|=|=");
        row("model variant read fails: box kept", 50, 7, 0x80, 2, 5000000.0f, 2000000.0f, 400009,
            6, "50|7|Проведена|=|5000000|2000.0|green|green");
        // The reading ends at 5 requests, and the reference field and both lamps keep what they
        // held.
        row("reference read fails: reading ends", 50, 7, 0x80, 2, 5000000.0f, 2000000.0f, 449401,
            5, "50|7|Проведена|clear|=|=|=|=");
        // The reference 3000 turns its lamp red while the resistance field and its lamp stay as
        // they were.
        row("resistance read fails: its field and lamp kept", 50, 7, 0x80, 2, 3000.0f,
            2000000.0f, 349207, 6, "50|7|Проведена|clear|3000|=|red|=");
        // clang-format on
    }
    void current_values() {
        QFETCH(int, diameter);
        QFETCH(int, serial);
        QFETCH(uint, status);
        QFETCH(int, variant);
        QFETCH(float, reference);
        QFETCH(float, resistance);
        QFETCH(int, fault);
        QFETCH(int, requests);
        QFETCH(QString, shown);
        // The casts wrap: a serial of -5 is stored as 0xFFFFFFFB and read back signed.
        meter().set_word(416407, static_cast<uint16_t>(diameter));
        meter().set_u32(432777, static_cast<uint32_t>(serial));
        meter().set_u32(332795, status);
        meter().set_word(400009, static_cast<uint16_t>(variant));
        meter().set_float(449401, reference);
        meter().set_float(349207, resistance);
        if (fault) meter().set_fault({sim::FaultKind::exception, fault, fault});
        // Each row is read from both before_states, so a kept field is checked against two
        // different values.
        for (const Before& b : before_states) {
            put(b);
            const QString before = state();
            // Drops anything already logged, so only this read's requests are compared.
            take_traffic(meter());
            press(tab, "readcurrentvalues");
            QCOMPARE(take_traffic(meter()), current_values_traffic.mid(0, requests));
            QCOMPARE(state(), resolve(shown, before));
        }
    }

    // Reading changes nothing; the initialization ends at its first write and says why,
    // leaving none of the results shown before.
    void without_a_link_nothing_is_sent() {
        // Both buttons are pressed while the link is closed.
        link->close();
        put(before_states[1]);
        const QString before = state();
        press(tab, "readcurrentvalues");
        QCOMPARE(state(), before);
        type_into(tab, "serial", "123");
        press(tab, "entryinitialize");
        // The earlier result is wiped: the not-initialized text, empty reference and resistance
        // and grey lamps, although nothing reached the meter.
        QCOMPARE(state(), QStringLiteral("15|123|!!!НЕТ!!!|ticked|||grey|grey"));
        QCOMPARE(find<QLabel>(tab, "initialization_result")->text().split('\n'),
                 QStringList({"Инициализация не проведена",
                              "Записано: 0 из 19; не записано: 1; не выполнялось: 18. Нет связи.",
                              "Диаметр: не записано: нет связи"}));
        QVERIFY(meter().log().empty());
    }

    // The busy indicator counts the whole sequence, its read-back included, against one
    // total: "Запись 1 из 26" to "Чтение 26 из 26". The first write is answered late, so
    // the indicator shows from the first access on and is told of every later one. Kept
    // last: the recorder takes the busy panel's place for the rest of the program.
    void initialization_progress_counts_every_access() {
        QVERIFY(link->open(900));
        // The diameter write is answered 400 ms late, so the busy indicator is already up at the
        // first access.
        meter().set_fault({sim::FaultKind::late, diameter_reg, diameter_reg,
                           std::chrono::milliseconds(400), 2, 1, 6});
        ProgressRecorder recorder;
        // The recorder stands in for the busy panel during the run; nullptr is passed after it,
        // once the run is over.
        set_busy_view(&recorder);
        pick("100");
        type_into(tab, "serial", "2305018");
        press(tab, "entryinitialize");
        set_busy_view(nullptr);
        const QStringList traffic = take_traffic(meter());
        QCOMPARE(traffic, initialization_traffic(100, 15.0f, 3.85f, "35 11258", 2));
        QStringList expected;
        // Each "W" request shows as "Запись" and each "R" or "I" request as "Чтение", numbered 1
        // to 26 out of 26.
        for (int access = 1; access <= traffic.size(); ++access)
            expected << QStringLiteral("%1 %2 из %3")
                            .arg(traffic[access - 1].startsWith('W') ? "Запись" : "Чтение")
                            .arg(access)
                            .arg(traffic.size());
        QCOMPARE(recorder.shown, expected);
    }
};

QTEST_MAIN(TestIni)
#include "tst_ini.moc"
