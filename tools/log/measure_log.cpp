#include "measure_log.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");  // so a spreadsheet reads UTF-8
const char separator = ';';

QByteArray csv_field(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(separator) && !bytes.contains('"') && !bytes.contains('\n')) return bytes;
    return '"' + bytes.replace('"', "\"\"") + '"';
}

QByteArray hex_word(long long word) {
    return "0x" + QByteArray::number(static_cast<qulonglong>(word) & 0xFFFFFFFFULL, 16).toUpper();
}

bool ends_with_line_end(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return true;
    file.seek(file.size() - 1);
    char last = 0;
    return file.getChar(&last) && last == '\n';
}

}  // namespace

QString measure_log_name(const QDate& day, int part, int address, std::optional<long long> serial) {
    QString name = QStringLiteral("izmereniya-");
    if (serial) name += QStringLiteral("zn%1-").arg(*serial);
    if (address > 0) name += QStringLiteral("adr%1-").arg(address);
    name += day.toString(Qt::ISODate);
    if (part > 1) name += QStringLiteral("-%1").arg(part);
    return name + QStringLiteral(".csv");
}

QByteArray measure_log_header(const QStringList& labels) {
    QByteArray line = "Время";
    for (const QString& label : labels) line += separator + csv_field(label);
    line += separator + QByteArray("Слово состояния 1") + separator +
            QByteArray("Слово состояния 2") + separator + QByteArray("Сбой");
    return line;
}

QByteArray measure_log_row(const measure::Cycle& cycle, int value_count) {
    QByteArray line = QDateTime::fromMSecsSinceEpoch(cycle.time_ms)
                          .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                          .toLatin1();
    for (int i = 0; i < value_count; ++i) line += separator + csv_field(cycle.values.value(i));
    if (cycle.ok)
        line += separator + hex_word(cycle.word1) + separator + hex_word(cycle.word2) + separator;
    else
        line += QByteArray(3, separator) + csv_field(failed_cycle_mark);  // no words either
    return line;
}

MeasureLog::MeasureLog(const QString& folder, const QStringList& labels, int address)
    : folder_(folder),
      address_(address),
      labels_(labels),
      header_(measure_log_header(labels) + '\n') {}

bool MeasureLog::file_still_there() const {
    struct stat open_file {};
    struct stat named {};
    if (::fstat(file_.handle(), &open_file) != 0) return false;
    return open_file.st_nlink > 0 &&
           ::stat(QFile::encodeName(file_.fileName()).constData(), &named) == 0 &&
           named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

bool MeasureLog::open_for(const QDate& day, qint64 next_row) {
    vanished_.clear();
    // rows written into a file no longer in its folder would be lost when it closes
    if (file_.isOpen() && !file_still_there()) {
        vanished_ = file_.fileName();
        file_.close();
    }
    if (file_.isOpen() && day == day_ && size_ + next_row <= size_limit_) return true;
    file_.close();
    QDir().mkpath(folder_);
    // the day's next file that is new or still has room; an earlier run's file of the
    // same day is carried on after its last row
    for (int part = 1;; ++part) {
        file_.setFileName(QDir(folder_).filePath(measure_log_name(day, part, address_, serial_)));
        const qint64 existing = file_.exists() ? file_.size() : 0;
        if (existing > 0 && existing + next_row > size_limit_) continue;
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
            error_ = QStringLiteral("Файл %1 не открывается: %2")
                         .arg(file_.fileName(), file_.errorString());
            return false;
        }
        size_ = existing;
        if (existing > 0 && !ends_with_line_end(file_.fileName())) {
            // a row cut short by a power loss: ours begin on a line of their own
            if (file_.write("\n", 1) != 1) break;
            size_ += 1;
        }
        if (existing == 0) {
            const QByteArray head = bom + header_;
            if (file_.write(head) != head.size()) break;
            size_ += head.size();
        }
        day_ = day;
        return true;
    }
    error_ = QStringLiteral("Файл %1 не записан: %2").arg(file_.fileName(), file_.errorString());
    file_.close();
    return false;
}

bool MeasureLog::write(const measure::Cycle& cycle) {
    const QByteArray row = measure_log_row(cycle, labels_.size()) + '\n';
    const QDate day = QDateTime::fromMSecsSinceEpoch(cycle.time_ms).date();
    if (!open_for(day, row.size())) return false;
    if (file_.write(row) != row.size() || !file_.flush()) {
        error_ =
            QStringLiteral("Файл %1 не записан: %2").arg(file_.fileName(), file_.errorString());
        file_.close();
        return false;
    }
    size_ += row.size();
    ++rows_;
    error_.clear();
    return true;
}

