// The measurement cycle without a widget, against a simulated meter with fixed values:
// the same requests and texts as the measurement tab, its fields' table, where a
// failed read or a stop ends a cycle.
#include <QLineEdit>
#include <QTest>
#include <optional>

#include "meter/measure_cycle.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/measure.h"

using F = measure::Field;

class TestMeasureCycle : public QObject, TabOnLink<Tab1> {
    Q_OBJECT

private slots:
    void initTestCase() { start_link(); }
    void cleanupTestCase() { stop_link(); }

    void init() {
        meter().clear_faults();
        meter().set_float(332799, 12.3456f);
        meter().set_float(349237, 30.0f);
        meter().set_float(349231, 60.0f);
        meter().set_float(349205, 70.686f);
        meter().set_u32(432775, 9000);
        meter().set_u32(332801, 10);
        meter().set_float(332803, 0.5f);
        meter().set_u32(332805, uint32_t(-2));
        meter().set_float(332807, -0.25f);
        meter().set_float(332809, 1.5f);
        meter().set_u32(332793, 42);
        meter().set_word(300050, 2);
        meter().set_word(316398, 12345);
        meter().set_u32(332795, 0x81C8);
        meter().set_u32(332797, 0x0041);
        meter().set_word(316483, 0x1A2B);
        meter().set_word(300039, 1);
        meter().set_word(300040, 2);
        meter().set_float(349207, 1850000.0f);
        meter().set_float(349215, 5012345.0f);
        meter().set_word(316396, 2048);
        QVERIFY(link->open());
        config::tab_num = 1;
        tab = new Tab1(nullptr);
        take_traffic(meter());
    }
    void cleanup() { drop_tab(); }

    // The table the tab builds its fields from is what the tab shows: names, labels,
    // start texts, in the order of the log's columns.
    void fields_are_the_tabs() {
        QCOMPARE(measure::cycle_labels(), tab->cycle_labels());
        for (const measure::CycleField& f : measure::cycle_fields()) {
            auto* field = find<QLineEdit>(tab, f.name);
            QVERIFY2(field, qPrintable(f.name));
            QCOMPARE(field->text(), f.start);
            QCOMPARE(field->accessibleName(), f.label);
        }
    }

    // A cycle read without a widget makes the tab's requests and gives the tab's texts.
    void cycle_as_the_tab_shows_it() {
        std::optional<measure::Cycle> shown;
        connect(tab, &Tab1::cycle_read, this, [&shown](const measure::Cycle& c) { shown = c; });
        QVERIFY(tab->read_one_cycle());
        QTRY_VERIFY(shown);
        QVERIFY(shown->ok);
        const QStringList tab_wire = take_traffic(meter());
        QCOMPARE(tab_wire.size(), 29);

        measure::CycleReader reader;
        reader.count_losses_from_now();
        QStringList texts = measure::start_texts();
        const measure::Cycle read = measure::read_cycle(reader, texts);
        QCOMPARE(take_traffic(meter()), tab_wire);
        QVERIFY(read.ok);
        QCOMPARE(read.values, shown->values);
        QCOMPARE(read.word1, 0x81C8);
        QCOMPARE(read.word2, 0x0041);
        QCOMPARE(texts[int(F::flow_m3h)], QStringLiteral("0.741"));
        QCOMPARE(texts[int(F::volume_sum)], QStringLiteral("12.75000"));
        QCOMPARE(texts[int(F::doser_state)], QStringLiteral("Идет дозирование"));
        QCOMPARE(texts[int(F::initialization)], QStringLiteral("Проведена"));
        QCOMPARE(texts[int(F::operating_mode)], QStringLiteral("Сервис"));
    }

    // A read the cycle computes with ends it there: the fields before it show the
    // cycle's texts, the rest keep theirs; a read shown as it is ("error") does not.
    void ends_at_a_failed_read_data() {
        QTest::addColumn<int>("reference");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("amplifier");
        QTest::newRow("flow") << 332799 << false << 1 << "0.000"
                              << "0";
        QTest::newRow("a total's fraction") << 332803 << false << 7 << "12.346"
                                            << "0";
        QTest::newRow("state word 2") << 332797 << false << 22 << "12.346"
                                      << "0";
        QTest::newRow("amplifier signal") << 316396 << true << 29 << "12.346"
                                          << "error";
    }
    void ends_at_a_failed_read() {
        QFETCH(int, reference);
        QFETCH(bool, ok);
        QFETCH(int, requests);
        QFETCH(QString, flow);
        QFETCH(QString, amplifier);
        meter().set_fault({sim::FaultKind::exception, reference, reference});
        measure::CycleReader reader;
        reader.count_losses_from_now();
        QStringList texts = measure::start_texts();
        const measure::Cycle read = measure::read_cycle(reader, texts);
        QCOMPARE(read.ok, ok);
        QCOMPARE(read.values.isEmpty(), !ok);
        QCOMPARE(take_traffic(meter()).size(), requests);
        QCOMPARE(texts[int(F::flow_lmin)], flow);
        QCOMPARE(texts[int(F::amplifier_outp)], amplifier);
    }

    // The reader asks its stop before every read: the cycle ends before the next one.
    void stop_ends_before_the_next_read() {
        int asked = 0;
        measure::CycleReader reader([&asked] { return ++asked > 5; });
        reader.count_losses_from_now();
        QVERIFY_THROWS_EXCEPTION(measure::Stopped, reader.read({}));
        QCOMPARE(take_traffic(meter()).size(), 5);
    }
};

QTEST_MAIN(TestMeasureCycle)
#include "tst_measure_cycle.moc"
