/*
 * Decodes a passive capture of a Modbus RTU line into records of requests, answers, exceptions,
 * missing answers, garbled frames and rubbish, with counts kept per address. feed appends timed
 * bytes, and when the gap before them reaches the t3.5 silence it first cuts what is already held.
 * cut peels frames off the front by trying the request and answer lengths that the first bytes
 * imply and checking the CRC. Each good frame goes through frame_heard to request_heard or
 * answer_heard, which pair an answer with the single pending request by address and function.
 * idle, or a newer request, turns a pending request into a no-answer record, and take hands over
 * the records gathered so far.
 */
#include "listen_decoder.h"

#include <QStringDecoder>
#include <QStringList>

#include "link/frames.h"
#include "meter/register_names.h"

namespace {

constexpr size_t kMaxFrame = 256;  // the longest RTU frame
// Bytes held with no frame in them at all before they are given up as rubbish, on a
// line that never falls silent.
constexpr size_t kMaxHeld = 2 * kMaxFrame;

// Reads a big-endian 16-bit word at byte `at`; the caller must make sure at + 1 lies within the
// frame.
int word_at(const QByteArray& f, int at) { return (uint8_t(f[at]) << 8) | uint8_t(f[at + 1]); }

// The length of a request starting at `p` (of `size` bytes there), 0 when it cannot be
// told yet or the function has none.
int request_length(const uint8_t* p, size_t size) {
    if (size < 2) return 0;
    switch (p[1]) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
            return 8;
        case 15:
        case 16:
            return size < 7 ? 0 : 9 + p[6];
        case 17:
            return 4;
        default:
            return 0;
    }
}

// An exception, with the function's high bit set, is 5 bytes: address, function, code and CRC.
// Reads and identification carry a byte count at offset 2, giving 5 + count, so three registers
// read back take 5 + 6 = 11 bytes. Write and diagnostic echoes are 8 bytes.
int answer_length(const uint8_t* p, size_t size) {
    if (size < 2) return 0;
    if (p[1] & 0x80) return 5;
    switch (p[1]) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 17:
            return size < 3 ? 0 : 5 + p[2];
        case 5:
        case 6:
        case 8:
        case 15:
        case 16:
            return 8;
        default:
            return 0;
    }
}

// Maps a zero-based protocol address to the reference numbering the register tables use: holding
// registers from 400001 for functions 3, 6 and 16, input registers from 300001 for function 4, so
// address 163 under function 6 gives 400164. Other functions give 0.
int reference_of(int function, int address) {
    switch (function) {
        case 3:
        case 6:
        case 16:
            return 400001 + address;
        case 4:
            return 300001 + address;
        default:
            return 0;
    }
}

std::vector<uint16_t> words_of(const QByteArray& f, int from, int count) {
    std::vector<uint16_t> words;
    for (int i = 0; i < count; ++i) words.push_back(uint16_t(word_at(f, from + 2 * i)));
    return words;
}

// Lowercase hex pairs separated by spaces.
QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

QString csv_field(QString text) {
    if (!text.contains(';') && !text.contains('"') && !text.contains('\n')) return text;
    return '"' + text.replace('"', QStringLiteral("\"\"")) + '"';
}

}  // namespace

QString kind_text(ListenRecord::Kind kind) {
    switch (kind) {
        case ListenRecord::Kind::request:
            return QStringLiteral("запрос");
        case ListenRecord::Kind::answer:
            return QStringLiteral("ответ");
        case ListenRecord::Kind::exception:
            return QStringLiteral("исключение");
        case ListenRecord::Kind::no_answer:
            return QStringLiteral("нет ответа");
        case ListenRecord::Kind::bad_crc:
            return QStringLiteral("ошибка CRC");
        case ListenRecord::Kind::garbage:
            return QStringLiteral("мусор");
    }
    return {};
}

// A code indexes the name table directly; a null slot or a code outside the table, such as 7 or
// 20, gives the number followed by an unknown-name text.
QString exception_text(int code) {
    static const char* const names[] = {
        nullptr,
        "недопустимая функция",
        "недопустимый адрес данных",
        "недопустимое значение",
        "отказ прибора",
        "запрос принят, выполняется",
        "прибор занят",
        nullptr,
        "ошибка чётности памяти",
        nullptr,
        "шлюз: нет пути",
        "шлюз: прибор не ответил",
    };
    const char* name = code >= 0 && code < int(std::size(names)) ? names[code] : nullptr;
    return name ? QStringLiteral("%1: %2").arg(code).arg(QString::fromUtf8(name))
                : QStringLiteral("%1: неизвестное").arg(code);
}

