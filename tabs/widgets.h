// Small pieces every tab builds with: buttons bound to handlers, labelled fields,
// showing reads, selecting list entries and radio buttons by a read value, lamps,
// and handing work from a worker thread to the user-interface thread.
#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "link/registers.h"
#include "link/sequence.h"
#include "link/ui_thread.h"
#include "meter/state_texts.h"

// Runs `handler` on every press of `button`, as a command of the link's queue (see
// run_command): after every command pressed before it, for the meter it was pressed
// for. A write value that is refused ends the handler there, silently: the writes made
// before it stand; so does "Отмена" while its exchanges are waited for.
void on_press(QAbstractButton* button, std::function<void()> handler);
// Runs `handler` now the way on_press does: a refused write value or "Отмена" ends it
// silently. For work inside a command (or outside any). Asked for while another
// handler's sequence waits on the wire, it becomes a command after that one.
void run_guarded(const std::function<void()>& handler);

// A read-all pass that must compute with a read stops when the read gives none.
struct ReadAllStopped : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The value a read-all step computes with; a failed read, or a read text that
// gives no value (std::nullopt), stops the pass.
long long value_or_stop(const IntRead& read);
template <class T>
T value_or_stop(std::optional<T> value) {
    if (!value) throw ReadAllStopped("no value to go on with");
    return *value;
}
// A text a read-all pass shows; a pass stops when there is none. A settings file open for
// editing never holds what the meter measures now: there the field shows "error" and the
// pass goes on to the settings after it.
QString value_or_stop(std::optional<QString> text);
// True while a settings file is open for editing (link/file_image.h): a read of what the
// meter measures fails there by nature, and ends no read-all pass.
bool editing_file();
// Runs a read-all pass. Its first stopping failure (ReadAllStopped or any other)
// ends it there, the fields filled so far keeping their new text, and shows one
// error box "Ошибка" / "Сбой при чтении данных" over `parent` (none for a file open for
// editing: the measured value it stopped at is in no file).
void run_read_all(QWidget* parent, const std::function<void()>& pass);

// Asks `question` in a modal yes/no box titled "Подтверждение"; true only for yes.
bool confirmed(QWidget* parent, const QString& question);

// True unless `typed` is one of the addresses Modbus reserves (248..255) and the user,
// warned that many masters will not reach the meter there, answers no. A text that is
// no whole number passes: the write refuses it.
bool reserved_address_agreed(QWidget* parent, const QString& typed);

// Escape closes `window` (a tool window beside the tabs), or, while a sequence waits on
// the wire, is its "Отмена" and leaves the window open.
void close_on_escape(QWidget* window);

// The tooltip of a write button or of a field: each register it writes, one a line,
// with the range the settings table gives it in the field's units ("400147, 0–255",
// "400135, 0–25.5"); a command or float register without a range. So the engineer can
// find the setting in the meter's register list.
QString register_tip_text(const std::vector<int>& references);
void register_tip(QWidget* widget, const std::vector<int>& references);

// A page's write buttons and fields by objectName (a radio button `name_<value>` goes
// by `name`) with the registers each writes.
struct RegisterTip {
    const char* name;
    std::vector<int> references;
};
// Sets the tooltips of `page`'s widgets from `tips`, and again on the content that
// replace_content puts into the page later (sub-tabs built anew).
void register_tips(QWidget* page, std::vector<RegisterTip> tips);

// A push button whose objectName is its handler's name.
QPushButton* make_button(const QString& text, const QString& handler_name, QWidget* parent,
                         std::function<void()> handler);

// A label for `field`, set as its buddy and as the field's accessible name.
QLabel* label_for(QWidget* field, const QString& text, QWidget* parent, bool bold = false);
QLabel* bold_label(const QString& text, QWidget* parent);

// An editable one-line field; objectName names the setting it holds.
QLineEdit* make_entry(const QString& name, const QString& text, QWidget* parent);
// A sunken read-only display field.
QLineEdit* make_display(const QString& name, const QString& text, QWidget* parent);
// A read-only drop-down list whose entry position is the value it stands for.
QComboBox* make_list(const QString& name, const QStringList& entries, int current, QWidget* parent);

// A titled frame (an empty title: an untitled one) with a grid layout inside.
QGroupBox* make_frame(const QString& title, QWidget* parent);
// A sunken horizontal rule between groups of rows.
QFrame* make_separator(QWidget* parent);
// The grid layout of a frame or page, made on first use.
QGridLayout* grid(QWidget* widget);

// Shows what a read gave ("error" for a failed read).
void show_read(QLineEdit* field, const IntRead& read);
void show_read(QLineEdit* field, const QString& read);

// Selects the entry whose position equals the read value; a failed read or a value
// with no entry leaves the list as it was.
void select_entry(QComboBox* list, const IntRead& read);

