/*
 * Shared helpers for the tabs: factories for buttons, entries, lists, frames and lamps, wrappers
 * that turn a handler's exceptions into silence or a message box, register tooltips, and refusal
 * marks on fields. A button press goes from on_press to run_command and then refused_in_file, so
 * while a settings file is open, a press whose name or register tips point to a meter command is
 * refused with a reason. Register tips are kept in a TipTable object parented to the page and
 * found again by name, so content that replace_content puts in later gets its tips too. Writes
 * from a field go through marking_refusal, which outlines the field in red with the reason, on a
 * refused conversion or a meter exception. The next change of the field's text clears the mark.
 */
#include "widgets.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include "link/file_image.h"
#include "link/sequence.h"
#include "link/ui_text.h"
#include "link/values.h"
#include "meter/settings_table.h"

namespace {
bool refused_in_file(const QAbstractButton* button);
}  // namespace

// The open-file check runs inside the command when it executes, not at the moment of the press.
void on_press(QAbstractButton* button, std::function<void()> handler) {
    QObject::connect(button, &QAbstractButton::clicked, button, [button, handler] {
        run_command(button->text(), button, [button, handler] {
            if (!refused_in_file(button)) handler();
        });
    });
}

void run_guarded(const std::function<void()>& handler) {
    if (sequence_waiting()) {
        // another handler's sequence waits on the wire: this one is a command after it
        run_command(QString(), nullptr, handler);
        return;
    }
    // The scope spans the whole handler. ValueRefused and SequenceCancelled end it quietly, and
    // any other exception leaves this function.
    SequenceScope sequence;
    try {
        handler();
    } catch (const ValueRefused&) {
        // the field did not convert: the handler ends here, without a message
    } catch (const SequenceCancelled&) {
        // "Отмена": the sequence ends here, nothing more is sent, no message
    }
}

long long value_or_stop(const IntRead& read) {
    // Turns a failed read into ReadAllStopped, so a read-all pass ends at the first value it
    // cannot go on without.
    if (!read.ok()) throw ReadAllStopped("read failed");
    return *read.value;
}

QString value_or_stop(std::optional<QString> text) {
    // While a file is being edited, a missing text is shown as read_error and the pass goes on;
    // with a meter it stops the pass.
    if (!text && editing_file()) return read_error;
    if (!text) throw ReadAllStopped("no value to go on with");
    return *text;
}

bool editing_file() { return file_image::is_open(); }

// Any std::exception ends the pass. With a file open it ends quietly, otherwise with one error
// box.
void run_read_all(QWidget* parent, const std::function<void()>& pass) {
    try {
        pass();
    } catch (const std::exception&) {
        if (editing_file()) return;
        QMessageBox::critical(parent, ui_text("Ошибка"), ui_text("Сбой при чтении данных"));
    }
}