QString csv_header() { return QStringLiteral("время, с;адрес;функция;что;содержание;байты"); }

// Microseconds are printed as seconds with six decimals. An address of -1 (rubbish) and a function
// of 0 leave their fields empty, and only the decoded text can need quoting.
QString csv_line(const ListenRecord& r) {
    return QStringList{QString::number(double(r.time_us) / 1e6, 'f', 6),
                       r.address < 0 ? QString() : QString::number(r.address),
                       r.function ? QString::number(r.function) : QString(),
                       kind_text(r.kind),
                       csv_field(r.text),
                       hex(r.bytes)}
        .join(';');
}

// A character is 10 bits on the line, so at 9600 bit/s char_us_ is 1041 us and t3.5 is 35000000 /
// 9600 = 3645 us. A baud of 0 or less falls back to 1000 us per character and to 9600 bit/s for
// t3.5.
ListenDecoder::ListenDecoder(int baud, int64_t answer_wait_us)
    : char_us_(baud > 0 ? 10000000 / baud : 1000),
      // above 19200 bit/s Modbus fixes the silence at 1750 us
      t35_us_(baud > 19200 ? 1750 : 35000000 / (baud > 0 ? baud : 9600)),
      answer_wait_us_(answer_wait_us) {}

// time_us is taken as the end of the last byte; every byte is timed back from it one character
// apart, as though the bytes came back to back.
void ListenDecoder::feed(const uint8_t* data, size_t size, int64_t time_us) {
    if (size == 0) return;
    // the first byte of the read ended this long before the last
    const int64_t first_end = time_us - int64_t(size - 1) * char_us_;
    // silence between the held bytes and these: the line's t3.5, less half a
    // character for the clock of the reads
    if (!held_.empty() && first_end - char_us_ - held_times_.back() >= t35_us_ - char_us_ / 2)
        cut(true);
    // Each byte keeps its time, so a frame's record can carry the time of its own last byte.
    for (size_t i = 0; i < size; ++i) {
        held_.push_back(data[i]);
        held_times_.push_back(first_end + int64_t(i) * char_us_);
    }
    // Without silence, only frames with a good CRC, and rubbish beyond kMaxHeld, are taken;
    // partial frames wait for more bytes or for silence.
    cut(false);
}

void ListenDecoder::idle(int64_t now_us) {
    // A silence of t3.5 after the last held byte closes whatever is held, even when no new bytes
    // arrive.
    if (!held_.empty() && now_us - held_times_.back() >= t35_us_) cut(true);
    // A pending request is given up only once strictly more than answer_wait_us_ has passed since
    // it was heard.
    if (pending_ && now_us - pending_->time_us > answer_wait_us_) give_up(now_us);
}

// Hands over the records and leaves the list empty; counters_ and held bytes are kept.
std::vector<ListenRecord> ListenDecoder::take() { return std::exchange(records_, {}); }

// Gives up to two candidate lengths for a frame starting at `at`. When the first bytes match the
// pending request's address and its function or exception form, the answer length comes first,
// otherwise the request length. Lengths under 4, including 0 for unknown, are dropped, and an
// equal second length is not repeated, so a function-6 frame yields just 8.
std::vector<int> ListenDecoder::lengths_at(size_t at) const {
    const uint8_t* p = held_.data() + at;
    const size_t size = held_.size() - at;
    const int request = request_length(p, size);
    const int answer = answer_length(p, size);
    const bool awaited = pending_ && size >= 2 && pending_->address == p[0] &&
                         (pending_->function == p[1] || (pending_->function | 0x80) == p[1]);
    const int first = awaited ? answer : request;
    const int second = awaited ? request : answer;
    std::vector<int> lengths;
    for (int length : {first, second})
        if (length >= 4 && (lengths.empty() || lengths.front() != length))
            lengths.push_back(length);
    return lengths;
}

bool ListenDecoder::checks(size_t at, int length) const {
    // A candidate running past the held bytes is refused, so an unfinished frame is never
    // accepted.
    if (at + size_t(length) > held_.size()) return false;
    // a frame followed by its CRC, low byte first, has a CRC of 0
    return crc16_generator_hex(QByteArray::fromRawData(
               reinterpret_cast<const char*>(held_.data() + at), length)) == 0;
}

