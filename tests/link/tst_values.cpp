// Value formats and number texts: what a field shows for register words, and what
// a typed text converts to.
#include <QTest>
#include <cmath>
#include <cstring>

#include "link/registers.h"
#include "link/values.h"

class TestValues : public QObject {
    Q_OBJECT
private slots:
    // Each row packs the two 16-bit register words into one uint. formats() splits it back with
    // the high half as the first word.
    void formats_data() {
        QTest::addColumn<uint>("bits");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("one, 2 decimals") << 0x3F800000u << int(format_float2) << "1.00";
        QTest::newRow("0.1 widened before printing")
            << 0x3DCCCCCDu << int(format_float3) << "0.100";
        // These two rows fix the rounding of exact halves to the even digit. 0.125 drops to "0.12"
        // and 0.375 rises to "0.38", so a round-half-up printer fails one of them.
        QTest::newRow("exact tie 0.125 to even") << 0x3E000000u << int(format_float2) << "0.12";
        QTest::newRow("exact tie 0.375 to even") << 0x3EC00000u << int(format_float2) << "0.38";
        QTest::newRow("one decimal") << 0x40200000u << int(format_float1) << "2.5";
        // A sign bit is printed even when every digit is zero. This holds both for a true minus
        // zero and for a small negative that rounds away to zeros.
        QTest::newRow("minus zero keeps its sign") << 0x80000000u << int(format_float3) << "-0.000";
        QTest::newRow("small negative rounds to minus zero")
            << 0xB8D1B717u << int(format_float3) << "-0.000";
        QTest::newRow("nan") << 0x7FC00000u << int(format_float3) << "nan";
        QTest::newRow("nan with sign bit") << 0xFFC00000u << int(format_float1) << "nan";
        QTest::newRow("inf") << 0x7F800000u << int(format_float5) << "inf";
        QTest::newRow("-inf") << 0xFF800000u << int(format_float5) << "-inf";
        QTest::newRow("seven decimals") << 0x3F9E0652u << int(format_float7) << "1.2345679";
        QTest::newRow("large, no exponent") << 0x4B3C614Eu << int(format_float1) << "12345678.0";
        QTest::newRow("int4 negative") << 0xFFFFFFFEu << int(format_int4) << "-2";
        // The first word is the high half: high 0x0001 and low 0x0002 give 1 * 65536 + 2 = 65538,
        // not 2 * 65536 + 1.
        QTest::newRow("int4 high word counts") << 0x00010002u << int(format_int4) << "65538";
    }
    void formats() {
        QFETCH(uint, bits);
        QFETCH(int, format);
        QFETCH(QString, text);
        // ValueFormat travels through the data table as an int because QFETCH needs a registered
        // column type. It is cast back here before formatting.
        QCOMPARE(format_words(bits >> 16, bits & 0xFFFF, ValueFormat(format)), text);
    }

