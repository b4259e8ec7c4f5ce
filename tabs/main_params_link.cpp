// The sub-tabs "Вход управл.", "Связь" and "HART".
#include <QLabel>
#include <QVBoxLayout>

#include "link/frames.h"
#include "link/registers.h"
#include "link/ui_text.h"
#include "state/config.h"
#include "tabs/main_params.h"
#include "tabs/main_params_rows.h"

using namespace main_params;

// Builds the control input content and puts it in sub-tab 5 through replace_content.
void Tab2::create_enter_rule() {
    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    page->addWidget(
        bold_label(ui_text("Активный уровень на входе управления - старт/стоп дозатора"), content));
    // The control input codes its level the other way round from the outputs.
    page->addWidget(
        make_choice_frame(ui_text("Активный уровень"), active_level, QStringLiteral("active_level"),
                          {{0, "Высокий"}, {1, "Низкий"}}, content),
        0, Qt::AlignLeft);
    // The button writes the current active_level choice at once. Picking a radio button alone
    // writes nothing.
    page->addWidget(
        write_button(QStringLiteral("entryactivelevel"), content, [this] { entryactivelevel(); }),
        0, Qt::AlignLeft);
    page->addStretch(1);
    replace_content(sub_tab(5), content);
}

void Tab2::create_connection() {
    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    // A three-column grid: each add_row puts a field, its label and its write button on one row,
    // and the separators span all three columns.
    auto* form = new QGridLayout;
    add_row(form, 0, address_connection.make(content), ui_text("Сетевой адрес"),
            write_button(QStringLiteral("entryaddressconnection"), content,
                         [this] { entryaddressconnection(); }));
    add_row(form, 1, rts.make(content), ui_text("Задержка RTS, мс"),
            write_button(QStringLiteral("entryrts"), content, [this] { entryrts(); }));
    // The baud rate is a list whose index is the value that gets written, so the order of its
    // entries must match the meter's codes.
    add_row(form, 2, rate_list.make(content), ui_text("Скорость бод"),
            write_button(QStringLiteral("entryrate"), content, [this] { entryrate(); }));
    add_row(form, 3, delay.make(content), ui_text("М/б задержка, мс"),
            write_button(QStringLiteral("entrydelay"), content, [this] { entrydelay(); }));
    form->addWidget(make_separator(content), 4, 0, 1, 3);
    add_row(form, 5, protocol_list.make(content), ui_text("Протокол"),
            write_button(QStringLiteral("entryprotocol"), content, [this] { entryprotocol(); }));
    form->addWidget(make_separator(content), 6, 0, 1, 3);
    form->addWidget(
        make_button(ui_text("Сброс настроек связи по умолчанию"), QStringLiteral("resetsettings"),
                    content, [this] { resetsettings(); }),
        7, 0, 1, 3, Qt::AlignLeft);
    // Starts from reset_status_text, so a reset made before the rebuild still shows its result.
    reset_status = new QLabel(reset_status_text, content);
    reset_status->setObjectName(QStringLiteral("reset_status"));
    reset_status->setAccessibleName(reset_status_text);  // a status: read as its message
    form->addWidget(reset_status, 8, 0, 1, 3, Qt::AlignLeft);
    page->addLayout(form);
    page->addStretch(1);
    replace_content(sub_tab(6), content);
}

void Tab2::create_hart() {
    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    auto* form = new QGridLayout;
    add_row(
        form, 0, short_adress.make(content), ui_text("Короткий адрес HART"),
        write_button(QStringLiteral("writeshortadress"), content, [this] { writeshortadress(); }));
    add_row(form, 1, current_formulation_list.make(content), ui_text("Формирование тока"),
            write_button(QStringLiteral("writecurrentformulation"), content,
                         [this] { writecurrentformulation(); }));
    // These four HART rows get no button of their own (nullptr). The tall button built next,
    // spanning grid rows 2 to 5 in the third column, writes all four through writeparams.
    add_row(form, 2, time_current.make(content), ui_text("Время установления тока, сек"), nullptr);
    add_row(form, 3, fix_current.make(content), ui_text("Фиксированный ток, мА"), nullptr);
    add_row(form, 4, q_low.make(content), ui_text("Qнижн. (для 4 мА), м3/ч"), nullptr);
    add_row(form, 5, q_high.make(content), ui_text("Qверх. (для 20 мА), м3/ч"), nullptr);
    form->addWidget(write_button(
                        QStringLiteral("writeparams"), content, [this] { writeparams(); },
                        ui_text("\n\n\nЗапись\n\n\n")),
                    2, 2, 4, 1);
    add_row(form, 6, test_mode_hart_list.make(content), ui_text("Тестовый режим"),
            write_button(QStringLiteral("writetestmode"), content, [this] { writetestmode(); }));
    add_row(form, 7, test_consumption.make(content), ui_text("Тестовый расход, м3/ч"),
            write_button(QStringLiteral("clickwritetestconsumption"), content,
                         [this] { clickwritetestconsumption(); }));
    page->addLayout(form);
    page->addStretch(1);
    replace_content(sub_tab(7), content);
}