bool confirmed(QWidget* parent, const QString& question) {
    return QMessageBox::question(parent, ui_text("Подтверждение"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool reserved_address_agreed(QWidget* parent, const QString& typed) {
    const auto address = parse_whole(typed);
    // Only parsed values from 248 to 255 ask. Text that does not parse, or any other value,
    // returns true and leaves the check to the write itself.
    if (!address || *address < 248 || *address > 255) return true;
    const QString warning = ui_text(
                                "Адреса 248–255 зарезервированы стандартом Modbus: многие ведущие "
                                "устройства не смогут связаться с прибором по адресу %1.\n"
                                "Записать адрес %1?")
                                .arg(*address);
    // "No" by default: a slip of Enter must not put the meter out of reach
    return QMessageBox::warning(parent, ui_text("Внимание"), warning,
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

namespace {

// The register's range in the field's units, empty where none applies.
QString range_text(int reference) {
    // A reference with no known setting gets no range.
    const Setting* setting = find_setting(reference);
    if (!setting) return {};
    long long high = 0;
    switch (setting->kind) {
        case SettingKind::byte:
            high = 0xFF;
            break;
        case SettingKind::word:
            high = 0xFFFF;
            break;
        // a float has no range of its own; two registers hold a signed or an unsigned value
        case SettingKind::int32:
        case SettingKind::float32:
            return {};
    }
    const ShownUnits& units = setting->units;
    // A per of 0 means no scaling and also avoids dividing by zero, so a byte shows 0–255. With
    // times 1, per 10 and one decimal, a word gives 65535·1/10 = 6553.5, shown as 0–6553.5.
    if (units.per == 0) return QStringLiteral("0–%1").arg(high);
    const double shown = double(high) * units.times / units.per;
    return QStringLiteral("0–%1").arg(fixed_text(shown, units.decimals));
}

}  // namespace

// Gives one line per reference, joined by newlines; a reference with no setting, or a 32-bit one,
// shows only its number.
QString register_tip_text(const std::vector<int>& references) {
    QStringList lines;
    for (int reference : references) {
        const QString range = range_text(reference);
        lines << (range.isEmpty() ? QString::number(reference)
                                  : QStringLiteral("%1, %2").arg(reference).arg(range));
    }
    return lines.join('\n');
}

void register_tip(QWidget* widget, const std::vector<int>& references) {
    widget->setToolTip(register_tip_text(references));
}

namespace {

// A page's tips, kept with the page for the content built into it later.
class TipTable : public QObject {
public:
    TipTable(QWidget* page, std::vector<RegisterTip> tips) : QObject(page), tips(std::move(tips)) {
        setObjectName(QStringLiteral("register_tips"));
    }
    std::vector<RegisterTip> tips;

    // Matches every descendant by object name: the tip's name exactly, or that name plus '_' and a
    // whole number, the way make_choice_frame names radio buttons (mode_3 for tip mode). A widget
    // matched by several tips keeps the last one's text.
    void apply(QWidget* root) const {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            const QString name = widget->objectName();
            for (const RegisterTip& tip : tips) {
                const QString base = QString::fromUtf8(tip.name);
                bool radio = false;
                // toInt sets radio only when everything after the '_' is a number, so mode_x does
                // not match tip mode.
                if (name.startsWith(base + '_')) name.mid(base.size() + 1).toInt(&radio);
                if (name == base || radio) widget->setToolTip(register_tip_text(tip.references));
            }
        }
    }
};

// Walks from the widget up through its parents and returns the table of the nearest one that holds
// it, or nullptr if none does.
const TipTable* tips_above(QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        // no Q_OBJECT of its own: found by name, not by a cast Qt would pass for any object
        if (auto* table = dynamic_cast<TipTable*>(widget->findChild<QObject*>(
                QStringLiteral("register_tips"), Qt::FindDirectChildrenOnly)))
            return table;
    return nullptr;
}

// A settings file open for editing holds settings only: a press that starts or stops
// something in the meter (its write button's registers include a command), asks what it
// measures now, or resets its link, is not done, and the window is told why.
QString file_refusal(const QAbstractButton* button) {
    const QString name = button->objectName();
    if (name == QStringLiteral("startread"))
        return ui_text("открыт файл для правки, опрос возможен только с прибором");
    if (name == QStringLiteral("resetsettings"))
        return ui_text("открыт файл для правки, сброс настроек связи — только на приборе");
    // Otherwise the button's name is looked up in the nearest page's tips, and a command register
    // among its references refuses the press; a button with no tips, or with no command register
    // in them, goes ahead.
    const auto& commands = command_registers();
    if (const TipTable* table = tips_above(const_cast<QAbstractButton*>(button)))
        for (const RegisterTip& tip : table->tips)
            if (name == QString::fromUtf8(tip.name))
                for (int reference : tip.references)
                    if (std::find(commands.begin(), commands.end(), reference) != commands.end())
                        return ui_text(
                            "открыт файл для правки, команды прибору не "
                            "отправляются");
    return {};
}

// Reports and returns true only when a file is open and a reason is found; an empty reason lets
// the press go ahead.
bool refused_in_file(const QAbstractButton* button) {
    if (!file_image::is_open()) return false;
    const QString why = file_refusal(button);
    if (why.isEmpty()) return false;
    file_image::tell_refused(button->text(), why);
    return true;
}

}  // namespace

// The table is owned by the page and goes with it, and it is applied at once to what the page
// already holds.
void register_tips(QWidget* page, std::vector<RegisterTip> tips) {
    (new TipTable(page, std::move(tips)))->apply(page);
}

namespace {

// Escape pressed anywhere in a tool window and left unused by the widget with the focus.
class EscapeCloses : public QObject {
public:
    explicit EscapeCloses(QWidget* window) : QObject(window), window_(window) {}

protected:
    // Any other key, or Escape with a modifier, passes on. A plain Escape cancels a running
    // sequence instead of closing the window, and is consumed either way.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        if (sequence_running())
            cancel_sequence();
        else
            window_->close();
        return true;
    }

private:
    QWidget* window_;
};

}  // namespace

void close_on_escape(QWidget* window) { window->installEventFilter(new EscapeCloses(window)); }

QPushButton* make_button(const QString& text, const QString& handler_name, QWidget* parent,
                         std::function<void()> handler) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(handler_name);
    // With an empty handler the button gets no click handler; its object name is still set for
    // tips and open-file refusals.
    if (handler) on_press(button, std::move(handler));
    return button;
}

QLabel* label_for(QWidget* field, const QString& text, QWidget* parent, bool bold) {
    auto* label = bold ? bold_label(text, parent) : new QLabel(text, parent);
    label->setBuddy(field);
    // The label's mnemonic moves the focus to the field through setBuddy, and the field's
    // accessible name is the label's text.
    field->setAccessibleName(text);
    return label;
}

QLabel* bold_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLineEdit* make_entry(const QString& name, const QString& text, QWidget* parent) {
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    return field;
}

QLineEdit* make_display(const QString& name, const QString& text, QWidget* parent) {
    auto* field = make_entry(name, text, parent);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::TabFocus);  // still reachable by keyboard and screen reader
    QPalette palette = field->palette();
    // The base takes the window colour, so a read-only display does not look like an editable
    // entry.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field->setPalette(palette);
    return field;
}

QComboBox* make_list(const QString& name, const QStringList& entries, int current,
                     QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->addItems(entries);
    list->setCurrentIndex(current);
    return list;
}

QGroupBox* make_frame(const QString& title, QWidget* parent) {
    auto* frame = new QGroupBox(title, parent);
    new QGridLayout(frame);
    return frame;
}

QFrame* make_separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QGridLayout* grid(QWidget* widget) {
    // make_frame's frames already have a grid, so repeated grid(frame) calls add to the same
    // layout.
    if (auto* layout = qobject_cast<QGridLayout*>(widget->layout())) return layout;
    return new QGridLayout(widget);
}

void show_read(QLineEdit* field, const IntRead& read) { field->setText(read.text()); }

void show_read(QLineEdit* field, const QString& read) { field->setText(ui_text(read)); }

void select_entry(QComboBox* list, const IntRead& read) {
    // Only a value from 0 to count−1 changes the selection; otherwise the list keeps its entry.
    if (read.in(0, list->count() - 1)) list->setCurrentIndex(static_cast<int>(*read.value));
}

RadioChoice::RadioChoice(QObject* parent) : QObject(parent), group_(new QButtonGroup(this)) {
    // The group's ids are the values given to add, so a click stores that button's value.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { value_ = id; });
}

QRadioButton* RadioChoice::add(int value, const QString& text, const QString& name,
                               QWidget* parent) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(name);
    group_->addButton(button, value);
    // A button added for the value already held starts checked.
    button->setChecked(value == value_);
    return button;
}

