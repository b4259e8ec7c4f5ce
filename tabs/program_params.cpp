/*
 * Builds the connection tab and runs its connect and close sequence. The tab's fields describe one
 * of three lines (serial port, Modbus TCP gateway, or RTU over TCP through a converter), and
 * show_line_fields enables only the chosen line's fields each time the line list changes. submit
 * checks the fields one by one and stops at the first bad one with a message in the status label.
 * It then opens the link and probes one register, retrying as configured, and only a probe that
 * answers nonzero leads to storing the settings in config and reading the meter's identity. A
 * single action button switches between submit and close_connection, while return_code and
 * gateway_link_ carry the last open's outcome to the failure messages.
 */
#include "program_params.h"

#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "link/blocks.h"
#include "link/change_log.h"
#include "link/file_image.h"
#include "link/linklib.h"
#include "link/network_line.h"
#include "link/open_link.h"
#include "link/registers.h"
#include "link/sequence.h"
#include "link/ui_text.h"
#include "link/values.h"
#include "state/config.h"
#include "tabs/widgets.h"

namespace {

// True only for a value that parsed and lies strictly between 0 and 10: 0.02 and 9.9 pass, 0 and
// 10 fail, and an empty optional fails before it is dereferenced.
bool in_open_range(const std::optional<double>& v) { return v && *v > 0 && *v < 10; }

}  // namespace

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
    setAccessibleName(ui_text("Состояние соединения"));
}

// Hides QLabel::setText rather than overriding it, since that slot is not virtual, so the
// description follows the text only when the call goes through a StatusLabel; answer_label is
// declared as one.
void StatusLabel::setText(const QString& text) {
    QLabel::setText(text);
    // a screen reader reads the name and description, never a named label's text
    setAccessibleDescription(
        QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());
}

// Closes first, which resets return_code and the button and writes the plain closed message, then
// replaces that message. gateway_link_ names the line that was open, not the one now chosen in the
// list.
void Tab8::show_link_lost() {
    close_connection();
    answer_label->setText(gateway_link_ ? ui_text("Связь со шлюзом потеряна\nСоединение закрыто")
                                        : ui_text("Порт недоступен\nСоединение закрыто"));
}

bool Tab8::gateway_chosen() const { return chosen_line() == config::Line::gateway; }

config::Line Tab8::chosen_line() const {
    // the list's entries in the order of config::Line
    return static_cast<config::Line>(std::max(0, link_line->currentIndex()));
}

void Tab8::show_line_fields() {
    const config::Line line = chosen_line();
    const bool serial = line == config::Line::serial;
    for (QWidget* field : {static_cast<QWidget*>(com_port), static_cast<QWidget*>(rate_list),
                           static_cast<QWidget*>(byte_timeout)})
        field->setEnabled(serial);
    gateway_host->setEnabled(line == config::Line::gateway);
    gateway_port->setEnabled(line == config::Line::gateway);
    converter_host->setEnabled(line == config::Line::rtu_over_tcp);
    converter_port->setEnabled(line == config::Line::rtu_over_tcp);
    // For the converter the rate list is disabled and submit does not read it, since the TCP port
    // goes in its place; the note stands where the rate would matter.
    converter_rate_note->setVisible(line == config::Line::rtu_over_tcp);
}

Tab8::Tab8(QWidget* parent) : QFrame(parent) { create_cont(); }

