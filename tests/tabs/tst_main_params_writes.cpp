// The main parameters page against a simulated meter: what every button writes,
// fields that do not convert or do not fit, the visible text of every radio button
// and list entry against the value on the wire, and sub-tabs rebuilt with their values.
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "state/config.h"
#include "support/fixture.h"
#include "support/question_answer.h"
#include "tabs/main_params.h"
#include "tabs/system_settings.h"
#include "wire.h"

namespace {

// Builds the expected traffic entry for a single-register write, reference then value: w(400137,
// 10) gives "W 400137 10".
QString w(int reference, int value) { return QStringLiteral("W %1 %2").arg(reference).arg(value); }
// Expected entry for a float write: the reference followed by whatever float_words makes of the
// value, so rows state floats as numbers and not as register words.
QString wf(int reference, float value) {
    return QStringLiteral("W %1 ").arg(reference) + float_words(value);
}
// Expected entry for a 32-bit write, high 16 bits first, then low: 123456 = 1·65536 + 57920 gives
// "W 432779 1 57920", and uint32_t(-2) gives 65535 and 65534.
QString w32(int reference, uint32_t value) {
    return QStringLiteral("W %1 %2 %3").arg(reference).arg(value >> 16).arg(value & 0xFFFF);
}

// The registers of one universal output.
struct OutputRegs {
    // Type and level share `type`; the event, impulse link and frequency link share `link`;
    // impulse and frequency modes share `kp`, `kpm` and `flow`.
    int type, link, period, kp, kpm, flow, max_freq, emergency;
};
// Entry 0 is УВ1 and entry 1 is УВ2; callers index it with n - 1.
const OutputRegs output_regs[] = {
    {400154, 400155, 416417, 449389, 449469, 449387, 416416, 416422},
    {400156, 400157, 416419, 449395, 449471, 449393, 416418, 416423},
};

}  // namespace

// Drives a fresh Tab2 per test through the fixture's `tab`, `meter()`, `press` and `set_widgets`,
// and compares what the simulated meter logs.
class TestMainParamsWrites : public QObject, TabOnLink<Tab2> {
    Q_OBJECT

    QTabWidget* notebook() { return find<QTabWidget>(tab, "notebook_perifery"); }

    // "@title" selects the sub-tab of that title, as a user clicks it; the rest is
    // set_widgets.
    void apply(const QStringList& setup) {
        // Items are applied in order, so a later pick of the same group overrides an earlier one
        // and a sub-tab must be selected before its widgets are set.
        for (const QString& item : setup) {
            if (!item.startsWith('@')) {
                set_widgets(tab, {item});
                continue;
            }
            // Scans every tab title; the last match wins, and -1 stays when none matches.
            int index = -1;
            for (int i = 0; i < notebook()->count(); ++i)
                if (notebook()->tabText(i) == item.mid(1)) index = i;
            // A misspelt title fails the test here rather than setting widgets on the wrong
            // sub-tab.
            QVERIFY2(index >= 0, qPrintable("no sub-tab " + item));
            notebook()->setCurrentIndex(index);
        }
    }