void RadioChoice::set(int value) {
    value_ = value;
    if (auto* button = group_->button(value)) {
        button->setChecked(true);
    } else if (auto* checked = group_->checkedButton()) {
        // no button stands for this value: none is marked
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
}

void RadioChoice::take(const IntRead& read, int low, int high) {
    // A value outside low..high leaves the choice and its buttons as they were.
    if (read.in(low, high)) set(static_cast<int>(*read.value));
}

QGroupBox* make_choice_frame(const QString& title, RadioChoice* choice, const QString& name,
                             const QList<std::pair<int, QString>>& buttons, QWidget* parent) {
    auto* frame = make_frame(title, parent);
    choice->setObjectName(name);
    int row = 0;
    for (const auto& [value, text] : buttons)
        grid(frame)->addWidget(choice->add(value, text, name + "_" + QString::number(value), frame),
                               row++, 0);
    return frame;
}

QLineEdit* KeptEntry::make(QWidget* parent, bool read_only) {
    // text_ follows every edit of the shown field and is what text() returns while no field is
    // shown.
    shown_ = read_only ? make_display(name_, text_, parent) : make_entry(name_, text_, parent);
    // The connection's context is the field itself, so it ends when the field is deleted.
    QObject::connect(shown_, &QLineEdit::textChanged, shown_,
                     [this](const QString& text) { text_ = text; });
    return shown_;
}

QString KeptEntry::text() const { return shown_ ? shown_->text() : text_; }

void KeptEntry::set(const QString& text) {
    text_ = text;
    if (shown_) shown_->setText(text);
}

namespace {

const char* const refused_property = "refused_value";
const char* const refusal_hooked_property = "refusal_hooked";

// A bound of a whole register's range in the field's units, rounded toward the
// inside of the range so that the text shown is itself accepted.
QString whole_bound_text(double bound, FieldScale scale, bool upper) {
    // Bound 1000 with factor 3 and no decimals gives 333.3…, floored to 333 as an upper bound and
    // ceiled to 334 as a lower one. Bound 65535 with factor 10 and one decimal gives 65535 tenths,
    // shown as 6553.5.
    const long long digits = static_cast<long long>(std::llround(std::pow(10, scale.decimals)));
    const long double in_digits = static_cast<long double>(bound) * digits / scale.factor;
    const long double rounded = upper ? std::floor(in_digits) : std::ceil(in_digits);
    if (scale.decimals == 0) return QString::number(static_cast<long long>(rounded));
    return fixed_text(static_cast<double>(rounded / digits), scale.decimals);
}

QString bound_text(const ValueRefused& refused, double bound, FieldScale scale, bool upper) {
    if (refused.whole) return whole_bound_text(bound, scale, upper);
    // A range that is not whole is shown to 7 significant digits, with no rounding toward the
    // inside.
    return QString::number(bound / scale.factor, 'g', 7);
}

void mark_refused(QLineEdit* field, const QString& why) {
    // A null field, such as a KeptEntry that is not shown, gets no mark.
    if (!field) return;
    field->setProperty(refused_property, true);
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #d00000; }"));
    field->setToolTip(why);
    field->setAccessibleDescription(why);
    // The clearing handler is connected only once per field; a later refusal just marks the field
    // again.
    if (field->property(refusal_hooked_property).toBool()) return;
    field->setProperty(refusal_hooked_property, true);
    // the mark speaks of the refused text: an edit, or a read that shows the meter's
    // value, takes it away
    QObject::connect(field, &QLineEdit::textChanged, field, [field] {
        // Acts only while marked, so ordinary edits leave the style and tooltip alone.
        if (!refusal_marked(field)) return;
        field->setProperty(refused_property, false);
        field->setStyleSheet(QString());
        field->setToolTip(QString());
        field->setAccessibleDescription(QString());
    });
}

}  // namespace

QString refusal_text(const ValueRefused& refused, FieldScale scale) {
    if (refused.reason == ValueRefused::Reason::not_a_number) return ui_text("Не число");
    if (refused.reason == ValueRefused::Reason::not_in_file) return ui_text("Нет в файле");
    return ui_text("Вне диапазона: от %1 до %2")
        .arg(bound_text(refused, refused.low, scale, false),
             bound_text(refused, refused.high, scale, true));
}

// Rethrows after marking, so guarded or run_guarded still ends the handler. A meter exception is
// seen only as a new failed access since entry whose code is 100 or more, which is the exception
// code plus 100.
void marking_refusal(QLineEdit* field, const std::function<void()>& convert_and_write,
                     FieldScale scale) {
    const int failed_before = failed_accesses_here();
    try {
        convert_and_write();
    } catch (const ValueRefused& refused) {
        mark_refused(field, refusal_text(refused, scale));
        throw;
    }
    // the meter's exception refuses the value as surely as a conversion does; the
    // handler goes on, as after any write the meter did not take
    if (failed_accesses_here() != failed_before && last_access_failure() >= 100)
        mark_refused(field, meter_refusal_text(last_access_failure() - 100));
}

QString meter_refusal_text(int exception_code) {
    return ui_text("Прибор отказал, исключение %1").arg(exception_code);
}

void marking_refusal(const KeptEntry& field, const std::function<void()>& convert_and_write,
                     FieldScale scale) {
    marking_refusal(field.shown(), convert_and_write, scale);
}

bool refusal_marked(const QLineEdit* field) {
    return field && field->property(refused_property).toBool();
}

void write_discrete(QLineEdit* field, int reference) {
    // Each overload converts the field's text when the write runs, and passes refusals to
    // marking_refusal with its scale left at the default.
    marking_refusal(field, [&] { write_discrete(field->text(), reference); });
}

void write_discrete_16(QLineEdit* field, int reference) {
    marking_refusal(field, [&] { write_discrete_16(field->text(), reference); });
}

void write_discrete_32(QLineEdit* field, int reference) {
    marking_refusal(field, [&] { write_discrete_32(field->text(), reference); });
}

void write_signed_32(QLineEdit* field, int reference) {
    marking_refusal(field, [&] { write_signed_32(field->text(), reference); });
}

void write_entry(QLineEdit* field, int reference) {
    marking_refusal(field, [&] { write_entry(field->text(), reference); });
}

void write_discrete(const KeptEntry& field, int reference) {
    marking_refusal(field, [&] { write_discrete(field.text(), reference); });
}

void write_discrete_16(const KeptEntry& field, int reference) {
    marking_refusal(field, [&] { write_discrete_16(field.text(), reference); });
}

void write_entry(const KeptEntry& field, int reference) {
    marking_refusal(field, [&] { write_entry(field.text(), reference); });
}

QComboBox* KeptList::make(QWidget* parent) {
    shown_ = make_list(name_, entries_, index_, parent);
    // index_ follows every change of the shown list and keeps the choice while no list is shown.
    QObject::connect(shown_, &QComboBox::currentIndexChanged, shown_,
                     [this](int index) { index_ = index; });
    return shown_;
}

void KeptList::set(int index) {
    index_ = index;
    if (shown_) shown_->setCurrentIndex(index);
}

void show_read(KeptEntry& field, const IntRead& read) { field.set(read.text()); }

void show_read(KeptEntry& field, const QString& read) { field.set(read); }

void select_entry(KeptList& list, const IntRead& read) {
    // For an empty entry list the upper bound is -1, so no read changes the index.
    if (read.in(0, list.entries().size() - 1)) list.set(static_cast<int>(*read.value));
}

void replace_content(QWidget* holder, QWidget* content) {
    auto* layout = holder->layout();
    if (!layout) layout = new QVBoxLayout(holder);
    // Each direct child except the new content is hidden, unparented and deleted later. Its
    // buttons first leave their groups, so a group that outlives them, such as a RadioChoice's,
    // keeps no button that is going away.
    for (QWidget* old : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (old == content) continue;
        for (QAbstractButton* button : old->findChildren<QAbstractButton*>())
            if (button->group()) button->group()->removeButton(button);
        old->hide();
        // Unparented at once, so the holder and findChildren stop seeing it before the deferred
        // delete happens.
        old->setParent(nullptr);
        old->deleteLater();
    }
    layout->addWidget(content);
    // The new content gets the tips of the nearest page holding them.
    if (const TipTable* tips = tips_above(holder)) tips->apply(content);
    content->show();
}

void show_from_worker(QLineEdit* field, const QString& text) {
    // field and text are captured by value, and the text is set through on_ui_thread, not on the
    // calling thread.
    on_ui_thread(field, [field, text] { field->setText(ui_text(text)); });
}

namespace {

QString color_name(LampColor color) {
    switch (color) {
        case LampColor::red:
            return ui_text("красный");
        case LampColor::green:
            return ui_text("зелёный");
        case LampColor::grey:
            break;
    }
    // Grey, and any value the switch does not list, is named grey.
    return ui_text("серый");
}

}  // namespace

Lamp::Lamp(const QString& name, const QString& text, QWidget* parent, int diameter)
    : QWidget(parent), diameter_(diameter) {
    setObjectName(name);
    setAccessibleName(text);
    // The description names the colour, so a screen reader reports the lamp's state.
    setAccessibleDescription(color_name(color_));
    // The size is the diameter plus 4, which leaves a 2-pixel margin around the circle drawn at
    // (2, 2).
    setFixedSize(sizeHint());
}

void Lamp::setColor(LampColor color) {
    // The same colour again neither repaints nor changes the description.
    if (color == color_) return;
    color_ = color;
    setAccessibleDescription(color_name(color));
    update();
}

QSize Lamp::sizeHint() const { return QSize(diameter_ + 4, diameter_ + 4); }

void Lamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_ == LampColor::red     ? QColor(220, 30, 30)
                  : color_ == LampColor::green ? QColor(30, 180, 60)
                                               : QColor(170, 170, 170);
    painter.setBrush(fill);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawEllipse(2, 2, diameter_, diameter_);
}

ActionButton::ActionButton(const QString& text, const QString& name, QWidget* parent)
    : QPushButton(text, parent) {
    setObjectName(name);
    // a connect or a close chooses the meter itself: it is never refused for another
    connect(this, &QPushButton::clicked, this, [this] {
        // action is read at every press, so the next press sees a replaced action at once; an
        // empty action makes the press do nothing.
        if (action) run_command(this->text(), this, action, nullptr, true);
    });
}

void ActionButton::writeText(const QString& text) {
    // Unlike a plain setText, this also emits textWritten for anyone following the label.
    setText(text);
    emit textWritten(text);
}
