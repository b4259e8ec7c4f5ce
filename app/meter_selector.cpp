/*
 * Keeps the meters found on one line, each an address and an identification, in meters_, and shows
 * them in a combo box whose rows match meters_ index for index. refill rebuilds the box from
 * meters_, and show_chosen then sets the selection again, since refill clears it. Picking a row
 * emits chosen with that row's address. The "+" button asks for an address through ask_address and
 * emits add_asked. Both controls start disabled until set_usable(true).
 */
#include "meter_selector.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

#include "link/ui_text.h"

// Address 247 with no identification shows as "247"; with one, as "247 — " followed by it.
QString line_meter_text(const LineMeter& meter) {
    return meter.identification.isEmpty()
               ? QString::number(meter.address)
               : QStringLiteral("%1 — %2").arg(meter.address).arg(meter.identification);
}

MeterSelector::MeterSelector(QWidget* parent) : QWidget(parent) {
    auto* label = new QLabel(ui_text("Прибор"), this);
    list = new QComboBox(this);
    list->setObjectName(QStringLiteral("meter_selector"));
    list->setAccessibleName(ui_text("Прибор"));
    label->setBuddy(list);
    // "247 — КАЛМИР КСИ Ду150 12" whole; a longer text is elided in the closed box
    list->setMinimumContentsLength(22);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    add_button = new QToolButton(this);
    add_button->setObjectName(QStringLiteral("add_meter"));
    add_button->setText(QStringLiteral("+"));
    add_button->setAccessibleName(ui_text("Добавить прибор по адресу"));
    add_button->setToolTip(ui_text("Добавить прибор по адресу"));
    // Returns nullopt when the dialog is cancelled, so add_asked is not emitted; the address range
    // is 1 to 255.
    ask_address = [this]() -> std::optional<int> {
        bool ok = false;
        const int address = QInputDialog::getInt(
            this, ui_text("Добавить прибор"), ui_text("Адрес прибора (1–255):"), 1, 1, 255, 1, &ok);
        if (!ok) return std::nullopt;
        return address;
    };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(label);
    row->addWidget(list);
    row->addWidget(add_button);

    connect(list, &QComboBox::activated, this, [this](int index) {
        // The range check keeps an index of -1 or a stale index from reading meters_.
        if (index >= 0 && index < meters_.size()) emit chosen(meters_[index].address);
    });
    connect(add_button, &QToolButton::clicked, this, [this] {
        if (auto address = ask_address()) emit add_asked(*address);
    });
    set_usable(false);
}

int MeterSelector::current_address() const {
    const int index = list->currentIndex();
    return index >= 0 && index < meters_.size() ? meters_[index].address : 0;
}

void MeterSelector::set_first(const LineMeter& meter) {
    for (qsizetype i = 0; i < meters_.size(); ++i)
        if (meters_[i].address == meter.address) meters_.removeAt(i--);
    meters_.prepend(meter);
    refill();
    show_chosen(meter.address);
}

void MeterSelector::clear() {
    meters_.clear();
    refill();
}

void MeterSelector::add(const LineMeter& meter) {
    // Read before refill clears the box, so the selection stays where it was.
    const int shown = current_address();
    bool listed = false;
    for (LineMeter& m : meters_)
        if (m.address == meter.address) {
            // An empty identification keeps the one already known.
            if (!meter.identification.isEmpty()) m.identification = meter.identification;
            listed = true;
        }
    if (!listed) meters_.append(meter);
    refill();
    show_chosen(shown);
}

void MeterSelector::show_chosen(int address) {
    QSignalBlocker quiet(list);
    for (qsizetype i = 0; i < meters_.size(); ++i)
        if (meters_[i].address == address) list->setCurrentIndex(int(i));
}

void MeterSelector::set_usable(bool usable) {
    list->setEnabled(usable);
    add_button->setEnabled(usable);
}

void MeterSelector::refill() {
    QSignalBlocker quiet(list);
    list->clear();
    for (const LineMeter& m : meters_) list->addItem(line_meter_text(m));
}
