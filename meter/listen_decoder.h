// What passes on a line another master drives, decoded from the bytes alone: frames
// split by the line's silence (t3.5 at its bit rate) and, where the bytes run on, by the
// length their function gives (taken only where the CRC checks), each request paired
// with its answer, exceptions named, registers named as the pages name them, and what
// forms no frame shown as rubbish. No widget: the listening window shows what this makes.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// One line of what was heard.
struct ListenRecord {
    enum class Kind { request, answer, exception, no_answer, bad_crc, garbage };
    int64_t time_us = 0;  // when its last byte came (no_answer: when it was given up)
    int address = -1;     // -1: rubbish
    int function = 0;
    Kind kind = Kind::garbage;
    QString text;      // what it says
    QByteArray bytes;  // as heard; empty for no_answer
};

// What each meter address saw.
struct AddressCounters {
    int requests = 0;
    int answers = 0;  // exceptions included
    int exceptions = 0;
    int no_answer = 0;
    int bad_crc = 0;
};

// "запрос", "ответ", "исключение", "нет ответа", "ошибка CRC", "мусор".
QString kind_text(ListenRecord::Kind kind);
// The Modbus exception by its code: "2: недопустимый адрес данных".
QString exception_text(int code);
// The record as a line of the CSV export (';' between fields, time in seconds with
// microseconds): time;address;function;kind;text;bytes in hex.
QString csv_line(const ListenRecord& record);
QString csv_header();

class ListenDecoder {
public:
    // `baud`: the line's bit rate, 8N1 (10 bits a character). `answer_wait_us`: a request
    // with no answer in this long is given up (a later request gives it up at once).
    explicit ListenDecoder(int baud, int64_t answer_wait_us = 1000000);

    // Bytes read at once, the last of them at `time_us` (the clock of the reads).
    void feed(const uint8_t* data, size_t size, int64_t time_us);
    // No byte until `now_us`: a frame held ends at the silence, a request waited for
    // too long is given up.
    void idle(int64_t now_us);
    // The records made since the last call, in the order heard.
    std::vector<ListenRecord> take();
    const std::map<int, AddressCounters>& counters() const { return counters_; }
    int64_t silence_us() const { return t35_us_; }
    int64_t character_us() const { return char_us_; }

private:
    struct Pending {
        int address;
        int function;
        int reference;  // 0 when the request names none
        int count;
        QString text;
        int64_t time_us;
    };

    // Whole frames at the front of the held bytes; at a silence, the rest too.
    void cut(bool silence);
    // The lengths a frame starting at `at` may have: the expected kind first.
    std::vector<int> lengths_at(size_t at) const;
    bool checks(size_t at, int length) const;
    void take_frame(size_t length, bool crc_ok);
    void take_garbage(size_t length);
    void frame_heard(const QByteArray& frame, int64_t time_us);
    void request_heard(const QByteArray& frame, int64_t time_us);
    void answer_heard(const QByteArray& frame, int64_t time_us);
    void give_up(int64_t time_us);

    int64_t char_us_;
    int64_t t35_us_;
    int64_t answer_wait_us_;
    std::vector<uint8_t> held_;
    std::vector<int64_t> held_times_;
    std::optional<Pending> pending_;
    std::vector<ListenRecord> records_;
    std::map<int, AddressCounters> counters_;
};
