// Three simulated meters on one line (addresses 1, 7 and 12: "КАЛМИР КСИ Ду50 01",
// "КАЛМИР КСИ Ду80 02", "КАЛМИР КСИ Ду25 03", serial numbers 2305017..2305019), served
// on a pty and, when asked, over Modbus TCP as through a gateway and over RTU over TCP
// as through a serial server in transparent mode. The first meter owns
// the line: its log holds every request, as "address:wire".
#pragma once

#include <QStringList>
#include <QTest>
#include <memory>
#include <vector>

#include "meter.h"
#include "support/fixture.h"

inline constexpr int line_addresses[] = {1, 7, 12};

class MeterLine {
public:
    explicit MeterLine(bool tcp = false, bool rtu_tcp = false) {
        sim::Options base;
        if (tcp) base.tcp_port = 0;
        if (rtu_tcp) base.rtu_tcp_port = 0;
        for (int i = 0; i < 3; ++i)
            meters_.push_back(std::make_unique<sim::Meter>(
                sim::meter_on_line(base, i, uint8_t(line_addresses[i]))));
        for (int i = 1; i < 3; ++i) meters_[0]->share_line(*meters_[size_t(i)]);
        if (!meters_[0]->start()) qFatal("the simulated meters did not start");
    }
    ~MeterLine() { meters_[0]->stop(); }

    sim::Meter& host() { return *meters_[0]; }
    sim::Meter& at(int address) {
        for (size_t i = 0; i < 3; ++i)
            if (line_addresses[i] == address) return *meters_[i];
        qFatal("no meter at %d", address);
    }
    QString port() const { return QString::fromStdString(meters_[0]->port()); }
    int tcp_port() const { return meters_[0]->tcp_port(); }
    int rtu_tcp_port() const { return meters_[0]->rtu_tcp_port(); }
    void clear_faults() {
        for (auto& m : meters_) m->clear_faults();
    }
    // Every request since the last call, "address:wire", and empties the log.
    QStringList take() {
        QStringList out;
        for (const auto& r : meters_[0]->take_log())
            out << QStringLiteral("%1:%2").arg(r.slave).arg(wire(r));
        return out;
    }
    static QString identification(int address) {
        switch (address) {
            case 1:
                return QStringLiteral("КАЛМИР КСИ Ду50 01");
            case 7:
                return QStringLiteral("КАЛМИР КСИ Ду80 02");
            case 12:
                return QStringLiteral("КАЛМИР КСИ Ду25 03");
        }
        return {};
    }

private:
    std::vector<std::unique_ptr<sim::Meter>> meters_;
};
