// The settings table against the pages: every register a page writes, pressing each
// of its buttons after a read-all, is a setting of the table or a command, written
// with the setting's number of registers; every setting the table gives a page is
// one that page writes; and its label is made of texts the page shows. One row per page.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "link/values.h"
#include "meter/settings_table.h"
#include "support/fixture.h"
#include "tabs/add_params.h"
#include "tabs/calibration.h"
#include "tabs/doser.h"
#include "tabs/indicator.h"
#include "tabs/ini.h"
#include "tabs/main_params.h"
#include "tabs/system_settings.h"
#include "tools/backup/backup_file.h"
#include "tools/backup/backup_meter.h"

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

// Writes of a setting that do not carry its number of registers ("W 400135 3 0").
QStringList misfit_writes(const QStringList& traffic) {
    QStringList misfits;
    for (const QString& line : traffic) {
        if (!line.startsWith("W ")) continue;
        const Setting* s = find_setting(line.section(' ', 1, 1).toInt());
        if (s && line.split(' ').size() - 2 != register_count(s->kind)) misfits << line;
    }
    return misfits;
}

// Every text the page shows now: labels, frame titles, sub-tab titles, button and
// check box texts, and the names fields give a screen reader.
QSet<QString> shown_texts(QWidget* page) {
    QSet<QString> texts;
    for (auto* l : page->findChildren<QLabel*>()) texts << l->text();
    for (auto* g : page->findChildren<QGroupBox*>()) texts << g->title();
    for (auto* b : page->findChildren<QAbstractButton*>()) texts << b->text();
    for (auto* f : page->findChildren<QLineEdit*>()) texts << f->accessibleName();
    for (auto* t : page->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i) texts << t->tabText(i);
    return texts;
}

// A label is the page's texts joined: "sub-tab or frame: label", "frame / frame".
bool label_shown(const QString& label, const QSet<QString>& texts) {
    for (const QString& part : label.split(": "))
        for (const QString& piece : part.split(" / "))
            if (!texts.contains(piece)) return false;
    return true;
}