void Tab8::create_cont() {
    auto* page = new QVBoxLayout(this);
    auto* version = new QLabel(ui_text("Версия ПО: ") + QStringLiteral(KALMIR_VERSION), this);
    version->setStyleSheet(QStringLiteral("color: blue"));
    page->addWidget(version);

    button = new ActionButton(ui_text("Соединение"), QStringLiteral("connect"), this);
    // The action is replaced later by change_con_state and close_connection; ActionButton reads it
    // afresh at each press.
    button->action = [this] { submit(); };
    page->addWidget(button, 0, Qt::AlignLeft);

    auto* params = make_frame(ui_text("Параметры соединения"), this);
    QGridLayout* form = grid(params);
    device_address = make_entry(QStringLiteral("device_address"), QStringLiteral("1"), params);
    com_port = new QComboBox(params);
    com_port->setObjectName(QStringLiteral("com_port"));
    com_port->setEditable(true);
    com_port->setMinimumWidth(220);  // room for /dev/ttyUSB and longer paths
    com_port->addItems(serial_ports());
    // With no ports found there is no current entry and the text is empty, which submit refuses as
    // no device chosen.
    com_port->setCurrentIndex(com_port->count() > 0 ? 0 : -1);
    // a press on the arrow reaches the list, a press on the text its line edit
    com_port->installEventFilter(this);
    com_port->lineEdit()->installEventFilter(this);
    rate_list =
        make_list(QStringLiteral("rate"), bit_rates(), bit_rates().indexOf("19200"), params);
    byte_timeout = make_entry(QStringLiteral("byte_timeout"), QStringLiteral("0.02"), params);
    response_timeout =
        make_entry(QStringLiteral("response_timeout"), QStringLiteral("2.0"), params);
    retries = make_entry(QStringLiteral("number_of_retries"), QStringLiteral("2"), params);
    // The entries must stay in the order of config::Line, because chosen_line casts the index
    // straight to that enum.
    link_line = make_list(QStringLiteral("link_line"),
                          {ui_text("COM-порт"), ui_text("Сетевой шлюз (Modbus TCP)"),
                           ui_text("Преобразователь RS-485/Ethernet (RTU поверх TCP)")},
                          0, params);
    gateway_host = make_entry(QStringLiteral("gateway_host"), QString(), params);
    gateway_host->setMinimumWidth(220);  // room for a host name
    gateway_host->setPlaceholderText(QStringLiteral("192.168.0.10"));
    gateway_port = make_entry(QStringLiteral("gateway_port"), QStringLiteral("502"), params);
    // Starts from the converter settings in config, which submit overwrites after each successful
    // converter connect, so the last working converter is offered again.
    converter_host = make_entry(QStringLiteral("converter_host"), config::converter_host, params);
    converter_host->setMinimumWidth(220);
    converter_host->setPlaceholderText(QStringLiteral("192.168.0.7"));
    converter_port = make_entry(QStringLiteral("converter_port"),
                                QString::number(config::converter_port), params);
    converter_rate_note =
        new QLabel(ui_text("Скорость обмена линии задана в преобразователе"), params);
    converter_rate_note->setObjectName(QStringLiteral("converter_rate_note"));
    // The order of this table is the order of the form's rows.
    const std::pair<QWidget*, QString> rows[] = {
        {device_address, ui_text("Адрес прибора")},
        {link_line, ui_text("Линия связи")},
        {com_port, ui_text("COM-порт")},
        {rate_list, ui_text("Скорость обмена, бит/с")},
        {byte_timeout, ui_text("Байтовый таймаут, с")},
        {gateway_host, ui_text("Адрес шлюза (имя или IP)")},
        {gateway_port, ui_text("TCP-порт шлюза")},
        {converter_host, ui_text("Адрес преобразователя (имя или IP)")},
        {converter_port, ui_text("TCP-порт преобразователя")},
        {response_timeout, ui_text("Ожидание ответа, с")},
        {retries, ui_text("Количество повторов")},
    };
    int row = 0;
    for (const auto& [field, text] : rows) {
        form->addWidget(label_for(field, text, params), row, 0);
        form->addWidget(field, row++, 1);
    }
    form->addWidget(converter_rate_note, row++, 1);
    answer_label = new StatusLabel(params);
    answer_label->setObjectName(QStringLiteral("answer_label"));
    answer_label->setMinimumHeight(40);
    form->addWidget(answer_label, row, 0, 1, 2);
    // make_list set the index before this connection existed, so the fields are brought in step
    // once by hand on the next line.
    connect(link_line, &QComboBox::currentIndexChanged, this, [this] { show_line_fields(); });
    show_line_fields();
    page->addWidget(params, 0, Qt::AlignLeft);

    auto* about = make_frame(ui_text("О проекте"), this);
    grid(about)->addWidget(bold_label(ui_text("Данный проект предназначен для работы с:"), about),
                           0, 0);
    grid(about)->addWidget(bold_label(ui_text("расходомер КАЛМИР КСИ"), about), 1, 0);
    page->addWidget(about, 0, Qt::AlignLeft);
    page->addStretch(1);
}

