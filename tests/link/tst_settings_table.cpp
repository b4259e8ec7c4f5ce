// The settings table against the pages: every register a page writes, pressing each
// of its buttons after a read-all, is a setting of the table or a command; and
// every setting the table gives a page is one that page writes. One row per page.
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <functional>
#include <memory>

#include "link/settings_table.h"
#include "support/fixture.h"
#include "tabs/add_params.h"
#include "tabs/doser.h"
#include "tabs/indicator.h"
#include "tabs/system_settings.h"

using PageFactory = std::function<QWidget*()>;
Q_DECLARE_METATYPE(PageFactory)

namespace {

// The references of the writes in a piece of traffic ("W 400147 3" ...).
QSet<int> written(const QStringList& traffic) {
    QSet<int> refs;
    for (const QString& line : traffic)
        if (line.startsWith("W ")) refs << line.section(' ', 1, 1).toInt();
    return refs;
}

QSet<int> settings_of(const QString& page) {
    QSet<int> refs;
    for (const Setting& s : settings_table())
        if (s.page == page) refs << s.reference;
    return refs;
}

QString listed(const QSet<int>& refs) {
    QList<int> sorted = refs.values();
    std::sort(sorted.begin(), sorted.end());
    QStringList texts;
    for (int r : sorted) texts << QString::number(r);
    return texts.join(' ');
}

}  // namespace

class TestSettingsTable : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;

private slots:
    void initTestCase() { link = new MeterLink; }
    void cleanupTestCase() { delete link; }
    void init() { QVERIFY(link->open()); }

    void table_is_sound() {
        QSet<int> seen;
        const auto& commands = command_registers();
        for (const Setting& s : settings_table()) {
            QVERIFY2(!seen.contains(s.reference), qPrintable(QString::number(s.reference)));
            seen << s.reference;
            QVERIFY(s.reference / 100000 == 4);  // holding registers only: they are written
            QVERIFY(std::find(commands.begin(), commands.end(), s.reference) == commands.end());
            QVERIFY(!s.page.isEmpty() && !s.label.isEmpty());
            QCOMPARE(s.format != format_int4, s.kind == SettingKind::float32);
        }
        // two-register settings do not overlap their neighbours
        for (const Setting& s : settings_table())
            if (register_count(s.kind) == 2) QVERIFY(!seen.contains(s.reference + 1));
        QVERIFY(cuts_link(400001) && cuts_link(400003) && !cuts_link(400002));
    }

    // `page` builds the tab; `table_page` is the page name the table files its own
    // settings under (empty for a page that only shows settings filed elsewhere);
    // `skipped` are buttons that only start or stop polling.
    void page_writes_data() {
        QTest::addColumn<PageFactory>("page");
        QTest::addColumn<QString>("table_page");
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("add_params")
            << PageFactory([] { return new Tab3(nullptr); }) << "Доп. настройки" << QStringList{};
        QTest::newRow("indicator")
            << PageFactory([] { return new Tab4(nullptr); }) << "Индикатор" << QStringList{};
        QTest::newRow("system_settings")
            << PageFactory([] { return new Tab9(nullptr); }) << QString() << QStringList{};
        QTest::newRow("doser") << PageFactory([] { return new Tab5(nullptr); }) << "Дозатор"
                               << QStringList{"startread", "stopread"};
    }
    void page_writes() {
        QFETCH(PageFactory, page);
        QFETCH(QString, table_page);
        QFETCH(QStringList, skipped);
        MessageBoxCatcher boxes;
        std::unique_ptr<QWidget> tab(page());
        const QList<QPushButton*> buttons = tab->findChildren<QPushButton*>();
        // read-all first, so every field holds a value the meter accepts
        for (QPushButton* b : buttons)
            if (b->objectName().contains("readall")) b->click();
        link->meter.clear_log();
        for (QPushButton* b : buttons)
            if (!b->objectName().isEmpty() && !skipped.contains(b->objectName())) b->click();
        const QSet<int> writes = written(take_traffic(link->meter));
        QVERIFY(!writes.isEmpty());

        QSet<int> unknown;
        for (int ref : writes) {
            const auto& commands = command_registers();
            if (!find_setting(ref) &&
                std::find(commands.begin(), commands.end(), ref) == commands.end())
                unknown << ref;
        }
        QVERIFY2(unknown.isEmpty(), qPrintable("neither setting nor command: " + listed(unknown)));
        const QSet<int> not_written = settings_of(table_page) - writes;
        QVERIFY2(not_written.isEmpty(),
                 qPrintable("in the table but not written by the page: " + listed(not_written)));
    }
};

QTEST_MAIN(TestSettingsTable)
#include "tst_settings_table.moc"
