// The flow chart against a live simulated meter: its series takes exactly the flow
// texts the measurement tab shows, one point a cycle, with no exchange of its own; it
// says when nothing polls; the span, the pause, the cursor read-out and the CSV.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "state/config.h"
#include "support/fixture.h"
#include "tabs/measure.h"
#include "tools/chart/chart_window.h"

using namespace std::chrono_literals;

namespace {

// Consecutive repeats dropped: a field's textChanged fires only on a change.
QStringList changes(const QStringList& texts) {
    QStringList out;
    for (const QString& t : texts)
        if (out.isEmpty() || out.back() != t) out << t;
    return out;
}

}  // namespace

class TestChart : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    MainWindow* window = nullptr;
    ChartWindow* chart = nullptr;

    QStringList series(bool avg) const {
        QStringList out;
        for (const FlowPoint& p : chart->chart->points())
            out << QString::number(avg ? p.flow_avg : p.flow, 'f', 3);
        return out;
    }

private slots:
    void initTestCase() {
        sim::Options options;
        options.live = true;  // flow that changes from cycle to cycle
        link = new MeterLink(options);
    }
    void cleanupTestCase() { delete link; }
    void init() {
        QVERIFY(link->open(900));
        window = new MainWindow;
        window->show();
        press(window, "open_chart");
        chart = window->chart_window;
        QVERIFY(chart && chart->isVisible() && !chart->isModal());
        link->meter.clear_log();
    }
    void cleanup() {
        window->close();
        delete window;
    }

    void series_takes_what_the_tab_shows() {
        QStringList shown_flow, shown_avg;
        auto* flow = find<QLineEdit>(window->tab1, "flow_lmin");
        auto* avg = find<QLineEdit>(window->tab1, "flow_avg_lmin");
        connect(flow, &QLineEdit::textChanged, this, [&](const QString& t) { shown_flow << t; });
        connect(avg, &QLineEdit::textChanged, this, [&](const QString& t) { shown_avg << t; });

        QVERIFY(!chart->status->text().isEmpty());      // nothing polls yet
        QCOMPARE(link->meter.log().size(), size_t(0));  // an open chart asks nothing
        window->tabs->setCurrentIndex(1);
        press(window->tab1, "startread");
        QTRY_VERIFY_WITH_TIMEOUT(chart->chart->points().size() >= 6, 20000);
        QTRY_VERIFY(chart->status->text().isEmpty());
        press(window->tab1, "stopread");
        QTRY_VERIFY_WITH_TIMEOUT(!window->tab1->polling(), 10000);
        QTRY_VERIFY(!chart->status->text().isEmpty());

        // one point a cycle: as many as the meter saw reads of the flow
        int flow_reads = take_traffic(link->meter).count(QStringLiteral("I 332799 2"));
        QCOMPARE(int(chart->chart->points().size()), flow_reads);
        QCOMPARE(changes(series(false)), shown_flow);
        QCOMPARE(changes(series(true)), shown_avg);
        QVERIFY(shown_flow.size() >= 3);  // the live meter's flow moved
        QCOMPARE(series(false).back(), flow->text());
        QCOMPARE(series(true).back(), avg->text());

        QTemporaryDir dir;
        QVERIFY(chart->save_csv(dir.filePath("rashod.csv")));
        QFile file(dir.filePath("rashod.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), flow_reads + 1);
        QCOMPARE(lines.last().section(';', 1), flow->text() + ";" + avg->text());
        QVERIFY(chart->save_png(dir.filePath("rashod.png")));
        QVERIFY(QFile(dir.filePath("rashod.png")).size() > 0);
    }

    void span_pause_and_readout() {
        QString text_near_start;
        QCOMPARE(chart->span->currentText(), QStringLiteral("10 мин"));
        QCOMPARE(chart->chart->span_minutes(), 10);
        chart->span->setCurrentIndex(chart->span->findText(QStringLiteral("60 мин")));
        QCOMPARE(chart->chart->span_minutes(), 60);
        chart->span->setCurrentIndex(chart->span->findText(QStringLiteral("1 мин")));
        QCOMPARE(chart->chart->span_minutes(), 1);

        chart->take("1.500", "1.250");
        chart->take("2.500", "1.750");
        press(chart, "pause");
        chart->take("3.500", "2.000");  // kept while the view stands still
        QCOMPARE(series(false), QStringList({"1.500", "2.500", "3.500"}));
        press(chart, "pause");
        // the newest point sits at the right edge of the plot, the oldest 20 s before it
        FlowChart* c = chart->chart;
        c->clear();
        const qint64 t0 = 1'800'000'000'000;
        c->add({t0, 1.5, 1.25});
        c->add({t0 + 20000, 2.5, 1.75});
        c->add({t0 + 40000, 3.5, 2.0});
        c->resize(800, 400);
        text_near_start = c->readout_at(c->width() - 21 - (c->width() - 90) * 2 / 3);
        QVERIFY2(text_near_start.contains(QStringLiteral("Q = 1.500 л/мин")),
                 qPrintable(text_near_start));
        QString text = c->readout_at(c->width() - 21);
        QVERIFY2(text.contains(QStringLiteral("Q = 3.500 л/мин")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Q ср. польз. = 2.000 л/мин")));
        QCOMPARE(c->readout_at(5), QString());  // left of the plot
    }
};

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
