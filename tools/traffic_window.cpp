/*
 * Shows the link's request log in a window. A 200 ms timer polls traffic for entries numbered
 * after seen_ and feeds them to TrafficCounters for the running totals and to TrafficModel for the
 * table. The table keeps at most traffic::kept_entries rows. The counters cover everything since
 * the window opened or was last cleared, while the failure share is worked out from the kept rows
 * that fall in the last minute. Pausing stops the polling; clearing skips ahead to the newest
 * number so that earlier entries are not fetched again.
 */
#include "traffic_window.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include "link/ui_text.h"
#include "tabs/widgets.h"
#include "tools/save_folder.h"

namespace {

// Nine columns, in the order data switches on; the header texts pass through ui_text when shown.
const QStringList columns = {"№",      "Время",    "Поток",     "Функция",         "Регистр",
                             "Кол-во", "Значения", "Результат", "Время ответа, мс"};

// Anything but ok counts as a failure, timeouts and unsent requests included; it drives both the
// red text and the failure share.
bool failed(const traffic::Entry& e) { return e.outcome != traffic::Outcome::ok; }

}  // namespace

int TrafficModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns.size());
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const traffic::Entry& e = rows_[size_t(index.row())];
    // Failed rows are drawn in red, whatever the column.
    if (role == Qt::ForegroundRole && failed(e)) return QColor(Qt::red);
    // a read made alone because its block was refused stands out from the rest
    if (role == Qt::BackgroundRole && e.via == traffic::Via::fallback) return QColor(255, 240, 200);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case 0:
            return QString::number(e.number);
        case 1:
            return traffic::time_text(e.time_ms);
        case 2:
            return ui_text(traffic::thread_text(e.thread));
        case 3:
            return ui_text(traffic::function_text(e));
        case 4:
            // A zero register or count is left blank rather than shown as 0.
            return e.reference ? QString::number(e.reference) : QString();
        case 5:
            return e.count ? QString::number(e.count) : QString();
        case 6:
            return traffic::values_text(e);
        case 7:
            return ui_text(traffic::outcome_text(e));
        case 8:
            return QString::number(e.round_trip_ms, 'f', 1);
    }
    return {};
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columns.size())
        return ui_text(columns[section]);
    return {};
}

void TrafficModel::append(std::vector<traffic::Entry> entries) {
    if (entries.empty()) return;
    // A batch larger than the cap keeps only its newest entries.
    if (entries.size() > traffic::kept_entries)
        entries.erase(entries.begin(), entries.end() - traffic::kept_entries);
    // As many of the oldest rows are then removed as the new batch would push past the cap: with a
    // cap of 10, 8 rows kept and 5 new, rows 0 to 2 go.
    size_t overflow = rows_.size() + entries.size();
    if (overflow > traffic::kept_entries) {
        int drop = int(overflow - traffic::kept_entries);
        beginRemoveRows({}, 0, drop - 1);
        rows_.erase(rows_.begin(), rows_.begin() + drop);
        endRemoveRows();
    }
    // The views are told of the removal and of the insertion separately, so each begin/end pair
    // matches one change to rows_.
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + entries.size()) - 1);
    for (auto& e : entries) rows_.push_back(std::move(e));
    endInsertRows();
}

void TrafficModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void TrafficCounters::add(const traffic::Entry& e) {
    using traffic::Outcome;
    // Every entry counts as a request, an unsent one too, but an unsent one adds nothing else.
    ++requests;
    if (e.outcome == Outcome::not_sent) return;
    // An exception or a wrong reply still counts as answered; a bad CRC or a timeout does not.
    if (e.outcome == Outcome::ok || e.outcome == Outcome::exception || e.outcome == Outcome::wrong)
        ++answered;
    if (e.outcome == Outcome::timeout) ++timeouts;
    if (e.outcome == Outcome::bad_crc) ++crc_errors;
    if (e.outcome == Outcome::exception) ++exceptions;
    if (e.via == traffic::Via::block) ++blocks;
    if (e.via == traffic::Via::fallback) ++fallbacks;
    if (e.outcome != Outcome::timeout) {
        // a timeout's time is the wait, not a round trip
        round_trip_sum_ms += e.round_trip_ms;
        worst_round_trip_ms = std::max(worst_round_trip_ms, e.round_trip_ms);
    }
}

