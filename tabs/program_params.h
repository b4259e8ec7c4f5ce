// The connection tab: link parameters, connect and identify, close.
#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <cstdint>

#include "link/frames.h"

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
    // The link's port vanished or its line was hung up: closed, and said so.
    void show_link_lost();

    ActionButton* button;
    StatusLabel* answer_label;
    QLineEdit* device_address;
    QComboBox* com_port;
    QComboBox* rate_list;
    QLineEdit* byte_timeout;
    QLineEdit* response_timeout;
    QLineEdit* retries;

    QString answer_parsed;
    int return_code = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create_cont();
};