    void parse_number_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "2.0" << true << 2.0;
        QTest::newRow("blanks and sign") << "  +9.99 " << true << 9.99;
        QTest::newRow("exponent") << "1e-2" << true << 0.01;
        QTest::newRow("negative") << "-2.5" << true << -2.5;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("comma") << "0,02" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("two signs") << "+-1" << false << 0.0;
        QTest::newRow("hex is no decimal number") << "0x10" << false << 0.0;
        QTest::newRow("trailing junk") << "1.5x" << false << 0.0;
    }
    void parse_number() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // The leading :: is needed because the slot shares its name with the function. Unqualified
        // lookup would find this member slot instead.
        auto parsed = ::parse_number(text);
        QCOMPARE(parsed.has_value(), ok);
        // The value column is read only for rows that parse. For rejected rows only the empty
        // optional is checked.
        if (ok) QCOMPARE(*parsed, value);
    }

    // These need their own checks rather than QCOMPARE. NaN never equals itself, and -0.0 compares
    // equal to 0.0, so only signbit tells them apart.
    void parse_number_special() {
        QVERIFY(std::isnan(*::parse_number(u"nan")));
        QCOMPARE(*::parse_number(u"-inf"), -INFINITY);
        QVERIFY(std::signbit(*::parse_number(u"-0.0")));
    }

    void parse_whole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qlonglong>("value");
        QTest::newRow("digits") << "255" << true << 255LL;
        QTest::newRow("blanks and sign") << " -17 " << true << -17LL;
        QTest::newRow("plus") << "+3" << true << 3LL;
        QTest::newRow("point") << "1.5" << false << 0LL;
        // parse_whole accepts only an optional sign, digits and surrounding blanks. A text whose
        // number is whole, like "1.0" or "1e3", is still refused.
        QTest::newRow("whole with point") << "1.0" << false << 0LL;
        QTest::newRow("exponent") << "1e3" << false << 0LL;
        // A text of blanks alone counts as empty once the blanks are trimmed.
        QTest::newRow("empty") << " " << false << 0LL;
        QTest::newRow("inner blank") << "1 2" << false << 0LL;
    }
    void parse_whole() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qlonglong, value);
        auto parsed = ::parse_whole(text);
        QCOMPARE(parsed.has_value(), ok);
        if (ok) QCOMPARE(*parsed, value);
    }

    // Typed decimals scaled on their digits: the rows a double gets wrong come first.
    void scaled_whole_data() {
        // scaled_whole multiplies the typed decimal by factor and drops any fraction of a unit
        // toward zero. The row names give the result a double product would round down to.
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("factor");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qlonglong>("value");
        QTest::newRow("0.29 % (a double gives 28)") << "0.29" << 100LL << true << 29LL;
        QTest::newRow("1.15 % (a double gives 114)") << "1.15" << 100LL << true << 115LL;
        // 1.13 h is 113 hundredths, and 113 * 36 = 4068 seconds exactly.
        QTest::newRow("1.13 h (a double gives 4067)") << "1.13" << 3600LL << true << 4068LL;
        QTest::newRow("0.299 % truncated") << "0.299" << 100LL << true << 29LL;
        QTest::newRow("12.5 %") << "12.5" << 100LL << true << 1250LL;
        QTest::newRow("100.00 %") << "100.00" << 100LL << true << 10000LL;
        QTest::newRow("655.35 % fits 16 bits") << "655.35" << 100LL << true << 65535LL;
        QTest::newRow("1.5 h") << "1.5" << 3600LL << true << 5400LL;
        // 0.00027 * 3600 = 0.972, which truncates to 0. The next row, 0.0002778 * 3600 = 1.00008,
        // truncates to 1.
        QTest::newRow("a second less than a whole") << "0.00027" << 3600LL << true << 0LL;
        QTest::newRow("one second") << "0.0002778" << 3600LL << true << 1LL;
        QTest::newRow("whole number") << "7" << 100LL << true << 700LL;
        QTest::newRow("leading point") << ".5" << 100LL << true << 50LL;
        QTest::newRow("trailing point") << "5." << 100LL << true << 500LL;
        QTest::newRow("blanks and plus") << " +0.07 " << 100LL << true << 7LL;
        QTest::newRow("negative, toward zero") << "-0.299" << 100LL << true << -29LL;
        // -0.001 * 100 = -0.1 truncates to zero, and the result is plain 0 with no sign kept.
        QTest::newRow("negative zero is zero") << "-0.001" << 100LL << true << 0LL;
        QTest::newRow("exponent") << "1.5e1" << 100LL << true << 1500LL;
        QTest::newRow("negative exponent") << "2925e-4" << 100LL << true << 29LL;
        QTest::newRow("many digits") << "0.2999999999999999999999999" << 100LL << true << 29LL;
        // An exponent far past double range still gives 0 for a tiny value, not a failure.
        QTest::newRow("tiny") << "1e-99999" << 3600LL << true << 0LL;
        QTest::newRow("largest kept")
            << "46116860184273879.03" << 100LL << true << 4611686018427387903LL;
        QTest::newRow("too large") << "46116860184273879.05" << 100LL << false << 0LL;
        QTest::newRow("huge exponent") << "1e99999" << 100LL << false << 0LL;
        QTest::newRow("comma") << "0,29" << 100LL << false << 0LL;
        QTest::newRow("empty") << "" << 100LL << false << 0LL;
        QTest::newRow("point alone") << "." << 100LL << false << 0LL;
        QTest::newRow("letters") << "1.5h" << 3600LL << false << 0LL;
        QTest::newRow("exponent without digits") << "1e" << 100LL << false << 0LL;
        QTest::newRow("nan") << "nan" << 100LL << false << 0LL;
        QTest::newRow("inf") << "inf" << 3600LL << false << 0LL;
        QTest::newRow("two signs") << "--1" << 100LL << false << 0LL;
    }
    void scaled_whole() {
        QFETCH(QString, text);
        QFETCH(qlonglong, factor);
        QFETCH(bool, ok);
        QFETCH(qlonglong, value);
        // The leading :: is used for the same reason as in parse_number: the slot has the
        // function's name.
        auto scaled = ::scaled_whole(text, factor);
        QCOMPARE(scaled.has_value(), ok);
        if (ok) QCOMPARE(*scaled, value);
    }

    // Every two-decimal percent up to 100.00 and every two-decimal hour up to 1000.00.
    void scaled_whole_every_two_decimal_text() {
        // k counts hundredths. The text is k/100, a point, then k%100 padded to two digits with
        // '0', so k = 5 gives "0.05" and k = 10000 gives "100.00".
        for (int k = 0; k <= 10000; ++k) {
            const QString text =
                QStringLiteral("%1.%2").arg(k / 100).arg(k % 100, 2, 10, QChar('0'));
            QCOMPARE(::scaled_whole(text, 100), std::optional<long long>(k));
        }
        for (int k = 0; k <= 100000; ++k) {
            const QString text =
                QStringLiteral("%1.%2").arg(k / 100).arg(k % 100, 2, 10, QChar('0'));
            // A hundredth of an hour is 36 seconds, so the text for k must give 36 * k. For
            // example, k = 113 ("1.13") gives 4068.
            QCOMPARE(::scaled_whole(text, 3600), std::optional<long long>(36LL * k));
        }
    }

    void shortest_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // shortest_text adds ".0" to whole values, zero included, so a whole number never looks
        // like an integer.
        QTest::newRow("whole gets .0") << 4.0 << "4.0";
        QTest::newRow("microamps") << 12.345 << "12.345";
        QTest::newRow("tiny") << 0.001 << "0.001";
        QTest::newRow("zero") << 0.0 << "0.0";
    }
    void shortest() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(shortest_text(value), text);
    }

    // Fixed text must not follow the user's locale (a Russian desktop uses a comma).
    void fixed_ignores_locale() {
        // Both the Qt default locale and the C library locale are set. A conversion going through
        // either one would then use a comma.
        QLocale::setDefault(QLocale(QLocale::Russian));
        std::setlocale(LC_ALL, "ru_RU.UTF-8");
        QCOMPARE(fixed_text(0.741, 3), QStringLiteral("0.741"));
        QCOMPARE(*::parse_number(u"0.5"), 0.5);
        // Only the C locale is put back here.
        std::setlocale(LC_ALL, "C");
    }
};

// No QApplication is built, because none of these checks creates a widget.
QTEST_APPLESS_MAIN(TestValues)
#include "tst_values.moc"