// Any mouse press on the combo or on its line edit refreshes the port list before the popup opens,
// so a port plugged in since the last look shows up; the base class's answer is returned, so the
// press still reaches the combo.
bool Tab8::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == com_port || watched == com_port->lineEdit()) &&
        event->type() == QEvent::MouseButtonPress)
        update_ports();
    return QFrame::eventFilter(watched, event);
}

// clear() also empties the edit text, so the typed name is kept and put back; a name typed by hand
// that is not in the new list survives.
void Tab8::update_ports() {
    QString typed = com_port->currentText();
    com_port->clear();
    com_port->addItems(serial_ports());
    com_port->setEditText(typed);
}

bool Tab8::submit() {
    if (file_image::is_open()) {
        // the file's unsaved changes are not dropped by a press meant for the meter
        answer_label->setText(ui_text("Открыт файл для правки:\nзакройте его"));
        file_image::tell_refused(ui_text("Соединение"),
                                 ui_text("открыт файл для правки, сначала закройте файл"));
        return false;
    }
    auto address = parse_whole(device_address->text());
    if (!address || *address < 0 || *address > 255) {
        answer_label->setText(ui_text("Неверно введен\nномер устройства"));
        return false;
    }
    auto response = parse_number(response_timeout->text());
    if (!in_open_range(response)) {
        answer_label->setText(ui_text("Неверно введено\nвремя ожидания ответа"));
        return false;
    }
    auto tries = parse_whole(retries->text());
    // The upper bound keeps the later static_cast to int in range; zero or negative retries are
    // refused because the loop below would never open the link.
    if (!tries || *tries <= 0 || *tries > std::numeric_limits<int>::max()) {
        answer_label->setText(ui_text("Неверно введено\nколичество повторов"));
        return false;
    }
    const config::Line line = chosen_line();
    const bool gateway = line != config::Line::serial;  // over TCP, either way
    // Both TCP lines ignore the byte timeout field, which is disabled for them, and use 0.02 s,
    // the field's own default.
    auto byte = gateway ? std::optional<double>(0.02) : parse_number(byte_timeout->text());
    if (!in_open_range(byte)) {
        answer_label->setText(ui_text("Межбайтовый таймаут\n введен неверно"));
        return false;
    }
    TimeoutParts response_parts = split_timeout(*response);
    TimeoutParts byte_parts = split_timeout(*byte);
    // The retry count is stored in config here, before the line checks below, so it changes even
    // when a later check refuses the connect.
    config::number_of_retries = static_cast<int>(*tries);

    const bool converter = line == config::Line::rtu_over_tcp;
    // Serial takes the combo's text as is; the two network lines take their host field, trimmed of
    // spaces.
    QString port = !gateway    ? com_port->currentText()
                   : converter ? converter_host->text().trimmed()
                               : gateway_host->text().trimmed();
    if (port.isEmpty()) {
        answer_label->setText(gateway ? ui_text("Шлюз не задан\n")
                                      : ui_text("Устройство не выбрано\n"));
        return false;
    }
    // Parsed for the serial line as well, but checked and used only when gateway is true.
    auto tcp_port = parse_whole((converter ? converter_port : gateway_port)->text());
    if (gateway && (!tcp_port || *tcp_port < 1 || *tcp_port > 65535)) {
        answer_label->setText(ui_text("Неверно введен\nTCP-порт шлюза"));
        return false;
    }
    // a second master on a line listened to would talk over the plant's
    const QString line_name = gateway ? QStringLiteral("%1:%2").arg(port).arg(*tcp_port) : port;
    // An empty listened_line means nothing is listened to, so no line can match it.
    if (!config::listened_line.isEmpty() && line_name == config::listened_line) {
        answer_label->setText(ui_text("Линия прослушивается:\nсоединение не открыто"));
        return false;
    }
    // On both network lines the TCP port travels in the rate argument of open_link, and it is what
    // config::converter_port later receives.
    int rate = gateway ? static_cast<int>(*tcp_port) : rate_list->currentText().toInt();
    QByteArray port_path = port.toUtf8();
    // Rounded up to whole milliseconds: 2.0 s gives 2000, and 0.0015 s gives 2.
    config::response_wait_ms = static_cast<int>(std::ceil(*response * 1000));
    change_log::set_meter(gateway ? QStringLiteral("%1:%2").arg(port).arg(rate) : port,
                          static_cast<int>(*address));  // whose registers are read now
    // Set before the tries, so the failure messages below and show_link_lost, if the link drops
    // during them, speak of this line.
    gateway_link_ = gateway;
    IntRead probe;
    // Each try opens the link again and probes probe_reg. The loop ends early on a probe that
    // answered or on a network open refused with -5 or -6, so with 2 retries there are at most two
    // opens.
    for (int i = 0; i < config::number_of_retries; ++i) {
        return_code = open_link(line, static_cast<int>(*address), response_parts, byte_parts, rate,
                                port_path);
        // an unknown host or a refusal is not a flaky answer: a second try says the same
        if (gateway && (return_code == -5 || return_code == -6)) break;
        probe = read_discrete_connect(probe_reg);
        if (probe.ok()) break;
    }
    // A probe that answered 0 is treated like one that failed.
    if (!probe.ok() || *probe.value == 0) {
        // a port that may not be opened, or is not there, says so rather than "no link"
        answer_label->setText(gateway             ? gateway_failure()
                              : return_code == -3 ? ui_text("Нет доступа к порту\n")
                              : return_code == -4 ? ui_text("Неверный номер порта\n")
                                                  : ui_text("Соединение\nне установлено"));
        return false;
    }
    // A probe can answer while the open reported an error; such a connect is still refused, with
    // its own message.
    if (return_code != 0) {
        answer_label->setText(ui_text("Соединение\nНЕ установлено"));
        return false;
    }
    answer_label->setText(ui_text("Соединение\nустановлено"));
    forget_refused_blocks();  // another meter, or one since set up anew, may serve them
    config::device_num = static_cast<int>(*address);
    // over a gateway the link has no bit rate of its own: the meters' line is behind it
    config::rate = gateway ? 0 : rate;
    // For network lines this holds host:port, the same text as line_name, instead of a device
    // path.
    config::COM_port = gateway ? QStringLiteral("%1:%2").arg(port).arg(rate) : port;
    config::line = line;
    if (converter) {  // offered at the next start
        config::converter_host = port;
        config::converter_port = rate;
    }
    // The link is open once the probe answered. The identification is an exchange like
    // any other: a meter whose every try fails is named by nothing, never by a bad answer.
    // ... and so is the serial number: together they tell this meter from one swapped in
    identity = read_identity(config::number_of_retries);
    answer_parsed = identity.identification;
    // Only here does the button become Close; every refusal above leaves it as Connect.
    change_con_state();
    return true;
}

