/*
 * Gives the tests a simulated meter reached through the real link library, a readable form of the
 * meter's traffic, and ways to drive widgets as a user does. MeterLink loads the library, starts
 * the meter and opens the link through config::c_program. wire and take_traffic turn the meter's
 * request log into short lines. The widget helpers find children by objectName and click or set
 * them, and record a test failure through QVERIFY2 or QFAIL when something is missing.
 * MessageBoxCatcher polls for modal message boxes and closes them so handlers do not block.
 */
#include "fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <cstring>

#include "app/busy_panel.h"
#include "app/startup.h"
#include "link/linklib.h"
#include "state/config.h"
#include "tabs/widgets.h"

// Without the library no test can run, so a failure fills `error` and qFatal ends the whole
// program instead of failing one test.
void load_link_library_for_tests() {
    std::string error;
    if (!start_monitor(error)) qFatal("%s", error.c_str());
    install_busy_panel();
}

// The library is loaded before the meter starts; a meter that does not start also ends the
// program.
MeterLink::MeterLink(sim::Options options) : meter(options), address(options.slave) {
    load_link_library_for_tests();
    if (!meter.start()) qFatal("the simulated meter did not start");
}

// The link is closed first, then the meter stops serving its port.
MeterLink::~MeterLink() {
    close();
    meter.stop();
}

// The retry count is stored globally, so it holds for every later request until the next open. The
// timeout is passed in microseconds: the default 150 ms becomes 150000. A zero return code counts
// as opened. Whatever the meter logged while the link opened is dropped, so take_traffic returns
// only what the test itself caused.
bool MeterLink::open(int response_ms, int tries) {
    config::number_of_retries = tries;
    int rc = config::c_program->build_server(address, meter.port().c_str(), 19200, 'N', 0,
                                             response_ms * 1000, 0, 20000);
    meter.clear_log();
    return rc == 0;
}

// The guard makes close do nothing while no library program is loaded.
void MeterLink::close() {
    if (config::c_program) config::c_program->close_connection();
}

QString MeterLink::port() const { return QString::fromStdString(meter.port()); }

// A frame that is not valid becomes "BAD" followed by each raw byte as two lowercase hex digits,
// so bytes 1 and 255 give "BAD 01 ff". Functions 6 and 16 both print as "W", so one write and
// several writes differ only in how many values follow. Any function not listed prints as "FN n".
QString wire(const sim::Request& r) {
    if (!r.valid) {
        QString line = QStringLiteral("BAD");
        for (uint8_t b : r.raw) line += QStringLiteral(" %1").arg(b, 2, 16, QChar('0'));
        return line;
    }
    switch (r.function) {
        case 3:
            return QStringLiteral("R %1 %2").arg(r.reference()).arg(r.count);
        case 4:
            return QStringLiteral("I %1 %2").arg(r.reference()).arg(r.count);
        case 6:
        case 16: {
            QString line = QStringLiteral("W %1").arg(r.reference());
            for (uint16_t v : r.values) line += QStringLiteral(" %1").arg(v);
            return line;
        }
        case 17:
            return QStringLiteral("ID");
        case 8:
            return QStringLiteral("RESET");
    }
    return QStringLiteral("FN %1").arg(r.function);
}

QStringList wire(const std::vector<sim::Request>& log) {
    QStringList lines;
    for (const auto& r : log) lines << wire(r);
    return lines;
}

// The log is read and then cleared, so each call returns only what was sent since the previous
// call.
QStringList take_traffic(sim::Meter& meter) {
    QStringList lines = wire(meter.log());
    meter.clear_log();
    return lines;
}

// The float's bits are copied whole and split into two 16-bit words, high first, each printed in
// decimal. For example, 1000.0f has the bits 0x447A0000 and gives "17530 0".
QString float_words(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return QStringLiteral("%1 %2").arg(bits >> 16).arg(bits & 0xFFFF);
}

// On a missing button QVERIFY2 records the failure and returns from this helper only. The caller
// goes on running.
void press(QWidget* root, const QString& name) {
    auto* button = find<QAbstractButton>(root, name);
    QVERIFY2(button, qPrintable("no button " + name));
    button->click();
}