    // Adds the rows for output n, which must be 1 or 2; widget names and buttons carry the suffix
    // "uv1" or "uv2", so "write" becomes "writeuv1".
    static void add_output_rows(int n) {
        const OutputRegs& r = output_regs[n - 1];
        const QString uv = QStringLiteral("uv%1").arg(n);
        // The leading "@" makes apply select the output's sub-tab, "УВ1" or "УВ2", before anything
        // else.
        const QString at = QStringLiteral("@УВ%1").arg(n);
        auto row = [&](const QString& name, const QStringList& setup, const QString& button,
                       const QStringList& traffic) {
            // The row name gets the output prefix so both outputs' rows stay distinct, and the
            // button gets the suffix.
            QTest::newRow(qPrintable(uv + ": " + name)) << setup << button + uv << traffic;
        };
        // Type and level share one register: Частотный is 3 and Высокий adds 128, so 3 + 128 =
        // 131.
        row("frequency, high level", {at, "type_" + uv + ":Частотный", "level_" + uv + ":Высокий"},
            "write", {w(r.type, 131)});
        row("off, low level", {at, "type_" + uv + ":Отключен", "level_" + uv + ":Низкий"}, "write",
            {w(r.type, 0)});
        // No type is picked, so the default Отключен (0) plus Высокий (128) gives 128.
        row("off, high level", {at, "level_" + uv + ":Высокий"}, "write", {w(r.type, 128)});
        // The level is left at its default Низкий, so only the type value 1 goes out.
        row("logic, low level", {at, "type_" + uv + ":Логический"}, "write", {w(r.type, 1)});
        // Импульсный 2 plus Высокий 128 gives 130.
        row("impulse, high level", {at, "type_" + uv + ":Импульсный", "level_" + uv + ":Высокий"},
            "write", {w(r.type, 130)});
        // Пустая труба is entry 6 of the event list, written to the link register.
        row("event", {at, "type_" + uv + ":Логический", "event_" + uv + ":Пустая труба"},
            "entryevent", {w(r.link, 6)});
        row("impulse period", {at, "type_" + uv + ":Импульсный", "period_impulse_" + uv + "=250"},
            "entryperiodimpulse", {w(r.period, 250)});
        // 65536 is one past the 16-bit maximum, so nothing is written.
        row("impulse period above 16 bits refused",
            {at, "type_" + uv + ":Импульсный", "period_impulse_" + uv + "=65536"},
            "entryperiodimpulse", {});
        // A period must be whole; 1.5 writes nothing.
        row("impulse period not whole refused",
            {at, "type_" + uv + ":Импульсный", "period_impulse_" + uv + "=1.5"},
            "entryperiodimpulse", {});
        row("impulse KP", {at, "type_" + uv + ":Импульсный", "koe_kp_" + uv + "=12.5"},
            "entrykoekp", {wf(r.kp, 12.5f)});
        row("impulse KPm", {at, "type_" + uv + ":Импульсный", "koe_kpm_" + uv + "=0.25"},
            "entrykoekpm", {wf(r.kpm, 0.25f)});
        // Only a point is accepted as the decimal separator; "12,5" writes nothing.
        row("impulse KP with a comma refused",
            {at, "type_" + uv + ":Импульсный", "koe_kp_" + uv + "=12,5"}, "entrykoekp", {});
        row("impulse flow",
            {at, "type_" + uv + ":Импульсный", "max_consumption_lmin_" + uv + "=333.3"},
            "entrymaxconsumptionlmin", {wf(r.flow, 333.3f)});
        // Положительный объем (масса) is entry 1 of the impulse link list.
        row("impulse link",
            {at, "type_" + uv + ":Импульсный",
             "impulse_link_" + uv + ":Положительный объем (масса)"},
            "entryimpuls", {w(r.link, 1)});
        row("maximum frequency", {at, "type_" + uv + ":Частотный", "max_frequence_" + uv + "=4000"},
            "entrymaxfrequence", {w(r.max_freq, 4000)});
        // 65535, the 16-bit maximum, is still accepted.
        row("emergency frequency",
            {at, "type_" + uv + ":Частотный", "emergency_frequence_" + uv + "=65535"},
            "entryemergencyfrequence", {w(r.emergency, 65535)});
        // The frequency-mode KP goes to the same register as the impulse-mode KP.
        row("frequency KP", {at, "type_" + uv + ":Частотный", "freq_koe_kp_" + uv + "=7.5"},
            "freqentrykoekp", {wf(r.kp, 7.5f)});
        row("frequency KPm", {at, "type_" + uv + ":Частотный", "freq_koe_kpm_" + uv + "=8.25"},
            "freqentrykoekpm", {wf(r.kpm, 8.25f)});
        row("frequency flow",
            {at, "type_" + uv + ":Частотный", "freq_max_consumption_lmin_" + uv + "=150"},
            "freqentrymaxconsumptionlmin", {wf(r.flow, 150.0f)});
        // Отрицательный расход is entry 2 of the frequency link list.
        row("frequency link",
            {at, "type_" + uv + ":Частотный", "freq_link_" + uv + ":Отрицательный расход"},
            "entryfreq", {w(r.link, 2)});
    }

private slots:
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }
    // Config and throttle are reset before each test so no value a previous test set carries over,
    // and the tab is built anew.
    void init() {
        config::reset();
        meter().set_throttle_baud(0);
        QVERIFY(fresh_tab());
    }
    void cleanup() { drop_tab(); }

    // setup: the user's choices before the press; traffic: what the meter then sees.
    void writes_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("traffic");
        // 123456 is split high word first: 1 and 57920.
        QTest::newRow("object number") << QStringList{"number_object=123456"} << "entrynumberobject"
                                       << QStringList{w32(432779, 123456)};
        // A negative number goes out in two's complement: -2 becomes 65535 and 65534.
        QTest::newRow("negative object number")
            << QStringList{"number_object=-2"} << "entrynumberobject"
            << QStringList{w32(432779, uint32_t(-2))};
        QTest::newRow("object number with a letter refused")
            << QStringList{"number_object=12a4"} << "entrynumberobject" << QStringList{};
        // Main filter 10 goes out as 10; "6 + доп." is entry 5 of the fast filter list.
        QTest::newRow("filters") << QStringList{"const_main_filter_list=10",
                                                "number_fast_filter_list=6 + доп."}
                                 << "entryfilter" << QStringList{w(400137, 10), w(400138, 5)};
        // With nothing picked both lists stand at their first entries, so both write 0.
        QTest::newRow("filters default")
            << QStringList{} << "entryfilter" << QStringList{w(400137, 0), w(400138, 0)};
        // Averaging entries start at 0 for "1 мин", so "7 мин" writes 6.
        QTest::newRow("averaging time")
            << QStringList{"time_qsr_list=7 мин"} << "entryqsr" << QStringList{w(400194, 6)};
        // Cut-offs go out in tenths with the fraction dropped: 0.35 gives 3 and 1.5 gives 15; the
        // falling one is written first.
        QTest::newRow("cut-offs, whole part of tenths")
            << QStringList{"descending=0.35", "ascending=1.5"} << "entryascending"
            << QStringList{w(400135, 3), w(400136, 15)};
        // 25.5 gives 255, the largest value that fits 8 bits.
        QTest::newRow("cut-offs at 25.5")
            << QStringList{"descending=25.5", "ascending=0"} << "entryascending"
            << QStringList{w(400135, 255), w(400136, 0)};
        // The falling cut-off is checked first; when it fails, the rising one is not written
        // either.
        QTest::newRow("falling cut-off not a number: neither written")
            << QStringList{"descending=abc", "ascending=1.0"} << "entryascending" << QStringList{};
        // The falling cut-off is already written when the rising one fails, so one write remains.
        QTest::newRow("rising cut-off not a number: falling stands")
            << QStringList{"descending=2.5", "ascending=abc"} << "entryascending"
            << QStringList{w(400135, 25)};
        // 30.0 is 300 tenths, above 255, so only the falling write remains.
        QTest::newRow("rising cut-off 30.0 does not fit 8 bits: falling stands")
            << QStringList{"descending=2.5", "ascending=30.0"} << "entryascending"
            << QStringList{w(400135, 25)};
        // A negative falling cut-off stops both writes.
        QTest::newRow("negative cut-off refused")
            << QStringList{"descending=-0.1", "ascending=1"} << "entryascending" << QStringList{};
        QTest::newRow("per cent range")
            << QStringList{"min_consumption=5.5", "max_consumption=95"} << "entryqmax"
            << QStringList{wf(449437, 5.5f), wf(449439, 95.0f)};
        // "9 5" with a space does not convert; the lower bound already went out.
        QTest::newRow("per cent range, bad upper: lower stands")
            << QStringList{"min_consumption=5.5", "max_consumption=9 5"} << "entryqmax"
            << QStringList{wf(449437, 5.5f)};
        // m3/h goes out in l/min, ×1000/60: 3.600 gives 60.0, and 70.686 gives about 1178.1,
        // computed in double and then narrowed to float.
        QTest::newRow("m3/h range in l/min")
            << QStringList{"m3ch=3.600", "m3ch2=70.686"} << "entrym3ch"
            << QStringList{wf(449433, 60.0f), wf(449435, float(70.686 * 1000 / 60))};
        // An empty lower field stops both writes.
        QTest::newRow("m3/h range, bad lower: nothing")
            << QStringList{"m3ch=", "m3ch2=1"} << "entrym3ch" << QStringList{};

        add_output_rows(1);
        add_output_rows(2);

        // Test mode вкл. is entry 1.
        QTest::newRow("output test mode on") << QStringList{"@Тест УВ", "test_mode_list=вкл."}
                                             << "entrytestmode" << QStringList{w(400168, 1)};
        // F1 and F2 go out in tenths of a hertz, rounded to nearest: 12.34 gives 123 and 12.36
        // gives 124.
        QTest::newRow("F1 and F2 to the nearest tenth")
            << QStringList{"@Тест УВ", "f1=12.34", "f2=12.36"} << "entryf12"
            << QStringList{w(416420, 123), w(416421, 124)};
        // 12.25 is a tie and goes to the even 122, while 12.35 gives 123.
        QTest::newRow("F1 tie to even, F2 below its tie")
            << QStringList{"@Тест УВ", "f1=12.25", "f2=12.35"} << "entryf12"
            << QStringList{w(416420, 122), w(416421, 123)};
        QTest::newRow("F1 12.5 and F2 0")
            << QStringList{"@Тест УВ", "f1=12.5", "f2=0"} << "entryf12"
            << QStringList{w(416420, 125), w(416421, 0)};
        // 6553.5 gives 65535, the 16-bit maximum; 6553.6 would be 65536, so F2 is refused after F1
        // was written.
        QTest::newRow("F2 above 6553.5 Hz refused: F1 stands")
            << QStringList{"@Тест УВ", "f1=6553.5", "f2=6553.6"} << "entryf12"
            << QStringList{w(416420, 65535)};
        // F1 = 1 goes out as 10 tenths before F2 fails.
        QTest::newRow("F2 not a number: F1 stands") << QStringList{"@Тест УВ", "f1=1", "f2=abc"}
                                                    << "entryf12" << QStringList{w(416420, 10)};
        // An infinite F1 stops both writes.
        QTest::newRow("F1 infinite: nothing")
            << QStringList{"@Тест УВ", "f1=inf", "f2=1"} << "entryf12" << QStringList{};
        // The range write comes before the link write; both 4-20 mA and Тест are entry 2 of their
        // lists.
        QTest::newRow("current output range and link")
            << QStringList{"@Токовый выход", "range_work:4-20 mA", "connection_current:Тест"}
            << "entrycurrentexit" << QStringList{w(400058, 2), w(400056, 2)};
        QTest::newRow("current output defaults")
            << QStringList{"@Токовый выход"} << "entrycurrentexit"
            << QStringList{w(400058, 0), w(400056, 0)};
        // The smoothing constant is set with the link on Расход.
        QTest::newRow("smoothing constant")
            << QStringList{"@Токовый выход", "connection_current:Расход", "smoothing_constant=17"}
            << "entrysmoothing_constant" << QStringList{w(400060, 17)};
        // The field's default text 0.0 is not whole, so pressing without typing writes nothing.
        QTest::newRow("smoothing constant default 0.0 is not whole")
            << QStringList{"@Токовый выход", "connection_current:Расход"}
            << "entrysmoothing_constant" << QStringList{};
        // 256 does not fit 8 bits and is refused.
        QTest::newRow("smoothing constant 256 refused")
            << QStringList{"@Токовый выход", "connection_current:Расход", "smoothing_constant=256"}
            << "entrysmoothing_constant" << QStringList{};
        // The flow and test upper limits both go to 449191, and both lower limits to 449195.
        QTest::newRow("flow upper limit")
            << QStringList{"@Токовый выход", "connection_current:Расход", "high_limit=321.5"}
            << "entryentryhighlimit" << QStringList{wf(449191, 321.5f)};
        QTest::newRow("flow lower limit")
            << QStringList{"@Токовый выход", "connection_current:Расход", "low_limit=-2"}
            << "entrylow_limit" << QStringList{wf(449195, -2.0f)};
        QTest::newRow("mass upper limit")
            << QStringList{"@Токовый выход", "connection_current:Расход", "high_limitkg=45.75"}
            << "entryhighlimitkg" << QStringList{wf(449489, 45.75f)};
        QTest::newRow("mass lower limit")
            << QStringList{"@Токовый выход", "connection_current:Расход", "low_limitkg=1"}
            << "entrylowlimitkg" << QStringList{wf(449491, 1.0f)};
        QTest::newRow("test upper limit")
            << QStringList{"@Токовый выход", "connection_current:Тест", "high_limit_test=250"}
            << "entryhighlimittest" << QStringList{wf(449191, 250.0f)};
        QTest::newRow("test lower limit")
            << QStringList{"@Токовый выход", "connection_current:Тест", "low_limit_test=0.5"}
            << "entrylowlimittest" << QStringList{wf(449195, 0.5f)};
        QTest::newRow("test flow")
            << QStringList{"@Токовый выход", "connection_current:Тест", "consumption_test=33.3"}
            << "entryconsumptiontest" << QStringList{wf(449431, 33.3f)};

        // The second pick replaces the first; Высокий is 0 on the wire and Низкий is 1.
        QTest::newRow("control input high")
            << QStringList{"@Вход управл.", "active_level:Низкий", "active_level:Высокий"}
            << "entryactivelevel" << QStringList{w(400149, 0)};
        QTest::newRow("control input low") << QStringList{"@Вход управл.", "active_level:Низкий"}
                                           << "entryactivelevel" << QStringList{w(400149, 1)};
        QTest::newRow("network address") << QStringList{"@Связь", "address_connection=1"}
                                         << "entryaddressconnection" << QStringList{w(400001, 1)};
        // Network addresses above 255 are refused.
        QTest::newRow("network address 256 refused")
            << QStringList{"@Связь", "address_connection=256"} << "entryaddressconnection"
            << QStringList{};
        QTest::newRow("RTS delay")
            << QStringList{"@Связь", "rts=120"} << "entryrts" << QStringList{w(400002, 120)};
        // 115200 is the last of the eight rate entries, so 7 goes out.
        QTest::newRow("bit rate 115200") << QStringList{"@Связь", "rate_list=115200"} << "entryrate"
                                         << QStringList{w(400003, 7)};
        QTest::newRow("inter-byte delay")
            << QStringList{"@Связь", "delay=300"} << "entrydelay" << QStringList{w(416385, 300)};
        // 65536 does not fit 16 bits and is refused.
        QTest::newRow("inter-byte delay 65536 refused")
            << QStringList{"@Связь", "delay=65536"} << "entrydelay" << QStringList{};
        QTest::newRow("protocol ASCII") << QStringList{"@Связь", "protocol_list=ASCII"}
                                        << "entryprotocol" << QStringList{w(400069, 1)};
        QTest::newRow("HART short address") << QStringList{"@HART", "short_adress=15"}
                                            << "writeshortadress" << QStringList{w(400195, 15)};
        QTest::newRow("HART current formation on")
            << QStringList{"@HART", "current_formulation_list=вкл."} << "writecurrentformulation"
            << QStringList{w(400196, 1)};
        // Values go out in the button's order, so 449499 precedes 449497 and the references are
        // not ascending.
        QTest::newRow("HART values in order")
            << QStringList{"@HART", "time_current=0.5", "fix_current=12", "q_low=1.5", "q_high=99"}
            << "writeparams"
            << QStringList{wf(449493, 0.5f), wf(449495, 12.0f), wf(449499, 1.5f),
                           wf(449497, 99.0f)};
        // A bad flow for 4 mA stops the sequence there; the flow for 20 mA after it is not written
        // either.
        QTest::newRow("HART flow for 4 mA not a number: two stand")
            << QStringList{"@HART", "time_current=0.5", "fix_current=12", "q_low=x", "q_high=99"}
            << "writeparams" << QStringList{wf(449493, 0.5f), wf(449495, 12.0f)};
        QTest::newRow("HART test mode on") << QStringList{"@HART", "test_mode_hart_list=вкл."}
                                           << "writetestmode" << QStringList{w(400197, 1)};
        QTest::newRow("HART test flow")
            << QStringList{"@HART", "test_consumption=2.75"} << "clickwritetestconsumption"
            << QStringList{wf(449501, 2.75f)};
    }
    // Each row runs on a fresh tab, so only the setup listed in that row has been applied.
    void writes() {
        QFETCH(QStringList, setup);
        QFETCH(QString, button);
        QFETCH(QStringList, traffic);
        apply(setup);
        // apply only sets widgets; a write at this point would mean a pick reached the meter on
        // its own.
        QVERIFY(meter().log().empty());  // choosing and picking write nothing
        press(tab, button);
        // An exact comparison: missing, extra or reordered writes all fail.
        QCOMPARE(take_traffic(meter()), traffic);
    }

    // The meter's own address, from "Сетевой адрес" (Связь) or "Адрес" (Настройки
    // связи): one Modbus reserves (248..255) goes out only after "Да" to a warning.
    void reserved_address_asks_first_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("written");
        // Each case runs through both handlers: the main page's Связь button and the settings
        // page's writeadress button.
        for (const char* handler : {"entryaddressconnection", "writeadress"}) {
            auto row = [&](const char* what, int address, const QString& answer, bool written) {
                QTest::addRow("%s, %d, %s", handler, address, what)
                    << QString(handler) << address << answer << written;
            };
            row("yes", 250, "Да", true);
            row("no", 250, "Нет", false);
            // An empty answer closes the box without a choice, and nothing is written.
            row("box closed", 250, "", false);
            // 248 is the lowest reserved address, and 255 the highest.
            row("yes", 248, "Да", true);
            row("no", 255, "Нет", false);
            // 247 is the highest ordinary address: no question, and the write goes out.
            row("no question", 247, "", true);
        }
    }
    void reserved_address_asks_first() {
        QFETCH(QString, handler);
        QFETCH(int, address);
        QFETCH(QString, answer);
        QFETCH(bool, written);
        // The settings page is owned only for the writeadress case and is destroyed when the test
        // ends.
        std::unique_ptr<Tab9> settings;
        QWidget* page = tab;
        if (handler == "writeadress") {
            settings = std::make_unique<Tab9>(nullptr);
            page = settings.get();
            type_into(page, "adress_settings", QString::number(address));
        } else {
            apply({"@Связь", "address_connection=" + QString::number(address)});
        }
        // Answers the warning box with `answer` and records each question shown in `asked`, so no
        // modal box blocks the test.
        QuestionAnswer question(answer);
        press(page, handler);
        // The expected title and body joined by "|", with the address filled in twice.
        const QString warning = QStringLiteral(
                                    "Внимание|Адреса 248–255 зарезервированы стандартом "
                                    "Modbus: многие ведущие устройства не смогут связаться с "
                                    "прибором по адресу %1.\nЗаписать адрес %1?")
                                    .arg(address);
        // The question is expected only from 248 upward.
        QCOMPARE(question.asked, address >= 248 ? QStringList{warning} : QStringList{});
        const auto log = meter().log();
        // Exactly one request when written, none otherwise.
        QCOMPARE(log.size(), size_t(written ? 1 : 0));
        if (written) {
            // Unit 1, function 6, register offset 0 (400001), high byte 0 and the address as the
            // low byte, followed by the CRC.
            std::vector<uint8_t> frame{1, 6, 0, 0, 0, uint8_t(address)};  // 400001
            sim::append_crc(frame);
            QCOMPARE(log[0].raw, frame);
        }
    }

    // For every radio group and list: the entry picked by its visible text and the
    // value that reaches the meter.
    void visible_text_to_wire_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        // Entry i of texts goes out as offset + i·step, so the order of texts must match the
        // meter's values.
        auto rows = [](const QString& what, const QStringList& setup, const QString& pick,
                       const QString& button, int reference, const QStringList& texts, int step = 1,
                       int offset = 0) {
            for (int i = 0; i < texts.size(); ++i)
                QTest::newRow(qPrintable(what + " " + texts[i]))
                    << setup << pick + texts[i] << button << w(reference, offset + i * step);
        };
        rows("main filter", {}, "const_main_filter_list=", "entryfilter", 400137,
             {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
        // Fast filter values follow list order: "3" is 0 up to "6 + доп." as 5.
        rows("fast filters", {}, "number_fast_filter_list=", "entryfilter", 400138,
             {"3", "5", "6", "3 + доп.", "5 + доп.", "6 + доп."});
        rows("averaging", {}, "time_qsr_list=", "entryqsr", 400194,
             {"1 мин", "2 мин", "3 мин", "4 мин", "5 мин", "6 мин", "7 мин", "8 мин", "9 мин",
              "10 мин"});
        // The list order gives the wire value: Обратное направление потока is 0 and Q > Qмакс.
        // польз. is 9.
        const QStringList events = {"Обратное направление потока",
                                    "Q > Qнаиб",
                                    "Любая ошибка",
                                    "Реле дозатора",
                                    "Флаг наличия питания (высокий)",
                                    "Проводимость вне диапазона",
                                    "Пустая труба",
                                    "Расход вне польз. диапазона",
                                    "Q < Qмин. польз.",
                                    "Q > Qмакс. польз."};
        for (int n : {1, 2}) {
            const QString uv = QStringLiteral("uv%1").arg(n);
            const QString at = QStringLiteral("@УВ%1").arg(n);
            const OutputRegs& r = output_regs[n - 1];
            rows("type " + uv, {at}, "type_" + uv + ":", "write" + uv, r.type,
                 {"Отключен", "Логический", "Импульсный", "Частотный"});
            // Step 128: Низкий leaves the type value 0 and Высокий adds 128 to it.
            rows("level " + uv, {at}, "level_" + uv + ":", "write" + uv, r.type,
                 {"Низкий", "Высокий"}, 128);
            // The event group exists only while the type is Логический, as each output's sub-tab
            // shows just the picked type's fields.
            rows("event " + uv, {at, "type_" + uv + ":Логический"}, "event_" + uv + ":",
                 "entryevent" + uv, r.link, events);
            rows("impulse link " + uv, {at, "type_" + uv + ":Импульсный"},
                 "impulse_link_" + uv + ":", "entryimpuls" + uv, r.link,
                 {"Объем (масса) по модулю", "Положительный объем (масса)",
                  "Отрицательный объем (масса)", "Имп. окончания дозирования"});
            rows("frequency link " + uv, {at, "type_" + uv + ":Частотный"}, "freq_link_" + uv + ":",
                 "entryfreq" + uv, r.link,
                 {"Расход по модулю", "Положительный расход", "Отрицательный расход"});
        }
        rows("output test", {"@Тест УВ"}, "test_mode_list=", "entrytestmode", 400168,
             {"выкл.", "вкл."});
        rows("current range", {"@Токовый выход"}, "range_work:", "entrycurrentexit", 400058,
             {"0-5 mA", "0-20 mA", "4-20 mA"});
        // The order is inverted here: Высокий is 0 and Низкий is 1.
        rows("control input", {"@Вход управл."}, "active_level:", "entryactivelevel", 400149,
             {"Высокий", "Низкий"});
        rows("bit rate", {"@Связь"}, "rate_list=", "entryrate", 400003,
             {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
        rows("protocol", {"@Связь"}, "protocol_list=", "entryprotocol", 400069, {"RTU", "ASCII"});
        rows("current formation", {"@HART"}, "current_formulation_list=", "writecurrentformulation",
             400196, {"выкл.", "вкл."});
        rows("HART test mode", {"@HART"}, "test_mode_hart_list=", "writetestmode", 400197,
             {"выкл.", "вкл."});
        // the current output's link is the second write of its button
        const QStringList links = {"Нет", "Расход", "Тест"};
        // The current link list gives Нет 0, Расход 1 and Тест 2 on 400056.
        for (int i = 0; i < links.size(); ++i)
            QTest::newRow(qPrintable("current link " + links[i]))
                << QStringList{"@Токовый выход"} << "connection_current:" + links[i]
                << "entrycurrentexit" << w(400056, i);
    }
    // Runs the setup first and the pick after it, on a fresh tab.
    void visible_text_to_wire() {
        QFETCH(QStringList, setup);
        QFETCH(QString, pick);
        QFETCH(QString, button);
        QFETCH(QString, request);
        apply(setup);
        apply({pick});
        press(tab, button);
        const QStringList traffic = take_traffic(meter());
        // Contains rather than equal, because some buttons write more than one register.
        QVERIFY2(traffic.contains(request), qPrintable(traffic.join(", ")));
    }

    // Typed values and picks survive every rebuild: a type or link pick, another
    // sub-tab and back, and the end of read-all for the fields it does not read.
    void rebuilds_keep_values() {
        // Fills the impulse view of УВ1 before switching its type away.
        apply({"@УВ1", "type_uv1:Импульсный", "level_uv1:Высокий", "period_impulse_uv1=777",
               "koe_kp_uv1=3.5", "impulse_link_uv1:Имп. окончания дозирования"});
        apply(
            {"type_uv1:Частотный", "max_frequence_uv1=900", "freq_link_uv1:Положительный расход"});
        // After switching to Частотный the impulse fields are removed, so the values seen later
        // can only come from what the rebuild kept.
        QVERIFY(!tab->findChild<QLineEdit*>("period_impulse_uv1"));  // only the picked type
        // Goes through Логический and back to Импульсный: two rebuilds that must restore the typed
        // period, KP, link and level.
        apply({"type_uv1:Логический", "event_uv1:Любая ошибка", "type_uv1:Импульсный"});
        QCOMPARE(find<QLineEdit>(tab, "period_impulse_uv1")->text(), QStringLiteral("777"));
        QCOMPARE(find<QLineEdit>(tab, "koe_kp_uv1")->text(), QStringLiteral("3.5"));
        QCOMPARE(radio_text(tab, "impulse_link_uv1"), QStringLiteral("Имп. окончания дозирования"));
        QCOMPARE(radio_text(tab, "level_uv1"), QStringLiteral("Высокий"));
        // Fills fields across every other sub-tab and flips the current link Расход → Тест →
        // Расход, each a rebuild.
        apply({"@Связь", "rate_list=2400", "rts=7", "@HART", "q_high=5.5",
               "test_mode_hart_list=вкл.", "@Тест УВ", "f1=3.3", "@Вход управл.",
               "active_level:Низкий", "@Токовый выход", "connection_current:Расход",
               "high_limit=44", "range_work:0-20 mA", "connection_current:Тест",
               "high_limit_test=55", "connection_current:Расход"});
        QCOMPARE(find<QLineEdit>(tab, "high_limit")->text(), QStringLiteral("44"));
        // Changes УВ2's type and returns to УВ1, whose choices must still be shown.
        apply({"@УВ2", "type_uv2:Частотный", "@УВ1"});
        QCOMPARE(config::flag_uv2, 1);
        QCOMPARE(config::flag_current_exit, 1);
        QCOMPARE(radio_text(tab, "type_uv1"), QStringLiteral("Импульсный"));
        QCOMPARE(find<QLineEdit>(tab, "period_impulse_uv1")->text(), QStringLiteral("777"));
        apply({"type_uv1:Частотный"});
        QCOMPARE(find<QLineEdit>(tab, "max_frequence_uv1")->text(), QStringLiteral("900"));
        QCOMPARE(radio_text(tab, "freq_link_uv1"), QStringLiteral("Положительный расход"));
        apply({"type_uv1:Логический"});
        QCOMPARE(radio_text(tab, "event_uv1"), QStringLiteral("Любая ошибка"));
        apply({"@Связь"});
        QCOMPARE(find<QComboBox>(tab, "rate_list")->currentText(), QStringLiteral("2400"));
        QCOMPARE(find<QLineEdit>(tab, "rts")->text(), QStringLiteral("7"));
        apply({"@HART"});
        QCOMPARE(find<QLineEdit>(tab, "q_high")->text(), QStringLiteral("5.5"));
        QCOMPARE(find<QComboBox>(tab, "test_mode_hart_list")->currentText(),
                 QStringLiteral("вкл."));
        apply({"@Тест УВ"});
        QCOMPARE(find<QLineEdit>(tab, "f1")->text(), QStringLiteral("3.3"));
        apply({"@Вход управл."});
        QCOMPARE(radio_text(tab, "active_level"), QStringLiteral("Низкий"));
        apply({"@Токовый выход"});
        QCOMPARE(radio_text(tab, "range_work"), QStringLiteral("0-20 mA"));
        QCOMPARE(find<QLineEdit>(tab, "high_limit")->text(), QStringLiteral("44"));
        apply({"connection_current:Тест"});
        QCOMPARE(find<QLineEdit>(tab, "high_limit_test")->text(), QStringLiteral("55"));
        // Picking, typing and switching sub-tabs put nothing on the wire.
        QVERIFY(meter().log().empty());  // none of this reaches the meter

        // what each rebuilt sub-tab shows is also what its buttons write
        apply({"@УВ1", "type_uv1:Импульсный"});
        press(tab, "entryperiodimpulseuv1");
        press(tab, "writeuv1");
        QCOMPARE(take_traffic(meter()), (QStringList{w(416417, 777), w(400154, 130)}));
    }

    // A rebuild never leaves two buttons for one value in a group, so a read marks
    // the button the user sees.
    void read_marks_the_shown_button_after_rebuilds() {
        // Three type switches rebuild the event group; it must still hold one button per entry,
        // ten in all.
        apply({"@УВ2", "type_uv2:Логический", "type_uv2:Импульсный", "type_uv2:Логический"});
        QCOMPARE(tab->uv2.event->group()->buttons().size(), 10);
        // УВ1 type 0; УВ2 type 129 = Логический 1 + Высокий 128; УВ2 link 8, which is Q < Qмин.
        // польз. in the event list.
        meter().set_word(400154, 0);
        meter().set_word(400156, 129);
        meter().set_word(400157, 8);
        press(tab, "readall");
        // The checked button must be one of the ten current buttons, or the visible text would not
        // follow the read.
        QCOMPARE(radio_text(tab, "event_uv2"), QStringLiteral("Q < Qмин. польз."));
        QCOMPARE(radio_text(tab, "level_uv2"), QStringLiteral("Высокий"));
    }
};

QTEST_MAIN(TestMainParamsWrites)
#include "tst_main_params_writes.moc"
