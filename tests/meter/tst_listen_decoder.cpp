// The decoder of a listened line, on a recorded conversation fed as a serial port hands
// it over: requests and answers paired and named as the pages name their registers, an
// exception, a garbled answer, a request left unanswered (given up at the next request
// and after the answer wait), two frames with no more than t3.5 between them, a frame
// split across reads, two frames in one read, rubbish between exchanges; and the
// counters by address.
#include <QTest>
#include <cstring>

#include "link/frames.h"
#include "meter/listen_decoder.h"

namespace {

QByteArray frame(std::initializer_list<int> bytes) {
    QByteArray f;
    for (int b : bytes) f.append(char(b));
    return with_crc(f);
}

QByteArray float_answer(int address, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return frame({address, 4, 4, int(bits >> 24), int(bits >> 16 & 0xFF), int(bits >> 8 & 0xFF),
                  int(bits & 0xFF)});
}

QByteArray identification_answer(int address) {
    // "КАЛМИР КСИ Ду50 01" in CP1251, then the run indicator
    QByteArray f;
    f.append(char(address)).append(char(0x11)).append(char(19));
    f.append(QByteArray::fromHex("cac0cbccc8d020cad1c820c4f3353020303120"));
    f.chop(1);
    f.append(char(0xFF));
    return with_crc(f);
}

QStringList lines(ListenDecoder& decoder) {
    QStringList out;
    for (const ListenRecord& r : decoder.take()) out << csv_line(r);
    return out;
}

}  // namespace

class TestListenDecoder : public QObject {
    Q_OBJECT

    ListenDecoder* decoder = nullptr;
    void feed(const QByteArray& bytes, int64_t time_us) {
        decoder->feed(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                      time_us);
    }

private slots:
    void init() { decoder = new ListenDecoder(19200); }
    void cleanup() { delete decoder; }

    void silence_at_the_bit_rate() {
        QCOMPARE(decoder->character_us(), 520);
        QCOMPARE(decoder->silence_us(), 1822);  // 3.5 characters
        QCOMPARE(ListenDecoder(115200).silence_us(), 1750);
    }

