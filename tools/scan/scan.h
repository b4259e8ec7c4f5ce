// The meter search: probes each (bit rate, address) with the one-register read that
// connecting uses, on a worker thread, and identifies every meter that answers.
// A silent address costs one probe wait. A probe that drew bytes but no good answer
// (garbled, not fitting, an exception) is made again, and so is a failed
// identification: as often as the link's tries (config::number_of_retries), at least
// twice.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QThread;

struct ScanPlan {
    QString port;
    QList<int> rates;  // in the order tried
    // A gateway's Modbus TCP link instead of the port (host not empty): its line's
    // addresses are searched once, over one connection; `rates` is not used.
    QString host;
    int tcp_port = 502;
    // the host is a serial server carrying RTU frames (RTU over TCP), not a gateway
    bool rtu_over_tcp = false;
    int first_address = 1;
    int last_address = 247;
    double wait_s = 0.1;  // response timeout of each probe

    bool gateway() const { return !host.isEmpty(); }
    int probes() const {
        return int(gateway() ? 1 : rates.size()) * (last_address - first_address + 1);
    }
};

struct FoundMeter {
    int address = 0;
    int rate = 0;  // 0: behind a gateway
    QString identification;
};

// Owns the worker. Signals come on the user-interface thread, in order.
class Scanner : public QObject {
    Q_OBJECT
public:
    explicit Scanner(QObject* parent = nullptr);
    ~Scanner() override;  // stops and joins

    void start(const ScanPlan& plan);  // nothing when a scan runs
    void stop();                       // the worker ends before its next probe
    void shutdown();                   // stops and joins
    bool running() const { return running_; }

signals:
    void probing(int rate, int address, int done);
    void found(const FoundMeter& meter);
    // `message` is empty after a whole or stopped scan, else why the port failed
    void finished(bool stopped, const QString& message);

private:
    void scan(ScanPlan plan);
    // Searches the addresses of a gateway's line; a message when the gateway failed.
    QString scan_gateway(const ScanPlan& plan, int& done);
    // Probes the address the link talks to and identifies a meter that answers.
    void probe(int rate, int address, int& done);

    std::unique_ptr<QThread> worker_;
    std::atomic<bool> stop_{false};
    bool running_ = false;  // user-interface thread only
};
