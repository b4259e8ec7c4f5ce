// The connection tab: link parameters, connect and identify, close.
// Also the CRC-16 and the raw-frame exchange that every raw frame goes through.
#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <cstdint>

class ActionButton;

// The connection status: its text is also its accessible description, so a screen
// reader hears the message and not only the label's name.
class StatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit StatusLabel(QWidget* parent);
    void setText(const QString& text);
};

// Modbus CRC-16 (0xFFFF, reflected 0xA001); sent low byte first.
uint16_t crc16_generator_hex(const QByteArray& bytes);

// The bytes with their CRC appended, low byte first.
QByteArray with_crc(QByteArray bytes);

// Report Slave ID request for a meter address.
QByteArray identification_frame(int address);

// Request that resets the meter's link settings to their defaults (function 8,
// sub-function 1, data 1). The meter answers with the same eight bytes.
QByteArray link_reset_frame(int address);

// Identification text of an answer: the bytes without the first three and the last
// three, decoded from CP1251. Six bytes or fewer give an empty text.
QString parse_answer(const QByteArray& answer);

// Writes a raw frame on a second handle of the port, under the link lock, and reads
// up to `answer_bytes` within `timeout_ms`. False when the port cannot be opened.
bool exchange_raw_frame(const QString& port, int rate, const QByteArray& frame, int answer_bytes,
                        int timeout_ms, QByteArray* answer);

// The serial ports on offer: the /dev/ttyUSB* nodes in directory order, then any
// paths named in KALMIR_EXTRA_PORTS (colon-separated) that exist.
QStringList serial_ports();

// A timeout of the link as build_server takes it: whole seconds and the fraction in
// microseconds (cut, not rounded).
struct TimeoutParts {
    uint32_t seconds;
    uint32_t micros;
};
TimeoutParts split_timeout(double seconds);

// The RS-485 bit rates, slowest first: the link's choices and, by position, the
// meter's own bit-rate setting.
const QStringList& bit_rates();

inline constexpr int probe_reg = 400001;  // the meter's network address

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