// silence is true when no more bytes of the current run can follow, so everything held must be
// settled now.
void ListenDecoder::cut(bool silence) {
    // Each pass removes at least one byte, as a good frame, a garbled frame or rubbish, or else
    // returns, so the loop always ends.
    while (!held_.empty()) {
        bool whole = false;
        for (int length : lengths_at(0))
            if (checks(0, length)) {
                take_frame(size_t(length), true);
                whole = true;
                break;
            }
        if (whole) continue;
        if (!silence && held_.size() <= kMaxHeld) return;  // the rest may still come
        // no good frame at the front: the first one further on ends what is before it
        size_t next = 1;
        // Looks for the first later position where a candidate length passes the CRC; a position
        // less than four bytes from the end cannot hold a frame and is not tried.
        for (; next + 4 <= held_.size(); ++next) {
            bool starts = false;
            for (int length : lengths_at(next)) starts = starts || checks(next, length);
            if (starts) break;
        }
        // With no later start found, everything held counts as the run before it.
        const size_t before = next + 4 <= held_.size() ? next : held_.size();
        if (!silence && before == held_.size()) {
            // Here more than kMaxHeld bytes are held, so at least kMaxFrame + 1 go: 600 held bytes
            // drop 344 as rubbish and keep 256.
            take_garbage(held_.size() - kMaxFrame);  // keep what may start a frame
            return;
        }
        // a frame's shape with a CRC that fails is a frame garbled; anything else rubbish
        bool shaped = false;
        // The run counts as garbled only when its length equals a length its first bytes imply: 8
        // bytes of a function-6 request with a failing CRC, followed by a good frame, give one
        // bad_crc record.
        for (int length : lengths_at(0)) shaped = shaped || size_t(length) == before;
        if (shaped)
            take_frame(before, false);
        else
            take_garbage(before);
    }
}

// Removes `length` bytes and their times from the front; the record is stamped with the time of
// the last byte.
void ListenDecoder::take_frame(size_t length, bool crc_ok) {
    const QByteArray frame(reinterpret_cast<const char*>(held_.data()), qsizetype(length));
    const int64_t time = held_times_[length - 1];
    held_.erase(held_.begin(), held_.begin() + long(length));
    held_times_.erase(held_times_.begin(), held_times_.begin() + long(length));
    if (crc_ok) {
        frame_heard(frame, time);
        return;
    }
    const int address = uint8_t(frame[0]);
    // Counted against the address byte as heard, which the failed CRC does not vouch for.
    ++counters_[address].bad_crc;
    // the answer awaited, garbled: it came, so the request is not left unanswered
    if (pending_ && pending_->address == address) pending_.reset();
    records_.push_back({time, address, uint8_t(frame[1]), ListenRecord::Kind::bad_crc,
                        QStringLiteral("контрольная сумма не сходится"), frame});
}

// Rubbish records carry address -1 and function 0, and no per-address counter counts them.
void ListenDecoder::take_garbage(size_t length) {
    const QByteArray bytes(reinterpret_cast<const char*>(held_.data()), qsizetype(length));
    const int64_t time = held_times_[length - 1];
    held_.erase(held_.begin(), held_.begin() + long(length));
    held_times_.erase(held_times_.begin(), held_times_.begin() + long(length));
    records_.push_back({time, -1, 0, ListenRecord::Kind::garbage,
                        QStringLiteral("не кадр: %1 байт").arg(length), bytes});
}

// Classifies a frame whose CRC holds: the awaited answer when its length fits the answer shape;
// otherwise a request when it fits the request shape or misfits the answer shape; otherwise an
// answer to a request not heard. An 8-byte function-3 frame with nothing pending is therefore
// taken as a request.
void ListenDecoder::frame_heard(const QByteArray& f, int64_t time) {
    const auto* p = reinterpret_cast<const uint8_t*>(f.constData());
    const int address = p[0];
    const int function = p[1];
    const bool awaited =
        pending_ && pending_->address == address &&
        (pending_->function == function || (pending_->function | 0x80) == function);
    if (awaited && answer_length(p, size_t(f.size())) == f.size())
        answer_heard(f, time);
    else if (request_length(p, size_t(f.size())) == f.size() ||
             answer_length(p, size_t(f.size())) != f.size())
        request_heard(f, time);
    else
        answer_heard(f, time);  // to a request not heard
}

