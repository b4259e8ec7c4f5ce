// What every test of the monitor stands on: a simulated meter on a pty, the real
// link library, and a readable form of the traffic the meter saw.
#pragma once

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <vector>

#include "meter.h"

// Loads ./c_files/main.so (tests run in the build folder) into config::c_program.
void load_link_library_for_tests();

// A simulated meter, started, and a link to it (at its address) opened through
// build_server.
class MeterLink {
public:
    explicit MeterLink(sim::Options options = {});
    ~MeterLink();
    // Opens the link with a short response timeout so failing reads are quick.
    bool open(int response_ms = 150, int tries = 1);
    void close();
    QString port() const;

    sim::Meter meter;
    const int address;
};

// What a tab's test program stands on: one meter and link for the whole program
// (start_link/stop_link from initTestCase/cleanupTestCase) and, for every test function,
// a meter without faults, the link open and a new tab (fresh_tab/drop_tab from
// init/cleanup).
template <class Tab>
class TabOnLink {
protected:
    MeterLink* link = nullptr;
    Tab* tab = nullptr;
    sim::Meter& meter() { return link->meter; }

    void start_link() { link = new MeterLink; }
    void stop_link() { delete link; }
    // Clears the faults and holes the test before left on the meter and opens the link.
    bool reopen() {
        meter().clear_faults();
        meter().clear_holes();
        return link->open();
    }
    // reopen, then a new tab; no tab when the link does not open.
    bool fresh_tab() {
        if (!reopen()) return false;
        tab = new Tab(nullptr);
        return true;
    }
    void drop_tab() { delete tab; }
};

// One request in a line a test can compare: "R 400001 1" (holding read, count),
// "I 332799 2" (input read), "W 400147 3" (one register), "W 449467 17530 0"
// (several registers), "ID" (report slave ID), "RESET" (function 8), "BAD xx xx.." (a frame
// that failed its CRC).
QString wire(const sim::Request& request);
QStringList wire(const std::vector<sim::Request>& log);
// The traffic the meter saw since its log was last cleared, then clears it.
QStringList take_traffic(sim::Meter& meter);

// Gives the register `value`, or, for a negative value, makes the meter answer its
// reads with an exception (a failed read).
void set_or_fail(sim::Meter& meter, int reference, int value);

// The two words of a single-precision value as the meter holds them, "high low".
QString float_words(float value);

// Records and closes every modal message box while it lives, so a handler that
// shows one does not block the test. Each entry is "title|text".
class MessageBoxCatcher : public QObject {
    Q_OBJECT
public:
    MessageBoxCatcher();
    QStringList seen;

private:
    void look();
};

// Finds a widget by objectName below `root`; fails the test when there is none.
template <class T>
T* find(QWidget* root, const QString& name) {
    T* widget = root->findChild<T*>(name);
    if (!widget) qWarning("no widget named %s", qPrintable(name));
    return widget;
}

// Sets widgets by "name=value" (a field's text, a list's entry), "group:text" (clicks
// the button of the radio group `group` whose visible text is `text`, as a user picks
// it) or clicks the radio button "name".
void set_widgets(QWidget* root, const QStringList& setup);

// Clicks the shown button of the radio group (a RadioChoice named `group`) whose
// visible text is `text`; fails the test when there is none or more than one.
void pick_radio(QWidget* root, const QString& group, const QString& text);
// Picks "group:text" as pick_radio does, after marking another button of the group,
// so the pick is a change the handler must see.
void pick_radio_afresh(QWidget* root, const QString& group_and_text);
// The visible text of the marked button of a radio group; "none" when none is marked.
QString radio_text(QWidget* root, const QString& group);

// Presses the button named `name` below `root`.
void press(QWidget* root, const QString& name);
// Types `text` into the line edit named `name`, replacing what it held.
void type_into(QWidget* root, const QString& name, const QString& text);