// A group of radio buttons standing for one register value. The value may be one
// that has no button: then no button is marked, and the value is still what a
// write sends.
class RadioChoice : public QObject {
    Q_OBJECT
public:
    explicit RadioChoice(QObject* parent = nullptr);
    // Adds a button for `value`; objectName is `name`.
    QRadioButton* add(int value, const QString& text, const QString& name, QWidget* parent);
    int value() const { return value_; }
    void set(int value);
    // Takes a read value in [low, high]; anything else leaves the choice as it was.
    void take(const IntRead& read, int low, int high);
    QButtonGroup* group() const { return group_; }

private:
    QButtonGroup* group_;
    int value_ = 0;
};

// A titled frame holding one radio button of `choice` per (value, text), top to
// bottom; each button's objectName is `name` + "_" + its value. The grid has the
// buttons in column 0, so a write button can go in column 1.
QGroupBox* make_choice_frame(const QString& title, RadioChoice* choice, const QString& name,
                             const QList<std::pair<int, QString>>& buttons, QWidget* parent);

// A field of content that is built anew (a sub-tab rebuilt on selection): the text
// outlives the entry showing it, and each new entry starts from it.
class KeptEntry {
public:
    KeptEntry(const QString& name, const QString& text) : name_(name), text_(text) {}
    // A new entry (a display when `read_only`) holding the kept text.
    QLineEdit* make(QWidget* parent, bool read_only = false);
    QString text() const;
    void set(const QString& text);
    const QString& name() const { return name_; }
    // The entry showing the text now; null while none does.
    QLineEdit* shown() const { return shown_; }

private:
    QString name_;
    QString text_;
    QPointer<QLineEdit> shown_;
};

// How a field's number becomes its register's: the register holds the typed value
// times `factor` (a cut-off in per cent: tenths, factor 10). A refused value's range
// is shown in the field's units, with `decimals` digits for a whole register.
struct FieldScale {
    double factor = 1;
    int decimals = 0;
};

// What the field of a refused value says about it: "Не число", or "Вне диапазона:
// от 0 до 255" with the register's range in the field's units.
QString refusal_text(const ValueRefused& refused, FieldScale scale = {});
// What the field of a value the meter refused with an exception says about it.
QString meter_refusal_text(int exception_code);
// Runs `convert_and_write`, the conversion of `field`'s text and its write. A value it
// refuses marks the field (a red frame, the reason as its tooltip and accessible
// description) until its text changes (the user edits it, or a read fills it), and
// ends the handler as any refusal does. A write the meter refuses with an exception
// marks it the same way, and the handler goes on.
void marking_refusal(QLineEdit* field, const std::function<void()>& convert_and_write,
                     FieldScale scale = {});
void marking_refusal(const KeptEntry& field, const std::function<void()>& convert_and_write,
                     FieldScale scale = {});
// True while `field` carries the mark of a refused value.
bool refusal_marked(const QLineEdit* field);

// The writes of a field's text, as write_x(field->text(), reference), marking the
// field when its text is refused.
void write_discrete(QLineEdit* field, int reference);
void write_discrete_16(QLineEdit* field, int reference);
void write_discrete_32(QLineEdit* field, int reference);
void write_signed_32(QLineEdit* field, int reference);
void write_entry(QLineEdit* field, int reference);
void write_discrete(const KeptEntry& field, int reference);
void write_discrete_16(const KeptEntry& field, int reference);
void write_entry(const KeptEntry& field, int reference);

// A read-only list of content that is built anew: the entry shown outlives the list.
class KeptList {
public:
    KeptList(const QString& name, const QStringList& entries, int current)
        : name_(name), entries_(entries), index_(current) {}
    QComboBox* make(QWidget* parent);
    int index() const { return index_; }
    void set(int index);
    const QStringList& entries() const { return entries_; }

private:
    QString name_;
    QStringList entries_;
    int index_;
    QPointer<QComboBox> shown_;
};

void show_read(KeptEntry& field, const IntRead& read);
void show_read(KeptEntry& field, const QString& read);
// As select_entry for a list: a failed read or a value with no entry changes nothing.
void select_entry(KeptList& list, const IntRead& read);

// Puts `content` into `holder` in place of what it held. The old content leaves the
// widget tree at once (so its radio buttons no longer count in their groups and its
// names are not found twice) and is deleted once control returns to the event loop,
// since the press that asked for the rebuild may come from inside it.
void replace_content(QWidget* holder, QWidget* content);

// Shows `text` in `field` from a worker thread, in the order handed over.
void show_from_worker(QLineEdit* field, const QString& text);

// The colour a lamp shows.
enum class LampColor { grey, red, green };

// A drawn circular lamp. Its accessible name is its text and its accessible
// description the colour it shows, so a screen reader can tell a lit lamp.
class Lamp : public QWidget {
    Q_OBJECT
public:
    Lamp(const QString& name, const QString& text, QWidget* parent, int diameter = 16);
    void setColor(LampColor color);
    LampColor color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LampColor color_ = LampColor::grey;
    int diameter_;
};

// A push button that carries its current action and tells watchers whenever its
// text is written, so two connect buttons can mirror each other.
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    ActionButton(const QString& text, const QString& name, QWidget* parent);
    void writeText(const QString& text);  // sets the text and tells the watchers
    std::function<void()> action;

signals:
    void textWritten(const QString& text);
};