int Tab8::open_link(config::Line line, int address, TimeoutParts response, TimeoutParts byte,
                    int rate, const QByteArray& port) {
    return open_meter_link(line, address, response, byte, rate, port);
}

// Tried in order: a network refusal text for the open's code, any other nonzero code, then, with
// the link open, a lost link, then the last access failure. failure stays 0 when config has no
// c_program or it has no last_failure.
QString Tab8::gateway_failure() const {
    const QString refused = network_connect_failure(return_code);
    if (!refused.isEmpty()) return refused;
    if (return_code != 0) return ui_text("Соединение\nне установлено");
    // connected: the gateway answered nothing, or said the meter behind it did not answer
    // (exceptions 10 and 11)
    const int failure = config::c_program && config::c_program->last_failure
                            ? config::c_program->last_failure()
                            : 0;
    if (link_was_lost()) return ui_text("Связь со шлюзом потеряна\n");
    // Failures 1, 110 and 111 all give the message that the meter behind the gateway does not
    // answer; any other value, 0 included, gives the generic one.
    if (failure == 1 || failure == 110 || failure == 111)
        return ui_text("Прибор за шлюзом\nне отвечает");
    return ui_text("Соединение\nне установлено");
}

// Replaces the action rather than adding to it, so each press runs exactly one of submit and
// close_connection; writeText also emits textWritten.
void Tab8::change_con_state() {
    button->action = [this] { close_connection(); };
    button->writeText(ui_text("Закрыть"));
}

// return_code -1 marks that no link is open. The close request is sent without checking whether a
// link was open, and the button goes back to Connect.
void Tab8::close_connection() {
    return_code = -1;
    link_request([](LinkLibrary& link) { return link.close_connection(); });
    answer_label->setText(ui_text("Соединение\nзакрыто"));
    button->action = [this] { submit(); };
    button->writeText(ui_text("Соединение"));
}
