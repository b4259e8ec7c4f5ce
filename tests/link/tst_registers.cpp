// The register access functions against a simulated meter: addresses, word order,
// decoding, refused values and tries, as seen on the wire.
#include <QTest>
#include <limits>
#include <thread>

#include "link/frames.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "state/config.h"
#include "support/fixture.h"
#include "wire.h"

// Registers the fault kind with Qt's meta-type system so it can be a column in the data rows of
// reserved_address_bad_answers.
Q_DECLARE_METATYPE(sim::FaultKind)

namespace {
// Builds an expected raw frame by appending the CRC that sim::append_crc computes, so a test can
// compare logged bytes with a complete serial frame.
std::vector<uint8_t> with_crc(std::vector<uint8_t> frame) {
    sim::append_crc(frame);
    return frame;
}
}  // namespace

// Drives the register read and write functions against the simulated meter behind one shared
// MeterLink, then checks the decoded text and the request log the meter kept.
class TestRegisters : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    // Gives access to the simulated meter of the shared link; reads, faults and the traffic log
    // are all set and inspected through it.
    sim::Meter& meter() { return link->meter; }

private slots:
    // One link serves the whole run, and it is deleted only after the last test.
    void initTestCase() { link = new MeterLink; }
    void cleanupTestCase() { delete link; }
    // Each test starts with no fault set and the shared link opened again, so a test that closes
    // it or opens its own link does not leave the next one without a link.
    void init() {
        meter().clear_faults();
        QVERIFY(link->open());
    }

    // Reference numbers map to a function and a zero-based address: 4xxxxx becomes a
    // holding-register read (R) at reference minus 400001, and 3xxxxx becomes an input-register
    // read (I) at reference minus 300001. For example, 432775 - 400001 = 32774 and 349237 - 300001
    // = 49236.
    void reads_address_and_function() {
        meter().set_word(400001, 7);
        meter().set_word(300050, 2);
        meter().set_u32(432775, 3600);
        QCOMPARE(read_discrete(400001).text(), QStringLiteral("7"));
        QCOMPARE(read_discrete_input(300050).text(), QStringLiteral("2"));
        QCOMPARE(read_discrete32(432775).text(), QStringLiteral("3600"));
        // Only that some text comes back matters here; the read is made to log a two-word input
        // request.
        QCOMPARE(read_entry_input(349237, format_float3).isEmpty(), false);
        QCOMPARE(take_traffic(meter()),
                 QStringList({"R 400001 1", "I 300050 1", "R 432775 2", "I 349237 2"}));
        QCOMPARE(register_address(400001), 0);
        QCOMPARE(register_address(300050), 49);
        QCOMPARE(register_address(432775), 32774);
        QCOMPARE(register_address(349237), 49236);
    }

    // A discrete input read of 0x0102 keeps only the low byte (2), while the 16-bit read shows the
    // whole word (258). A discrete read of a holding register still shows 65534 for 0xFFFE.
    void decodes_words() {
        meter().set_word(316398, 0x0102);
        QCOMPARE(read_discrete_input(316398).text(), QStringLiteral("2"));
        QCOMPARE(read_16_input(316398).text(), QStringLiteral("258"));
        meter().set_word(416414, 0xFFFE);
        QCOMPARE(read_16(416414).text(), QStringLiteral("65534"));
        QCOMPARE(read_discrete(416414).text(), QStringLiteral("65534"));
        meter().set_u32(332795, 0xFFFFFFFE);
        // The two words are read as a signed 32-bit value, so 0xFFFFFFFE shows as -2 and not as
        // 4294967294.
        QCOMPARE(read_discrete32_input(332795).text(), QStringLiteral("-2"));
        meter().set_word(432777, 0x0001);  // high word at the lower address
        meter().set_word(432778, 0x0002);
        // The high word sits first, so words 1 and 2 decode as 1 * 65536 + 2 = 65538.
        QCOMPARE(read_discrete32(432777).text(), QStringLiteral("65538"));
        meter().set_float(449467, 1000.25f);
        // 1000.25 is exact in single precision, yet one decimal shows as 1000.2.
        QCOMPARE(read_entry(449467, format_float1), QStringLiteral("1000.2"));
        meter().set_word(349225, 0x3DCC);
        meter().set_word(349226, 0xCCCD);
        // The same two words give the single nearest to 0.1 under format_float3, and under
        // format_int4 the raw 32-bit integer 0x3DCCCCCD.
        QCOMPARE(read_entry_input(349225, format_float3), QStringLiteral("0.100"));
        QCOMPARE(read_entry_input(349225, format_int4), QString::number(0x3DCCCCCD));
    }

    // Each row lists the value text, the target reference and the frames expected on the wire. An
    // empty list means the value must be refused before any request is sent.
    void writes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("reference");
        QTest::addColumn<QStringList>("traffic");
        QTest::newRow("8-bit") << "discrete"
                               << "255" << 400147 << QStringList{"W 400147 255"};
        // Blanks around the number are trimmed before parsing.
        QTest::newRow("8-bit blanks") << "discrete"
                                      << " 3 " << 400147 << QStringList{"W 400147 3"};
        QTest::newRow("8-bit 256 refused") << "discrete"
                                           << "256" << 400147 << QStringList{};
        QTest::newRow("8-bit 300 refused") << "discrete"
                                           << "300" << 400001 << QStringList{};
        QTest::newRow("8-bit -1 refused") << "discrete"
                                          << "-1" << 400147 << QStringList{};
        QTest::newRow("8-bit fraction refused") << "discrete"
                                                << "1.5" << 400147 << QStringList{};
        QTest::newRow("16-bit") << "discrete_16"
                                << "65535" << 416414 << QStringList{"W 416414 65535"};
        QTest::newRow("16-bit 65536 refused") << "discrete_16"
                                              << "65536" << 416414 << QStringList{};
        QTest::newRow("16-bit text refused") << "discrete_16"
                                             << "1a" << 416414 << QStringList{};
        // A 32-bit write sends the high word first: 65538 goes out as 1 and 2.
        QTest::newRow("32-bit high word first") << "discrete_32"
                                                << "65538" << 432779 << QStringList{"W 432779 1 2"};
        // Negative values go out in two's complement: -2 becomes 0xFFFF, 0xFFFE.
        QTest::newRow("32-bit negative") << "discrete_32"
                                         << "-2" << 432779 << QStringList{"W 432779 65535 65534"};
        // The unsigned 32-bit write accepts the whole span from -2147483648 to 4294967295.
        QTest::newRow("32-bit unsigned top")
            << "discrete_32"
            << "4294967295" << 432779 << QStringList{"W 432779 65535 65535"};
        QTest::newRow("32-bit 2^32 refused") << "discrete_32"
                                             << "4294967296" << 432779 << QStringList{};
        QTest::newRow("32-bit below int32 refused") << "discrete_32"
                                                    << "-2147483649" << 432779 << QStringList{};
        // the serial number and the operating time: signed 32-bit registers
        QTest::newRow("signed 32-bit top")
            << "signed_32"
            << "2147483647" << 432777 << QStringList{"W 432777 32767 65535"};
        // A signed 32-bit register refuses anything above 2147483647, even values the unsigned
        // kind would take.
        QTest::newRow("signed 32-bit 2147483648 refused")
            << "signed_32"
            << "2147483648" << 432777 << QStringList{};
        QTest::newRow("signed 32-bit 3000000000 refused")
            << "signed_32"
            << "3000000000" << 432777 << QStringList{};
        QTest::newRow("signed 32-bit 4294967295 refused")
            << "signed_32"
            << "4294967295" << 432775 << QStringList{};
        // The bottom value -2147483648 is 0x80000000, which goes out as 32768 and 0.
        QTest::newRow("signed 32-bit bottom")
            << "signed_32"
            << "-2147483648" << 432775 << QStringList{"W 432775 32768 0"};
        QTest::newRow("signed 32-bit -2147483649 refused")
            << "signed_32"
            << "-2147483649" << 432775 << QStringList{};
        QTest::newRow("signed 32-bit -1") << "signed_32"
                                          << "-1" << 432775 << QStringList{"W 432775 65535 65535"};
        // Negative zero would have the sign bit set (32768 0), but it is written as plain +0, and
        // -0.0e5 gets the same treatment.
        QTest::newRow("float negative zero goes out as +0")
            << "entry"
            << "-0" << 449467 << QStringList{"W 449467 0 0"};
        QTest::newRow("float -0.0e5 goes out as +0")
            << "entry"
            << "-0.0e5" << 449467 << QStringList{"W 449467 0 0"};
        // 1.0f is 0x3F800000, so its words are 16256 and 0; -2.5f is 0xC0200000, which gives 49184
        // and 0.
        QTest::newRow("float 1.0") << "entry"
                                   << "1.0" << 449467 << QStringList{"W 449467 16256 0"};
        QTest::newRow("float -2.5") << "entry"
                                    << "-2.5" << 449467 << QStringList{"W 449467 49184 0"};
        QTest::newRow("float exponent")
            << "entry"
            << "1e3" << 449467 << QStringList{"W 449467 " + float_words(1000.0f)};
        // 0.1 is rounded to the nearest single, 0x3DCCCCCD, whose words are 15820 and 52429.
        QTest::newRow("float nearest single")
            << "entry"
            << "0.1" << 449467 << QStringList{"W 449467 15820 52429"};
        QTest::newRow("float comma refused") << "entry"
                                             << "1,5" << 449467 << QStringList{};
        // 1e39 is above the single-precision maximum of about 3.4e38, so it is refused instead of
        // being sent as infinity.
        QTest::newRow("float too large refused") << "entry"
                                                 << "1e39" << 449467 << QStringList{};
        QTest::newRow("float empty refused") << "entry"
                                             << "" << 449467 << QStringList{};
    }
    // Only one branch matches each kind. A refusal must happen exactly when no traffic is
    // expected, and an accepted value must produce exactly the listed frames.
    void writes() {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(int, reference);
        QFETCH(QStringList, traffic);
        bool refused = false;
        try {
            if (kind == "discrete") write_discrete(value, reference);
            if (kind == "discrete_16") write_discrete_16(value, reference);
            if (kind == "discrete_32") write_discrete_32(value, reference);
            if (kind == "signed_32") write_signed_32(value, reference);
            if (kind == "entry") write_entry(value, reference);
        } catch (const ValueRefused&) {
            refused = true;
        }
        QCOMPARE(refused, traffic.isEmpty());
        QCOMPARE(take_traffic(meter()), traffic);
    }

    // A refusal says why: a text that is no number, or a number out of the registers'
    // range, and then which range.
    void refusal_says_why_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("why");  // "not a number", or "low..high whole|single"
        // The float bound is the single maximum widened to double and printed with 17 significant
        // digits, so it matches the text built from the refusal's low and high fields.
        const QString single = QString::number(double(std::numeric_limits<float>::max()), 'g', 17);
        QTest::newRow("8-bit text") << "discrete"
                                    << "1,5"
                                    << "not a number";
        QTest::newRow("8-bit 256") << "discrete"
                                   << "256"
                                   << "0..255 whole";
        // A number too large for any integer type is still reported as out of range with the 8-bit
        // bounds, not as "not a number".
        QTest::newRow("8-bit beyond any integer") << "discrete"
                                                  << "-99999999999999999999"
                                                  << "0..255 whole";
        QTest::newRow("16-bit 65536") << "discrete_16"
                                      << "65536"
                                      << "0..65535 whole";
        QTest::newRow("32-bit 2^32") << "discrete_32"
                                     << "4294967296"
                                     << "-2147483648..4294967295 whole";
        QTest::newRow("signed 32-bit 2^31") << "signed_32"
                                            << "2147483648"
                                            << "-2147483648..2147483647 whole";
        QTest::newRow("signed 32-bit empty") << "signed_32"
                                             << ""
                                             << "not a number";
        // Infinity and NaN are rejected as "not a number", while finite values beyond the single
        // range, such as 1e39 and -1e400, report the range.
        QTest::newRow("float inf") << "entry"
                                   << "inf"
                                   << "not a number";
        QTest::newRow("float -nan") << "entry"
                                    << "-nan"
                                    << "not a number";
        QTest::newRow("float abc") << "entry"
                                   << "abc"
                                   << "not a number";
        QTest::newRow("float 1e39") << "entry"
                                    << "1e39"
                                    << "-" + single + ".." + single + " single";
        QTest::newRow("float -1e400") << "entry"
                                      << "-1e400"
                                      << "-" + single + ".." + single + " single";
    }
    // Each refusal is turned into one comparable line: either "not a number" or the low and high
    // bounds with "whole" or "single". "accepted" remains only when nothing was thrown, and in
    // every case no request may reach the meter.
    void refusal_says_why() {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, why);
        QString said = QStringLiteral("accepted");
        try {
            if (kind == "discrete") write_discrete(value, 400147);
            if (kind == "discrete_16") write_discrete_16(value, 416414);
            if (kind == "discrete_32") write_discrete_32(value, 432779);
            if (kind == "signed_32") write_signed_32(value, 432777);
            if (kind == "entry") write_entry(value, 449467);
        } catch (const ValueRefused& refused) {
            if (refused.reason == ValueRefused::Reason::not_a_number)
                said = QStringLiteral("not a number");
            else
                said = QStringLiteral("%1..%2 %3")
                           .arg(QString::number(refused.low, 'g', 17),
                                QString::number(refused.high, 'g', 17),
                                refused.whole ? "whole" : "single");
        }
        QCOMPARE(said, why);
        QCOMPARE(take_traffic(meter()), QStringList{});
    }

    // What a signed 32-bit register was given reads back the same.
    void signed_values_read_back_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("top") << "2147483647";
        QTest::newRow("bottom") << "-2147483648";
        QTest::newRow("-1") << "-1";
    }
    // Writing a signed value and reading it back through the 32-bit read must give the same text.
    // -1 goes out as 65535 65535 and decodes back to -1.
    void signed_values_read_back() {
        QFETCH(QString, value);
        write_signed_32(value, 432777);
        QCOMPARE(read_discrete32(432777).text(), value);
    }

    // These writes pass numbers directly instead of text. The float written is checked both
    // through the formatted read and through the word pair the meter stores.
    void written_values_read_back() {
        write_discrete_32(-123456, 432779);
        QCOMPARE(read_discrete32(432779).text(), QStringLiteral("-123456"));
        write_entry(-2.5, 449467);
        QCOMPARE(read_entry(449467, format_float2), QStringLiteral("-2.50"));
        QCOMPARE(meter().to_float(449467), -2.5f);
    }

    void tries_data() {
        QTest::addColumn<int>("retries");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("requests");
        QTest::newRow("read, 3 tries") << 3 << "read_discrete" << 3;
        QTest::newRow("formatted read, 2 tries") << 2 << "read_entry_input" << 2;
        QTest::newRow("probe, always one try") << 3 << "read_discrete_connect" << 1;
        QTest::newRow("write, 3 tries") << 3 << "write_entry" << 3;
    }
    // The silent meter never answers, so every call fails. number_of_retries sets how many
    // requests a read or write makes, except read_discrete_connect, which always sends one.
    void tries() {
        QFETCH(int, retries);
        QFETCH(QString, call);
        QFETCH(int, requests);
        meter().set_fault({sim::FaultKind::silence});
        config::number_of_retries = retries;
        QString shown;
        if (call == "read_discrete") shown = read_discrete(400001).text();
        if (call == "read_entry_input") shown = read_entry_input(332799, format_float3);
        if (call == "read_discrete_connect") shown = read_discrete_connect(400001).text();
        if (call == "write_entry") write_entry(1.0, 449467);
        // Only reads return text to check; a write's failure shows only in the request count.
        if (!call.startsWith("write")) QCOMPARE(shown, QStringLiteral("error"));
        QCOMPARE(wire(meter().log()).size(), requests);
        // The log is emptied here because this test counts it through wire instead of taking the
        // traffic.
        meter().clear_log();
    }

    // A failed try is retried; the second answer counts.
    void retry_succeeds_after_a_lost_answer() {
        meter().set_word(400003, 4);
        meter().set_fault({sim::FaultKind::bad_crc, 0, 0, {}, 2, 1});
        config::number_of_retries = 2;
        QCOMPARE(read_discrete(400003).text(), QStringLiteral("4"));
        QCOMPARE(take_traffic(meter()), QStringList({"R 400003 1", "R 400003 1"}));
    }

    // An exception answer to 400147 makes that read fail, while the neighbouring register 400146
    // still reads successfully.
    void exception_answer_is_a_failed_read() {
        meter().set_fault({sim::FaultKind::exception, 400147, 400147, {}, 2, -1});
        QCOMPARE(read_discrete(400147).text(), QStringLiteral("error"));
        QVERIFY(read_discrete(400146).ok());
    }

    // Two threads reading at once: the lock keeps every frame whole.
    void concurrent_reads_never_interleave() {
        // With a single try, a frame garbled by interleaving would show up as a failure instead of
        // being hidden by a retry.
        config::number_of_retries = 1;
        int failures = 0;
        std::thread other([&] {
            for (int i = 0; i < 50; ++i)
                if (!read_discrete32_input(332795).ok()) ++failures;
        });
        for (int i = 0; i < 50; ++i)
            if (!read_discrete(400001).ok()) ++failures;
        other.join();
        QCOMPARE(failures, 0);
        QStringList traffic = take_traffic(meter());
        // Exactly 100 logged requests, 50 of each, means no request was lost, merged or split
        // between the threads.
        QCOMPARE(traffic.size(), 100);
        QCOMPARE(traffic.count("R 400001 1"), 50);
        QCOMPARE(traffic.count("I 332795 2"), 50);
    }

    // A meter set to an address Modbus reserves (libmodbus refuses it on a serial line)
    // takes every request of the link, addressed to it and framed as any other.
    void reserved_address_data() {
        QTest::addColumn<int>("address");
        QTest::newRow("248") << 248;
        QTest::newRow("255") << 255;
    }
    // The register functions reach this meter while far is open, as its log shows. Register 400001
    // of the simulated meter holds the meter's own address.
    void reserved_address() {
        QFETCH(int, address);
        sim::Options options;
        options.slave = uint8_t(address);
        MeterLink far(options);
        QVERIFY(far.open());
        QCOMPARE(read_discrete(400001).text(), QString::number(address));  // its own address
        write_discrete(QStringLiteral("7"), 400147);
        write_entry(QStringLiteral("-2.5"), 449467);
        QCOMPARE(read_entry(449467, format_float2), QStringLiteral("-2.50"));
        QCOMPARE(read_identification(1), QStringLiteral("КАЛМИР КСИ Ду50 01"));
        QCOMPARE(send_link_reset(), LinkReset::confirmed);
        QCOMPARE(int(far.meter.word(400147)), 7);
        const auto log = far.meter.log();
        QCOMPARE(wire(log), QStringList({"R 400001 1", "W 400147 7", "W 449467 49184 0",
                                         "R 449467 2", "ID", "RESET"}));
        // Every logged request must carry the reserved address as its slave byte.
        for (const auto& request : log) QCOMPARE(int(request.slave), address);
        const auto a = uint8_t(address);
        // The raw frames use the standard Modbus function codes: 0x03 reads one holding register
        // at address 0, and 0x06 writes 7 to address 0x0092, which is 146 = 400147 - 400001.
        QCOMPARE(log[0].raw, with_crc({a, 0x03, 0x00, 0x00, 0x00, 0x01}));
        QCOMPARE(log[1].raw, with_crc({a, 0x06, 0x00, 0x92, 0x00, 0x07}));
    }

    // A bad answer from a meter at 250 fails as one from a meter at 1 does: "error", the
    // same kind of failure, and the next request gets its own answer.
    void reserved_address_bad_answers_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<sim::FaultKind>("fault");
        // The expected last_failure code differs per fault: 2 for a bad CRC, 3 for a foreign or
        // short answer, 102 for exception 2, and 1 for a late answer.
        QTest::addColumn<int>("kind");  // last_failure
        const struct {
            const char* name;
            sim::FaultKind fault;
            int kind;
        } faults[] = {{"bad CRC", sim::FaultKind::bad_crc, 2},
                      {"another meter's", sim::FaultKind::foreign, 3},
                      {"one register short", sim::FaultKind::short_answer, 3},
                      {"exception 2", sim::FaultKind::exception, 102},
                      {"late", sim::FaultKind::late, 1}};
        // Every fault runs once for ordinary address 1 and once for reserved address 250, so the
        // two results can be compared row by row.
        for (int address : {1, 250})
            for (const auto& f : faults)
                QTest::addRow("%d, %s", address, f.name) << address << f.fault << f.kind;
    }
    void reserved_address_bad_answers() {
        QFETCH(int, address);
        QFETCH(sim::FaultKind, fault);
        QFETCH(int, kind);
        sim::Options options;
        options.slave = uint8_t(address);
        MeterLink far(options);
        QVERIFY(far.open());
        far.meter.set_word(400147, 9);
        // The fault is limited to 400147, so the following read of 400001 gets a clean answer.
        sim::Fault only{fault, 400147};
        only.delay = std::chrono::milliseconds(250);  // past the 150 ms wait
        far.meter.set_fault(only);
        // Only one request for 400147 is expected. This relies on number_of_retries still being 1
        // from concurrent_reads_never_interleave, since the setting carries over between tests.
        QCOMPARE(read_discrete32(400147).text(), QStringLiteral("error"));
        QCOMPARE(config::c_program->last_failure(), kind);
        QCOMPARE(read_discrete(400001).text(), QString::number(address));
        // A successful read resets last_failure to 0, which shows the bad answer did not spill
        // into the next request.
        QCOMPARE(config::c_program->last_failure(), 0);
        QCOMPARE(take_traffic(far.meter), QStringList({"R 400147 2", "R 400001 1"}));
    }

    // With the shared link closed, both reads return "error" without sending anything, even with
    // two tries allowed.
    void no_link_open_reads_error() {
        link->close();
        config::number_of_retries = 2;
        QCOMPARE(read_discrete(400001).text(), QStringLiteral("error"));
        QCOMPARE(read_entry(449467, format_float1), QStringLiteral("error"));
        QVERIFY(meter().log().empty());
    }
};

// Runs the tests without a GUI application object, in the order the slots are declared.
QTEST_GUILESS_MAIN(TestRegisters)
#include "tst_registers.moc"
