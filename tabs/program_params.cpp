#include "program_params.h"

#include <QEvent>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "link/change_log.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "link/sequence.h"
#include "link/values.h"
#include "state/config.h"
#include "tabs/widgets.h"

namespace {

bool in_open_range(const std::optional<double>& v) { return v && *v > 0 && *v < 10; }

}  // namespace

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
    setAccessibleName(QStringLiteral("Состояние соединения"));
}

void StatusLabel::setText(const QString& text) {
    QLabel::setText(text);
    // a screen reader reads the name and description, never a named label's text
    setAccessibleDescription(
        QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());
}

void Tab8::show_link_lost() {
    close_connection();
    answer_label->setText(QStringLiteral("Порт недоступен\nСоединение закрыто"));
}

Tab8::Tab8(QWidget* parent) : QFrame(parent) { create_cont(); }

void Tab8::create_cont() {
    auto* page = new QVBoxLayout(this);
    auto* version = new QLabel(QStringLiteral("Версия ПО: 1.1.0"), this);
    version->setStyleSheet(QStringLiteral("color: blue"));
    page->addWidget(version);

    button = new ActionButton(QStringLiteral("Соединение"), QStringLiteral("connect"), this);
    button->action = [this] { submit(); };
    page->addWidget(button, 0, Qt::AlignLeft);

    auto* params = make_frame(QStringLiteral("Параметры соединения"), this);
    QGridLayout* form = grid(params);
    device_address = make_entry(QStringLiteral("device_address"), QStringLiteral("1"), params);
    com_port = new QComboBox(params);
    com_port->setObjectName(QStringLiteral("com_port"));
    com_port->setEditable(true);
    com_port->setMinimumWidth(220);  // room for /dev/ttyUSB and longer paths
    com_port->addItems(serial_ports());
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
    const std::pair<QWidget*, QString> rows[] = {
        {device_address, QStringLiteral("Адрес прибора")},
        {com_port, QStringLiteral("COM-порт")},
        {rate_list, QStringLiteral("Скорость обмена, бит/с")},
        {byte_timeout, QStringLiteral("Байтовый таймаут, с")},
        {response_timeout, QStringLiteral("Ожидание ответа, с")},
        {retries, QStringLiteral("Количество повторов")},
    };
    int row = 0;
    for (const auto& [field, text] : rows) {
        form->addWidget(label_for(field, text, params), row, 0);
        form->addWidget(field, row++, 1);
    }
    answer_label = new StatusLabel(params);
    answer_label->setObjectName(QStringLiteral("answer_label"));
    answer_label->setMinimumHeight(40);
    form->addWidget(answer_label, row, 0, 1, 2);
    page->addWidget(params, 0, Qt::AlignLeft);

    auto* about = make_frame(QStringLiteral("О проекте"), this);
    grid(about)->addWidget(
        bold_label(QStringLiteral("Данный проект предназначен для работы с:"), about), 0, 0);
    grid(about)->addWidget(bold_label(QStringLiteral("расходомер КАЛМИР КСИ"), about), 1, 0);
    page->addWidget(about, 0, Qt::AlignLeft);
    page->addStretch(1);
}

bool Tab8::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == com_port || watched == com_port->lineEdit()) &&
        event->type() == QEvent::MouseButtonPress)
        update_ports();
    return QFrame::eventFilter(watched, event);
}

void Tab8::update_ports() {
    QString typed = com_port->currentText();
    com_port->clear();
    com_port->addItems(serial_ports());
    com_port->setEditText(typed);
}

bool Tab8::submit() {
    auto address = parse_whole(device_address->text());
    if (!address || *address < 0 || *address > 255) {
        answer_label->setText(QStringLiteral("Неверно введен\nномер устройства"));
        return false;
    }
    auto response = parse_number(response_timeout->text());
    if (!in_open_range(response)) {
        answer_label->setText(QStringLiteral("Неверно введено\nвремя ожидания ответа"));
        return false;
    }
    auto tries = parse_whole(retries->text());
    if (!tries || *tries <= 0 || *tries > std::numeric_limits<int>::max()) {
        answer_label->setText(QStringLiteral("Неверно введено\nколичество повторов"));
        return false;
    }
    auto byte = parse_number(byte_timeout->text());
    if (!in_open_range(byte)) {
        answer_label->setText(QStringLiteral("Межбайтовый таймаут\n введен неверно"));
        return false;
    }
    TimeoutParts response_parts = split_timeout(*response);
    TimeoutParts byte_parts = split_timeout(*byte);
    config::number_of_retries = static_cast<int>(*tries);

    QString port = com_port->currentText();
    if (port.isEmpty()) {
        answer_label->setText(QStringLiteral("Устройство не выбрано\n"));
        return false;
    }
    int rate = rate_list->currentText().toInt();
    QByteArray port_path = port.toUtf8();
    config::response_wait_ms = static_cast<int>(std::ceil(*response * 1000));
    change_log::set_meter(port, static_cast<int>(*address));  // whose registers are read now
    IntRead probe;
    for (int i = 0; i < config::number_of_retries; ++i) {
        const int device = static_cast<int>(*address);
        return_code = link_request([=](LinkLibrary& link) {
            return link.build_server(device, port_path.constData(), rate, 'N',
                                     response_parts.seconds, response_parts.micros,
                                     byte_parts.seconds, byte_parts.micros);
        });
        probe = read_discrete_connect(probe_reg);
        if (probe.ok()) break;
    }
    if (!probe.ok() || *probe.value == 0) {
        // a port that may not be opened, or is not there, says so rather than "no link"
        answer_label->setText(return_code == -3 ? QStringLiteral("Нет доступа к порту\n")
                              : return_code == -4 ? QStringLiteral("Неверный номер порта\n")
                                                  : QStringLiteral("Соединение\nне установлено"));
        return false;
    }
    if (return_code != 0) {
        answer_label->setText(QStringLiteral("Соединение\nНЕ установлено"));
        return false;
    }
    answer_label->setText(QStringLiteral("Соединение\nустановлено"));
    config::device_num = static_cast<int>(*address);
    config::rate = rate;
    config::COM_port = port;
    // The link is open once the probe answered. The identification is an exchange like
    // any other: a meter whose every try fails is named by nothing, never by a bad answer.
    answer_parsed = read_identification(config::number_of_retries);
    change_con_state();
    return true;
}

void Tab8::change_con_state() {
    button->action = [this] { close_connection(); };
    button->writeText(QStringLiteral("Закрыть"));
}

void Tab8::close_connection() {
    return_code = -1;
    link_request([](LinkLibrary& link) { return link.close_connection(); });
    answer_label->setText(QStringLiteral("Соединение\nзакрыто"));
    button->action = [this] { submit(); };
    button->writeText(QStringLiteral("Соединение"));
}