namespace {

// Local "yyyy-MM-ddTHH:mm:ss.zzz" to ms since the epoch, at the speed a week of rows
// needs: the digits by hand, the local zone's offset looked up once an hour.
class TimeReader {
public:
    bool read(const char* p, const char* end, qint64& ms) {
        if (end - p < 23 || p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' ||
            p[16] != ':' || p[19] != '.')
            return false;
        int v[7];
        const int at[7] = {0, 5, 8, 11, 14, 17, 20}, width[7] = {4, 2, 2, 2, 2, 2, 3};
        for (int i = 0; i < 7; ++i) {
            v[i] = 0;
            for (int k = 0; k < width[i]; ++k) {
                const char c = p[at[i] + k];
                if (c < '0' || c > '9') return false;
                v[i] = v[i] * 10 + (c - '0');
            }
        }
        const qint64 hour_key = ((qint64(v[0]) * 100 + v[1]) * 100 + v[2]) * 100 + v[3];
        if (hour_key != hour_key_) {
            const QDateTime local(QDate(v[0], v[1], v[2]), QTime(v[3], 0));
            if (!local.isValid()) return false;
            hour_key_ = hour_key;
            hour_ms_ = local.toMSecsSinceEpoch();
        }
        ms = hour_ms_ + (qint64(v[4]) * 60 + v[5]) * 1000 + v[6];
        return true;
    }

private:
    qint64 hour_key_ = -1;
    qint64 hour_ms_ = 0;
};

// The position of `label` among the header's fields, or -1.
int column_of(const QList<QByteArray>& header, const char* label) {
    for (int i = 0; i < header.size(); ++i)
        if (header[i] == label) return i;
    return -1;
}

struct Columns {
    int flow;
    int avg;
};

// The fields of a row looked at, up to the later of the two flows; our own logs have
// them second and fourth.
constexpr int max_fields = 64;

// Reads the whole rows in [p, end) and returns where the first row not ended by a line
// end begins.
const char* read_rows(const char* p, const char* end, Columns columns, TimeReader& time,
                      std::vector<FlowPoint>& points) {
    const char* fields[max_fields];
    const int wanted = std::max(columns.flow, columns.avg) + 1;
    for (const char* line_end; p < end; p = line_end + 1) {
        line_end = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!line_end) return p;
        // the fields up to the two flows; the mark is the last field of the line
        int count = 0;
        fields[count++] = p;
        for (const char* c = p; c < line_end && count <= wanted; ++c)
            if (*c == separator) fields[count++] = c + 1;
        if (count <= wanted) continue;  // a row cut short
        const char* last = line_end;
        while (last > p && last[-1] == '\r') --last;
        if (last > p && last[-1] != separator) continue;  // marked as failed
        FlowPoint point;
        if (!time.read(fields[0], line_end, point.time_ms)) continue;
        auto number = [&](int column, double& out) {
            const char* from = fields[column];
            const char* to =
                static_cast<const char*>(std::memchr(from, separator, line_end - from));
            return std::from_chars(from, to ? to : line_end, out).ec == std::errc();
        };
        if (!number(columns.flow, point.flow) || !number(columns.avg, point.flow_avg)) continue;
        points.push_back(point);
    }
    return p;
}

// Read in large blocks into one buffer: a week of logs is half a gigabyte, and mapping
// it costs a page fault every 4 KiB.
bool read_file(const QString& path, std::vector<char>& buffer, std::vector<FlowPoint>& points,
               QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Файл %1 не открывается: %2").arg(path, file.errorString());
        return false;
    }
    constexpr qint64 block = 4 << 20;
    buffer.resize(block);
    qint64 held = file.read(buffer.data(), block);
    if (held < 0) held = 0;
    const char* p = buffer.data();
    const char* end = p + held;
    if (end - p >= 3 && std::memcmp(p, bom.constData(), 3) == 0) p += 3;
    const char* line_end = static_cast<const char*>(std::memchr(p, '\n', end - p));
    const QList<QByteArray> header =
        QByteArray(p, (line_end ? line_end : end) - p).trimmed().split(separator);
    const Columns columns{column_of(header, "Q, л/мин"), column_of(header, "Q ср. польз. л/мин")};
    if (!line_end || header.value(0) != "Время" || columns.flow < 0 || columns.avg < 0 ||
        std::max(columns.flow, columns.avg) + 1 >= max_fields ||
        header.value(header.size() - 1) != "Сбой") {
        error = QStringLiteral("Файл %1 не является записью измерений").arg(path);
        return false;
    }
    TimeReader time;
    p = line_end + 1;
    for (;;) {
        const char* rest = read_rows(p, end, columns, time, points);
        // a row longer than a block is no row of ours: the block moves past it
        const qint64 kept = end - rest < block ? end - rest : 0;
        std::memmove(buffer.data(), rest, size_t(kept));
        const qint64 got = file.read(buffer.data() + kept, block - kept);
        if (got <= 0) break;  // what is left is a last row cut short
        p = buffer.data();
        end = p + kept + got;
    }
    return true;
}

}  // namespace

bool read_flow_history(const QStringList& paths, std::vector<FlowPoint>& points, QString& error) {
    // one buffer and one vector for every file: in a virtual machine each page touched
    // for the first time costs more than parsing the rows on it
    points.clear();
    qint64 bytes = 0;
    for (const QString& path : paths) bytes += QFileInfo(path).size();
    points.reserve(size_t(bytes / 200));
    // a day's files in the order they were written: "…-2031-03-14.csv" before "…-2.csv"
    QStringList ordered = paths;
    auto key = [](const QString& path) {
        const QString name = QFileInfo(path).completeBaseName();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^(.*\\d{4}-\\d\\d-\\d\\d)(?:-(\\d+))?$"))
                .match(name);
        if (!m.hasMatch()) return std::make_pair(name, 0);
        return std::make_pair(m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt());
    };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const QString& a, const QString& b) { return key(a) < key(b); });
    std::vector<char> buffer;
    for (const QString& path : ordered)
        if (!read_file(path, buffer, points, error)) return false;
    // files are read in any order; rows within a file are in time order
    auto earlier = [](const FlowPoint& a, const FlowPoint& b) { return a.time_ms < b.time_ms; };
    if (!std::is_sorted(points.begin(), points.end(), earlier))
        std::stable_sort(points.begin(), points.end(), earlier);
    return true;
}