// Puts the level read from active_level_reg into the choice. The 0 and 1 go to RadioChoice::take
// unchanged.
void Tab2::read_enter_rule() { active_level->take(read_discrete(active_level_reg), 0, 1); }

// Each read matches its write width: address, RTS and rate use discrete reads and writes, while
// delay and protocol use 16-bit ones. Change a read and its write together.
void Tab2::read_connection() {
    show_read(address_connection, read_discrete(address_connection_reg));
    show_read(rts, read_discrete(rts_reg));
    select_entry(rate_list, read_discrete(rate_reg));
    show_read(delay, read_16(delay_reg));
    select_entry(protocol_list, read_16(protocol_reg));
}

// The four HART parameters and the test flow are formatted with format_float3 and written back
// with write_entry. Short address, current formulation and test mode are list or discrete values.
void Tab2::read_hart() {
    show_read(short_adress, read_discrete(short_adress_reg));
    select_entry(current_formulation_list, read_discrete(current_formulation_reg));
    show_read(time_current, read_entry(time_current_reg, format_float3));
    show_read(fix_current, read_entry(fix_current_reg, format_float3));
    show_read(q_low, read_entry(q_low_reg, format_float3));
    show_read(q_high, read_entry(q_high_reg, format_float3));
    select_entry(test_mode_hart_list, read_discrete(test_mode_hart_reg));
    show_read(test_consumption, read_entry(test_consumption_reg, format_float3));
}

void Tab2::entryactivelevel() { write_discrete(active_level->value(), active_level_reg); }

// The address goes out only if reserved_address_agreed returns true for the typed text. Otherwise
// nothing is written.
void Tab2::entryaddressconnection() {
    if (reserved_address_agreed(this, address_connection.text()))
        write_discrete(address_connection, address_connection_reg);
}

void Tab2::entryrts() { write_discrete(rts, rts_reg); }

// Writes the list index, the same code that select_entry matches when read_connection reads it
// back.
void Tab2::entryrate() { write_discrete(rate_list.index(), rate_reg); }

void Tab2::entrydelay() { write_discrete_16(delay, delay_reg); }

void Tab2::entryprotocol() { write_discrete_16(protocol_list.index(), protocol_reg); }

// With no COM port configured this returns without touching the status, so the last message stays.
void Tab2::resetsettings() {
    if (config::COM_port.isEmpty()) return;
    // No echo is no failure: a meter may restart its link before it answers.
    switch (send_link_reset()) {
        case LinkReset::confirmed:
            show_reset_status(ui_text("Сброс отправлен, прибор подтвердил"));
            break;
        case LinkReset::unconfirmed:
            show_reset_status(ui_text("Сброс отправлен, прибор не подтвердил"));
            break;
        case LinkReset::not_sent:
            show_reset_status(ui_text("Сброс не отправлен: нет связи"));
            break;
    }
}

// The text is kept before the label check, so it survives even when the "Связь" content is gone
// and appears when that content is rebuilt.
void Tab2::show_reset_status(const QString& text) {
    reset_status_text = text;
    if (!reset_status) return;
    reset_status->setText(text);
    reset_status->setAccessibleName(text);
}

void Tab2::writeshortadress() { write_discrete(short_adress, short_adress_reg); }

void Tab2::writecurrentformulation() {
    write_discrete(current_formulation_list.index(), current_formulation_reg);
}

// One button, four separate writes, each to its own register, in this order.
void Tab2::writeparams() {
    write_entry(time_current, time_current_reg);
    write_entry(fix_current, fix_current_reg);
    write_entry(q_low, q_low_reg);
    write_entry(q_high, q_high_reg);
}

// Like the other lists, the HART test mode is written as its selected index.
void Tab2::writetestmode() { write_discrete(test_mode_hart_list.index(), test_mode_hart_reg); }

// The test flow is written through write_entry, the same path as the four HART parameters.
void Tab2::clickwritetestconsumption() { write_entry(test_consumption, test_consumption_reg); }