void type_into(QWidget* root, const QString& name, const QString& text) {
    auto* field = find<QLineEdit>(root, name);
    QVERIFY2(field, qPrintable("no field " + name));
    field->setText(text);
}

// The timer is a child of the catcher, so polling stops when the catcher is destroyed. It fires
// only while an event loop runs, such as the loop of a modal box.
MessageBoxCatcher::MessageBoxCatcher() {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &MessageBoxCatcher::look);
    timer->start(10);
}

// done(Ok) ends the box's exec with Ok as its result, so the code that showed the box continues as
// if the user had pressed OK.
void MessageBoxCatcher::look() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen << box->windowTitle() + "|" + box->text();
        box->done(QMessageBox::Ok);
    }
}

// A button must match the text exactly, appear only once in the group and be shown below `root`.
// click() checks the button and emits clicked, as a user's click does.
void pick_radio(QWidget* root, const QString& group, const QString& text) {
    auto* choice = root->findChild<RadioChoice*>(group);
    QVERIFY2(choice, qPrintable("no radio group " + group));
    QAbstractButton* picked = nullptr;
    for (QAbstractButton* button : choice->group()->buttons()) {
        if (button->text() != text) continue;
        QVERIFY2(!picked, qPrintable("two buttons read " + text + " in " + group));
        picked = button;
    }
    QVERIFY2(picked, qPrintable("no button " + text + " in " + group));
    QVERIFY2(picked->isVisibleTo(root), qPrintable("button " + text + " is not shown"));
    picked->click();
}

// The text after the first colon is kept whole, including any later colons. Every button with a
// different text is clicked before pick_radio clicks the wanted one.
void pick_radio_afresh(QWidget* root, const QString& group_and_text) {
    const QString group = group_and_text.section(':', 0, 0);
    const QString text = group_and_text.section(':', 1);
    auto* choice = root->findChild<RadioChoice*>(group);
    QVERIFY2(choice, qPrintable("no radio group " + group));
    for (QAbstractButton* other : choice->group()->buttons())
        if (other->text() != text) other->click();
    pick_radio(root, group, text);
}

// Returns a text instead of failing, so a QCOMPARE on the result shows what went wrong.
QString radio_text(QWidget* root, const QString& group) {
    auto* choice = root->findChild<RadioChoice*>(group);
    if (!choice) return QStringLiteral("no group ") + group;
    QAbstractButton* checked = choice->group()->checkedButton();
    return checked ? checked->text() : QStringLiteral("none");
}

// An item with a colon goes to pick_radio only when its part before the colon names a RadioChoice.
// Any other item is split at the first '=', so "density=1:2" sets the field "density". Lookup
// order is line edit, list, radio button. A list entry must match exactly. An item with no '=' has
// an empty value, which suits a radio button's name. QFAIL skips the items that remain.
void set_widgets(QWidget* root, const QStringList& setup) {
    for (const QString& item : setup) {
        const QString group = item.section(':', 0, 0);
        if (item.contains(':') && root->findChild<RadioChoice*>(group)) {
            pick_radio(root, group, item.section(':', 1));
            continue;
        }
        const QString name = item.section('=', 0, 0), value = item.section('=', 1);
        if (auto* field = root->findChild<QLineEdit*>(name)) {
            field->setText(value);
        } else if (auto* list = root->findChild<QComboBox*>(name)) {
            QVERIFY2(list->findText(value) >= 0, qPrintable(item));
            list->setCurrentIndex(list->findText(value));
        } else if (auto* radio = root->findChild<QRadioButton*>(name)) {
            radio->click();
        } else {
            QFAIL(qPrintable("no widget " + name));
        }
    }
}

// The value is cast to 16 bits, so 65536 would wrap to 0. The fault covers only `reference`
// itself.
void set_or_fail(sim::Meter& meter, int reference, int value) {
    if (value >= 0)
        meter.set_word(reference, static_cast<uint16_t>(value));
    else
        meter.set_fault({sim::FaultKind::exception, reference, reference});
}
