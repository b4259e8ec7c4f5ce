/*
 * Builds the tab that reads and writes the meter's own link settings: its address, bit rate index,
 * inter-byte pause and response delay, each in one register. A row table ties each field to its
 * label, its write button's object name and the member that writes it, and register_tips matches
 * those same object names to register references for tooltips. readparameters reads the four
 * registers under one block plan. Each write runs through guarded, so a refused value ends in an
 * error box rather than leaving the handler.
 */
#include "system_settings.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "link/frames.h"
#include "link/registers.h"
#include "link/ui_text.h"
#include "tabs/widgets.h"

Tab9::Tab9(QWidget* parent) : QFrame(parent) { create_cont(); }

void Tab9::create_cont() {
    auto* page = new QVBoxLayout(this);
    page->addWidget(make_button(ui_text("Прочитать параметры"), QStringLiteral("readparameters"),
                                this, [this] { readparameters(); }),
                    0, Qt::AlignLeft);

    auto* frame = make_frame(ui_text("Настройка связи прибора"), this);
    adress_settings = make_entry(QStringLiteral("adress_settings"), QStringLiteral("1"), frame);
    rate_settings_list = make_list(QStringLiteral("rate_settings_list"), bit_rates(),
                                   bit_rates().indexOf("19200"), frame);
    pause = make_entry(QStringLiteral("pause"), QStringLiteral("0"), frame);
    delay = make_entry(QStringLiteral("delay"), QStringLiteral("50"), frame);
    // handler is the write button's object name, which the register tips below and the refusal of
    // presses while a file is open both look up.
    const struct {
        QWidget* field;
        QString label;
        QString handler;
        void (Tab9::*write)();
    } rows[] = {
        {adress_settings, ui_text("Адрес"), QStringLiteral("writeadress"), &Tab9::writeadress},
        {rate_settings_list, ui_text("Скорость, бод"), QStringLiteral("writerate"),
         &Tab9::writerate},
        {pause, ui_text("Межбайтовая пауза"), QStringLiteral("writepause"), &Tab9::writepause},
        {delay, ui_text("Задержка ответа"), QStringLiteral("writedelay"), &Tab9::writedelay},
    };
    QGridLayout* form = grid(frame);
    int row = 0;
    for (const auto& r : rows) {
        form->addWidget(label_for(r.field, r.label, frame), row, 0);
        form->addWidget(r.field, row, 1);
        // Copied out of the row, because rows is local to this function and the lambda outlives
        // it.
        auto write = r.write;
        form->addWidget(
            make_button(ui_text("Записать"), r.handler, frame, [this, write] { (this->*write)(); }),
            row++, 2);
    }
    page->addWidget(frame, 0, Qt::AlignLeft);
    page->addStretch(1);
    register_tips(this, {{"adress_settings", {adress_settings_reg}},
                         {"writeadress", {adress_settings_reg}},
                         {"rate_settings_list", {rate_settings_reg}},
                         {"writerate", {rate_settings_reg}},
                         {"pause", {pause_reg}},
                         {"writepause", {pause_reg}},
                         {"delay", {delay_reg}},
                         {"writedelay", {delay_reg}}});
}

void Tab9::guarded(const std::function<void()>& write) {
    try {
        write();
    } catch (const ValueRefused&) {
        QMessageBox::critical(this, ui_text("Ошибка"), ui_text("Ошибка записи данных"));
    }
}

const BlockPlan& Tab9::read_all_plan() {
    // Built once on the first call and shared by every later one.
    static const BlockPlan plan = {
        {adress_settings_reg, 1}, {rate_settings_reg, 1}, {pause_reg, 1}, {delay_reg, 1}};
    return plan;
}

void Tab9::readparameters() {
    // Four steps, one for each read below.
    sequence_total(4);
    // blocks lives until the function returns, so all four reads below are made while it exists.
    const BlockReads blocks(read_all_plan());
    show_read(adress_settings, read_discrete(adress_settings_reg));
    select_entry(rate_settings_list, read_discrete(rate_settings_reg));
    show_read(pause, read_discrete(pause_reg));
    show_read(delay, read_discrete(delay_reg));
}

void Tab9::writeadress() {
    // Addresses 248 to 255 need the user's yes first; a No leaves the meter untouched.
    if (!reserved_address_agreed(this, adress_settings->text())) return;
    guarded([this] { write_discrete(adress_settings, adress_settings_reg); });
}

void Tab9::writerate() {
    // Writes the list's index, not the rate text, which is the same index select_entry expects
    // when the register is read back.
    guarded([this] { write_discrete(rate_settings_list->currentIndex(), rate_settings_reg); });
}

void Tab9::writepause() {
    guarded([this] { write_discrete(pause, pause_reg); });
}

void Tab9::writedelay() {
    guarded([this] { write_discrete(delay, delay_reg); });
}