double TrafficCounters::mean_round_trip_ms() const {
    // The sum is divided by the requests that were not timeouts: 120 ms over 5 requests with 1
    // timeout gives 30.0.
    long long timed = requests - timeouts;
    return timed > 0 ? round_trip_sum_ms / double(timed) : 0.0;
}

TrafficWindow::TrafficWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(ui_text("Монитор обмена"));
    close_on_escape(this);
    resize(1000, 640);

    // a labelled counter in a row of its frame
    auto counter = [](QGroupBox* frame, int column, const QString& label, const QString& name,
                      const QString& zero) {
        // Label and display take grid columns 2·column and 2·column+1 of the frame's first row, so
        // column 3 lands in grid columns 6 and 7.
        auto* display = make_display(name, zero, frame);
        grid(frame)->addWidget(label_for(display, label, frame), 0, column * 2);
        grid(frame)->addWidget(display, 0, column * 2 + 1);
        display->setMaximumWidth(90);
        return display;
    };
    // Two untitled frames hold the counts and, separately, the times with the failure share, each
    // display starting at its own zero text.
    auto* numbers = make_frame(QString(), this);
    auto count_counter = [&](int column, const QString& label, const QString& name) {
        return counter(numbers, column, label, name, QStringLiteral("0"));
    };
    requests_ = count_counter(0, ui_text("Запросов"), QStringLiteral("requests"));
    answered_ = count_counter(1, ui_text("Ответов"), QStringLiteral("answered"));
    timeouts_ = count_counter(2, ui_text("Таймаутов"), QStringLiteral("timeouts"));
    crc_errors_ = count_counter(3, ui_text("Ошибок CRC"), QStringLiteral("crc_errors"));
    exceptions_ = count_counter(4, ui_text("Исключений"), QStringLiteral("exceptions"));
    blocks_ = count_counter(5, ui_text("Блоков"), QStringLiteral("blocks"));
    fallbacks_ = count_counter(6, ui_text("Вместо блоков"), QStringLiteral("fallbacks"));
    auto* times = make_frame(QString(), this);
    auto time_counter = [&](int column, const QString& label, const QString& name) {
        return counter(times, column, label, name, QStringLiteral("0.0"));
    };
    mean_round_trip_ =
        time_counter(0, ui_text("Среднее время ответа, мс"), QStringLiteral("mean_round_trip"));
    worst_round_trip_ =
        time_counter(1, ui_text("Наибольшее время ответа, мс"), QStringLiteral("worst_round_trip"));
    failure_share_ =
        time_counter(2, ui_text("Доля сбоев за минуту, %"), QStringLiteral("failure_share"));

    pause_button_ =
        make_button(ui_text("Пауза"), QStringLiteral("pause"), this, [this] { pause(); });
    auto* clear_button =
        make_button(ui_text("Очистить"), QStringLiteral("clear"), this, [this] { clear(); });
    auto* save_button =
        make_button(ui_text("Сохранить…"), QStringLiteral("save"), this, [this] { save(); });

    model = new TrafficModel(this);
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("traffic"));
    table->setAccessibleName(ui_text("Обмен"));
    table->setModel(model);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(20);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // There are eight widths for nine columns: the last one, the response time, stretches to fill.
    const int widths[] = {60, 100, 80, 130, 70, 60, 160, 120};
    for (int i = 0; i < 8; ++i) table->setColumnWidth(i, widths[i]);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pause_button_);
    buttons->addWidget(clear_button);
    buttons->addWidget(save_button);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(numbers);
    layout->addWidget(times);
    layout->addLayout(buttons);
    layout->addWidget(table, 1);

    // the window opens on what comes from now on
    seen_ = traffic::last_number();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &TrafficWindow::refresh);
    // Polled five times a second; refresh runs even with nothing new, so the one-minute failure
    // share keeps moving.
    timer_->start(200);
}