void ListenDecoder::request_heard(const QByteArray& f, int64_t time) {
    if (pending_) give_up(time);  // the master has moved on
    const int address = uint8_t(f[0]);
    const int function = uint8_t(f[1]);
    // Keeps what pairing and a later no-answer record need: address, function, first reference,
    // register count, the request's text and the time it was heard.
    Pending request{address, function, 0, 0, {}, time};
    switch (function) {
        case 3:
        case 4:
            request.reference = reference_of(function, word_at(f, 2));
            request.count = word_at(f, 4);
            request.text =
                QStringLiteral("чтение %1, %2 рег.").arg(request.reference).arg(request.count);
            break;
        case 6:
            request.reference = reference_of(function, word_at(f, 2));
            request.count = 1;
            request.text = QStringLiteral("запись ") +
                           named_registers(request.reference, 1, words_of(f, 4, 1));
            break;
        case 16:
            request.reference = reference_of(function, word_at(f, 2));
            request.count = word_at(f, 4);
            // Values are decoded only when the frame is exactly 9 + 2 x count bytes; otherwise
            // named_registers gets an empty word list.
            request.text =
                QStringLiteral("запись ") + named_registers(request.reference, request.count,
                                                            f.size() == 9 + 2 * request.count
                                                                ? words_of(f, 7, request.count)
                                                                : std::vector<uint16_t>{});
            break;
        case 17:
            request.text = QStringLiteral("идентификация");
            break;
        case 8:
            request.text = word_at(f, 2) == 1
                               ? QStringLiteral("сброс настроек связи")
                               : QStringLiteral("диагностика, подфункция %1").arg(word_at(f, 2));
            break;
        default:
            request.text = QStringLiteral("функция %1").arg(function);
            break;
    }
    ++counters_[address].requests;
    records_.push_back({time, address, function, ListenRecord::Kind::request, request.text, f});
    if (address != 0) pending_ = request;  // a broadcast is never answered
}

// The pending request is consumed only by an answer from its address carrying its function or
// exception form; any other answer is recorded unpaired and leaves the pending request in place.
void ListenDecoder::answer_heard(const QByteArray& f, int64_t time) {
    const int address = uint8_t(f[0]);
    const int function = uint8_t(f[1]);
    std::optional<Pending> request;
    if (pending_ && pending_->address == address &&
        (pending_->function == function || (pending_->function | 0x80) == function))
        request = std::exchange(pending_, std::nullopt);
    AddressCounters& counted = counters_[address];
    ++counted.answers;
    QString text;
    ListenRecord::Kind kind = ListenRecord::Kind::answer;
    if (function & 0x80) {
        kind = ListenRecord::Kind::exception;
        ++counted.exceptions;
        text = QStringLiteral("исключение ") + exception_text(uint8_t(f[2]));
    } else if (function == 3 || function == 4) {
        // The register count comes from the byte count, so 6 bytes mean 3 registers. Names and
        // values are shown only when a paired request asked for that same count; otherwise the
        // data bytes are shown in hex.
        const int count = uint8_t(f[2]) / 2;
        if (request && request->count == count)
            text = named_registers(request->reference, count, words_of(f, 3, count));
        else
            text = QStringLiteral("%1 рег.: %2").arg(count).arg(hex(f.mid(3, 2 * count)));
    } else if (function == 17) {
        // the identification, then the run indicator
        const int data = uint8_t(f[2]);
        QStringDecoder cp1251("windows-1251");
        // The last data byte, the run indicator, is left out, and the rest is decoded as
        // Windows-1251 and trimmed.
        text = QString(cp1251(f.mid(3, data > 0 ? data - 1 : 0))).trimmed();
    } else if (function == 6 || function == 16 || function == 8 || function == 5 ||
               function == 15) {
        text = QStringLiteral("подтверждено");
    } else {
        text = QStringLiteral("ответ, функция %1").arg(function);
    }
    records_.push_back({time, address, function, kind, text, f});
}

// Needs a pending request; it is cleared, counted against its address as unanswered, and recorded
// with no bytes, the request's text and the caller's time.
void ListenDecoder::give_up(int64_t time) {
    const Pending request = *std::exchange(pending_, std::nullopt);
    ++counters_[request.address].no_answer;
    records_.push_back({time,
                        request.address,
                        request.function,
                        ListenRecord::Kind::no_answer,
                        QStringLiteral("нет ответа на: ") + request.text,
                        {}});
}
