// The connection tab: link parameters, connect and identify, close.
#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <cstdint>

#include "link/frames.h"
#include "link/meter_identity.h"
#include "state/config.h"

class ActionButton;

// The connection status: its text is also its accessible description, so a screen
// reader hears the message and not only the label's name.
class StatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit StatusLabel(QWidget* parent);
    void setText(const QString& text);
};

class Tab8 : public QFrame {
    Q_OBJECT
public:
    explicit Tab8(QWidget* parent);

    bool submit();  // the connect sequence; true when it ends with the link open
    void close_connection();
    void change_con_state();
    void update_ports();
    // The link's port vanished or its line was hung up (over a gateway: the connection
    // was dropped): closed, and said so.
    void show_link_lost();
    // The line chosen for the next connect is the network gateway (Modbus TCP).
    bool gateway_chosen() const;
    // The line chosen for the next connect: serial, gateway or serial server.
    config::Line chosen_line() const;
    // The open link (or the last one) goes through a gateway or a serial server: both
    // fail the same ways and are said the same way.
    bool gateway_link() const { return gateway_link_; }

    ActionButton* button;
    StatusLabel* answer_label;
    QLineEdit* device_address;
    QComboBox* com_port;
    QComboBox* rate_list;
    QLineEdit* byte_timeout;
    QLineEdit* response_timeout;
    QLineEdit* retries;
    // The line: "COM-порт", "Сетевой шлюз (Modbus TCP)" or a serial server in
    // transparent mode, the gateway's address and the serial server's.
    QComboBox* link_line;
    QLineEdit* gateway_host;
    QLineEdit* gateway_port;
    QLineEdit* converter_host;
    QLineEdit* converter_port;
    QLabel* converter_rate_note;  // the line's bit rate is the serial server's

    QString answer_parsed;
    // what the meter said it is at the last connect
    MeterIdentity identity;
    int return_code = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create_cont();
    // Enables the fields of the chosen line only.
    void show_line_fields();
    // Builds the link the fields describe; the link library's result.
    int open_link(config::Line line, int address, TimeoutParts response, TimeoutParts byte,
                  int rate, const QByteArray& port);
    // Why a connect over a gateway failed, from the open's result and the probe's failure.
    QString gateway_failure() const;

    bool gateway_link_ = false;
};
