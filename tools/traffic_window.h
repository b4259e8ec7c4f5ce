// "Монитор обмена": the recorded exchanges as a live table, with counters above it.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <deque>

#include "link/traffic.h"

class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

// The table's rows: the exchanges taken from the recorder, newest last, at most
// traffic::kept_entries.
class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void append(std::vector<traffic::Entry> entries);
    void clear();
    const std::deque<traffic::Entry>& entries() const { return rows_; }

private:
    std::deque<traffic::Entry> rows_;
};

// What the counters show, over the exchanges taken since the last clearing.
struct TrafficCounters {
    long long requests = 0;
    long long answered = 0;  // ok, exception or wrong answer: something came back
    long long timeouts = 0;
    long long crc_errors = 0;
    long long exceptions = 0;
    long long blocks = 0;     // block requests ("Групповое чтение")
    long long fallbacks = 0;  // reads made alone in place of a refused block
    double round_trip_sum_ms = 0;
    double worst_round_trip_ms = 0;

    void add(const traffic::Entry& entry);
    double mean_round_trip_ms() const;
};

class TrafficWindow : public QWidget {
    Q_OBJECT
public:
    explicit TrafficWindow(QWidget* parent = nullptr);

    void refresh();  // takes the new exchanges from the recorder
    void pause();    // "Пауза" / "Продолжить"
    void clear();
    void save();  // asks for a file, then save_csv
    bool save_csv(const QString& path) const;

    // Share of failed exchanges among those of the last minute before `now_ms`, 0..1.
    double failure_share(qint64 now_ms) const;

    TrafficModel* model;
    QTableView* table;
    TrafficCounters counters;

private:
    void show_counters();

    QTimer* timer_;
    QPushButton* pause_button_;
    bool paused_ = false;
    uint64_t seen_ = 0;  // number of the last exchange taken
    QLineEdit* requests_;
    QLineEdit* answered_;
    QLineEdit* timeouts_;
    QLineEdit* crc_errors_;
    QLineEdit* exceptions_;
    QLineEdit* blocks_;
    QLineEdit* fallbacks_;
    QLineEdit* mean_round_trip_;
    QLineEdit* worst_round_trip_;
    QLineEdit* failure_share_;
};