// "@title" selects the sub-tab of that title, as a user clicks it; the rest is set_widgets.
void apply(QWidget* page, const QStringList& setup) {
    for (const QString& item : setup) {
        if (!item.startsWith('@')) {
            set_widgets(page, {item});
            continue;
        }
        auto* notebook = page->findChild<QTabWidget*>();
        QVERIFY(notebook);
        int index = -1;
        for (int i = 0; i < notebook->count(); ++i)
            if (notebook->tabText(i) == item.mid(1)) index = i;
        QVERIFY2(index >= 0, qPrintable("no sub-tab " + item));
        notebook->setCurrentIndex(index);
    }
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
    // `skipped` are buttons that only start or stop polling; `steps` are the user's
    // choices (see apply) after each of which every button is pressed, so that each
    // sub-tab is built and each handler writes all it can (no steps: one pass).
    void page_writes_data() {
        QTest::addColumn<PageFactory>("page");
        QTest::addColumn<QString>("table_page");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QList<QStringList>>("steps");
        QTest::newRow("add_params") << PageFactory([] { return new Tab3(nullptr); })
                                    << "Доп. настройки" << QStringList{} << QList<QStringList>{};
        QTest::newRow("indicator") << PageFactory([] { return new Tab4(nullptr); }) << "Индикатор"
                                   << QStringList{} << QList<QStringList>{};
        QTest::newRow("system_settings") << PageFactory([] { return new Tab9(nullptr); })
                                         << QString() << QStringList{} << QList<QStringList>{};
        QTest::newRow("doser") << PageFactory([] { return new Tab5(nullptr); }) << "Дозатор"
                               << QStringList{"startread", "stopread"} << QList<QStringList>{};

        // every output type of both outputs (they file different registers), both
        // links of the current output that have settings, then the other sub-tabs
        QList<QStringList> main_steps;
        for (const QString uv : {"uv1", "uv2"})
            for (const QString type : {"Логический", "Импульсный", "Частотный"})
                main_steps << QStringList{"@УВ" + uv.right(1), "type_" + uv + ":" + type};
        main_steps << QStringList{"@Тест УВ"}
                   << QStringList{"@Токовый выход", "connection_current:Расход"}
                   << QStringList{"@Токовый выход", "connection_current:Тест"}
                   << QStringList{"@Вход управл."} << QStringList{"@Связь"} << QStringList{"@HART"};
        QTest::newRow("main_params") << PageFactory([] { return new Tab2(nullptr); })
                                     << "Основные параметры" << QStringList{} << main_steps;
        QTest::newRow("calibration") << PageFactory([] { return new Tab6(nullptr); })
                                     << "Калибровка" << QStringList{} << QList<QStringList>{};
        QTest::newRow("ini") << PageFactory([] { return new Tab7(nullptr); }) << "Инициализация"
                             << QStringList{} << QList<QStringList>{};
    }
    void page_writes() {
        QFETCH(PageFactory, page);
        QFETCH(QString, table_page);
        QFETCH(QStringList, skipped);
        QFETCH(QList<QStringList>, steps);
        if (steps.isEmpty()) steps << QStringList{};
        MessageBoxCatcher boxes;
        std::unique_ptr<QWidget> tab(page());
        // read-all first, so every field holds a value the meter accepts
        for (QPushButton* b : tab->findChildren<QPushButton*>())
            if (b->objectName().startsWith("read")) b->click();
        link->meter.clear_log();
        QStringList traffic;
        QSet<QString> texts;
        for (const QStringList& step : steps) {
            apply(tab.get(), step);
            // not the reads again: a read-all would put back the meter's choices
            for (QPushButton* b : tab->findChildren<QPushButton*>())
                if (!b->objectName().isEmpty() && !b->objectName().startsWith("read") &&
                    !skipped.contains(b->objectName()))
                    b->click();
            traffic << take_traffic(link->meter);
            texts |= shown_texts(tab.get());
        }
        const QSet<int> writes = written(traffic);
        QVERIFY(!writes.isEmpty());
        QVERIFY2(boxes.seen.filter("Ошибка").isEmpty(), qPrintable(boxes.seen.join('\n')));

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
        const QStringList misfits = misfit_writes(traffic);
        QVERIFY2(misfits.isEmpty(), qPrintable("other register count: " + misfits.join(", ")));
        QStringList unshown;
        for (const Setting& s : settings_table())
            if (s.page == table_page && !label_shown(s.label, texts)) unshown << s.label;
        QVERIFY2(unshown.isEmpty(),
                 qPrintable("labels the page does not show: " + unshown.join(", ")));
    }

    // A setting the page shows in other units than the register holds is shown by the
    // backup as the page shows it. `setup` brings the field into view after the
    // read-all; `held` is put in the register first; `text` is what the backup shows,
    // and the page too, unless `page_text` is given (the same number written shorter).
    void shown_in_page_units_data() {
        QTest::addColumn<PageFactory>("page");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("reference");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("held");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("page_text");
        const PageFactory main_page([] { return new Tab2(nullptr); });
        const PageFactory calibration([] { return new Tab6(nullptr); });
        QTest::newRow("falling cut-off, tenths of a per cent")
            << main_page << QStringList{} << 400135 << "descending" << 15.0 << "1.5" << QString();
        QTest::newRow("rising cut-off")
            << main_page << QStringList{} << 400136 << "ascending" << 255.0 << "25.5" << QString();
        QTest::newRow("lower flow l/min shown in m3/h")
            << main_page << QStringList{} << 449433 << "m3ch" << 1178.1 << "70.686" << QString();
        QTest::newRow("upper flow l/min shown in m3/h")
            << main_page << QStringList{} << 449435 << "m3ch2" << 60.0 << "3.600" << QString();
        QTest::newRow("F1, tenths of a hertz") << main_page << QStringList{"@Тест УВ"} << 416420
                                               << "f1" << 123.0 << "12.3" << QString();
        QTest::newRow("F2") << main_page << QStringList{"@Тест УВ"} << 416421 << "f2" << 65535.0
                            << "6553.5" << QString();
        QTest::newRow("range boundary, hundredths of a per cent")
            << calibration << QStringList{} << 416408 << "callibration_ranges1" << 1250.0 << "12.50"
            << "12.5";
        QTest::newRow("range boundary below one per cent")
            << calibration << QStringList{} << 416413 << "callibration_ranges6" << 7.0 << "0.07"
            << QString();
        QTest::newRow("operating time, seconds shown in hours")
            << calibration << QStringList{} << 432775 << "time_work" << 9000.0 << "2.50"
            << QString();
    }
    void shown_in_page_units() {
        QFETCH(PageFactory, page);
        QFETCH(QStringList, setup);
        QFETCH(int, reference);
        QFETCH(QString, field);
        QFETCH(double, held);
        QFETCH(QString, text);
        QFETCH(QString, page_text);
        const Setting* setting = find_setting(reference);
        QVERIFY(setting);
        QVERIFY(setting->units.per != 0);
        if (setting->kind == SettingKind::float32)
            link->meter.set_float(reference, float(held));
        else if (setting->kind == SettingKind::int32)
            link->meter.set_u32(reference, uint32_t(held));
        else
            link->meter.set_word(reference, uint16_t(held));

        auto words = read_setting_words(*setting);
        QVERIFY(words);
        QCOMPARE(shown_value(*setting, *words), text);

        MessageBoxCatcher boxes;
        std::unique_ptr<QWidget> tab(page());
        for (QPushButton* b : tab->findChildren<QPushButton*>())
            if (b->objectName().startsWith("read")) b->click();
        apply(tab.get(), setup);
        auto* shown = find<QLineEdit>(tab.get(), field);
        QVERIFY(shown);
        QCOMPARE(shown->text(), page_text.isNull() ? text : page_text);
    }
};

QTEST_MAIN(TestSettingsTable)
#include "tst_settings_table.moc"