void TrafficWindow::refresh() {
    // While paused nothing is fetched and seen_ stays put, so resuming asks for everything after
    // it.
    if (paused_) return;
    std::vector<traffic::Entry> fresh = traffic::entries_after(seen_);
    if (fresh.empty()) {
        show_counters();  // the last minute moves on
        return;
    }
    // The last entry's number becomes the starting point of the next poll.
    seen_ = fresh.back().number;
    for (const auto& e : fresh) counters.add(e);
    QScrollBar* bar = table->verticalScrollBar();
    // Read before appending: the table follows new rows only when the user was already at the
    // bottom, and stays put when scrolled up.
    bool at_end = bar->value() == bar->maximum();
    model->append(std::move(fresh));
    if (at_end) table->scrollToBottom();
    show_counters();
}

void TrafficWindow::pause() {
    paused_ = !paused_;
    pause_button_->setText(paused_ ? ui_text("Продолжить") : ui_text("Пауза"));
    // Resuming fetches at once instead of waiting for the next tick.
    if (!paused_) refresh();
}

void TrafficWindow::clear() {
    // Skipping to the newest number keeps the cleared entries from being fetched again.
    seen_ = traffic::last_number();
    // The totals restart from zero along with the table.
    counters = {};
    model->clear();
    show_counters();
}

void TrafficWindow::save() {
    QString path = QFileDialog::getSaveFileName(this, ui_text("Сохранить журнал обмена"),
                                                offered_path(QStringLiteral("obmen.csv")),
                                                QStringLiteral("CSV (*.csv)"));
    // A cancelled dialog returns an empty path, and then neither the folder nor a file is written.
    if (path.isEmpty()) return;
    remember_folder_of(path);
    save_csv(path);
}

bool TrafficWindow::save_csv(const QString& path) const {
    QFile file(path);
    // Text mode writes the platform's line endings, and an existing file is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    QTextStream out(&file);
    out << traffic::csv_header() << '\n';
    for (const auto& e : model->entries()) out << traffic::csv_line(e) << '\n';
    // Returns false when the file cannot be opened or the stream reports an error.
    return out.status() == QTextStream::Ok;
}

double TrafficWindow::failure_share(qint64 now_ms) const {
    long long total = 0, failures = 0;
    const auto& rows = model->entries();
    // Walks from the newest row back and stops at the first one older than 60 s, so it relies on
    // rows being kept in time order; 3 failures among 40 such rows give 0.075.
    for (auto it = rows.rbegin(); it != rows.rend() && it->time_ms >= now_ms - 60000; ++it) {
        ++total;
        if (failed(*it)) ++failures;
    }
    // With no row in the last minute the share is 0, not a division by zero.
    return total ? double(failures) / double(total) : 0.0;
}

void TrafficWindow::show_counters() {
    requests_->setText(QString::number(counters.requests));
    answered_->setText(QString::number(counters.answered));
    timeouts_->setText(QString::number(counters.timeouts));
    crc_errors_->setText(QString::number(counters.crc_errors));
    exceptions_->setText(QString::number(counters.exceptions));
    blocks_->setText(QString::number(counters.blocks));
    fallbacks_->setText(QString::number(counters.fallbacks));
    mean_round_trip_->setText(QString::number(counters.mean_round_trip_ms(), 'f', 1));
    worst_round_trip_->setText(QString::number(counters.worst_round_trip_ms, 'f', 1));
    // Shown as a percent with one decimal: 0.075 becomes 7.5.
    failure_share_->setText(
        QString::number(failure_share(QDateTime::currentMSecsSinceEpoch()) * 100.0, 'f', 1));
}