    void recorded_conversation() {
        feed(frame({1, 3, 0x00, 0x92, 0, 1}), 10000);  // 400147
        feed(frame({1, 3, 2, 0, 12}), 20000);
        feed(frame({1, 4, 0x80, 0x1E, 0, 2}), 30000);  // 332799
        const QByteArray flow = float_answer(1, 12.346f);
        feed(flow.left(4), 40000);  // split across two reads
        feed(flow.mid(4), 42600);
        feed(frame({1, 3, 0x01, 0x2C, 0, 1}), 50000);
        feed(frame({1, 0x83, 2}), 60000);
        feed(frame({7, 3, 0x00, 0x92, 0, 1}), 70000);
        QByteArray garbled = frame({7, 3, 2, 0, 3});
        garbled[6] = char(garbled[6] ^ 0xFF);
        feed(garbled, 80000);
        feed(frame({12, 17}), 90000);                   // left unanswered
        feed(frame({1, 6, 0x00, 0x92, 0, 5}), 130000);  // the master moves on
        // the echo after exactly t3.5 of silence: 130000 + 1822 + 520 * 8
        feed(frame({1, 6, 0x00, 0x92, 0, 5}), 135982);
        feed(QByteArray::fromHex("ff00ff"), 150000);
        feed(frame({1, 17}) + identification_answer(1), 170000);  // two frames in one read
        feed(frame({1, 3, 0x00, 0x92, 0, 1}), 400000);
        decoder->idle(1300000);  // not yet the answer wait
        decoder->idle(1400001);

        QCOMPARE(lines(*decoder),
                 QStringList({
                     "0.010000;1;3;запрос;чтение 400147, 1 рег.;01 03 00 92 00 01 25 e7",
                     "0.020000;1;3;ответ;400147 Константа фильтра = 12;01 03 02 00 0c b8 41",
                     "0.030000;1;4;запрос;чтение 332799, 2 рег.;01 04 80 1e 00 02 38 0d",
                     "0.042600;1;4;ответ;332799 Q, л/мин = 12.346;" +
                         QString::fromLatin1(flow.toHex(' ')),
                     "0.050000;1;3;запрос;чтение 400301, 1 рег.;01 03 01 2c 00 01 44 3f",
                     "0.060000;1;131;исключение;исключение 2: недопустимый адрес данных;01 83 02 "
                     "c0 f1",
                     "0.070000;7;3;запрос;чтение 400147, 1 рег.;07 03 00 92 00 01 25 81",
                     "0.080000;7;3;ошибка CRC;контрольная сумма не сходится;" +
                         QString::fromLatin1(garbled.toHex(' ')),
                     "0.090000;12;17;запрос;идентификация;0c 11 c4 bc",
                     "0.130000;12;17;нет ответа;нет ответа на: идентификация;",
                     "0.130000;1;6;запрос;запись 400147 Константа фильтра = 5;01 06 00 92 00 05 "
                     "e8 24",
                     "0.135982;1;6;ответ;подтверждено;01 06 00 92 00 05 e8 24",
                     "0.150000;;;мусор;не кадр: 3 байт;ff 00 ff",
                     "0.157520;1;17;запрос;идентификация;01 11 c0 2c",
                     "0.170000;1;17;ответ;КАЛМИР КСИ Ду50 01;" +
                         QString::fromLatin1(identification_answer(1).toHex(' ')),
                     "0.400000;1;3;запрос;чтение 400147, 1 рег.;01 03 00 92 00 01 25 e7",
                     "1.400001;1;3;нет ответа;нет ответа на: чтение 400147, 1 рег.;",
                 }));
        const auto& counters = decoder->counters();
        QCOMPARE(int(counters.size()), 3);
        const AddressCounters& one = counters.at(1);
        QCOMPARE(
            (QList<int>{one.requests, one.answers, one.exceptions, one.no_answer, one.bad_crc}),
            (QList<int>{6, 5, 1, 1, 0}));
        const AddressCounters& seven = counters.at(7);
        QCOMPARE((QList<int>{seven.requests, seven.answers, seven.exceptions, seven.no_answer,
                             seven.bad_crc}),
                 (QList<int>{1, 0, 0, 0, 1}));
        const AddressCounters& twelve = counters.at(12);
        QCOMPARE((QList<int>{twelve.requests, twelve.answers, twelve.no_answer}),
                 (QList<int>{1, 0, 1}));
    }

    // Less than t3.5 between a garbled frame and the next: they stay one run of bytes
    // until the silence after them, and the good frame is still found in it.
    void good_frame_after_rubbish_without_silence() {
        feed(QByteArray::fromHex("55aa") + frame({1, 3, 0x00, 0x92, 0, 1}), 10000);
        QCOMPARE(lines(*decoder), QStringList());  // the run has not ended
        decoder->idle(10000 + 1822);
        QCOMPARE(
            lines(*decoder),
            QStringList({"0.005840;;;мусор;не кадр: 2 байт;55 aa",
                         "0.010000;1;3;запрос;чтение 400147, 1 рег.;01 03 00 92 00 01 25 e7"}));
    }

    // The CSV: a field holding the separator is quoted.
    void csv_quotes_the_separator() {
        ListenRecord r{1500000, 1, 16, ListenRecord::Kind::request, "запись a; b", "\x01\x10"};
        QCOMPARE(csv_header(), QStringLiteral("время, с;адрес;функция;что;содержание;байты"));
        QCOMPARE(csv_line(r), QStringLiteral("1.500000;1;16;запрос;\"запись a; b\";01 10"));
    }
};

QTEST_MAIN(TestListenDecoder)
#include "tst_listen_decoder.moc"
