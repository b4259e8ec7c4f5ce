// The meters on the open link's line, in the main strip: "Прибор" chooses the one every
// following exchange goes to, "+" adds one by its address. The first entry is the
// connection tab's meter; the list stays while the link is closed and opened again.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QToolButton;

struct LineMeter {
    int address = 0;
    QString identification;  // empty when not read
};

// "7 — КАЛМИР КСИ Ду80 02"; the address alone while the identification is unknown.
QString line_meter_text(const LineMeter& meter);

class MeterSelector : public QWidget {
    Q_OBJECT
public:
    explicit MeterSelector(QWidget* parent);

    const QList<LineMeter>& meters() const { return meters_; }
    // The address of the entry shown; 0 when the list is empty.
    int current_address() const;
    // The connection tab's meter: the first entry, chosen.
    void set_first(const LineMeter& meter);
    // Forgets every entry (they were meters of another line).
    void clear();
    // Adds a meter after the others, or renews the identification of a listed one.
    void add(const LineMeter& meter);
    // Shows the entry of `address` as chosen, without telling anyone.
    void show_chosen(int address);
    // The list can be used (an open link) or not.
    void set_usable(bool usable);

    // Asks the user for the address of a meter to add; none when cancelled.
    std::function<std::optional<int>()> ask_address;

    QComboBox* list;
    QToolButton* add_button;

signals:
    // The user chose the entry of `address`.
    void chosen(int address);
    // "+" was pressed and an address given.
    void add_asked(int address);

private:
    void refill();

    QList<LineMeter> meters_;
};
