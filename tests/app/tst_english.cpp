// The window in English: with the translation loaded no page, strip, tool window or
// message box the tests reach shows a Cyrillic text but the language names; without it
// the Russian texts stand as before; --lang and the kept choice pick the language.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "app/language.h"
#include "app/main_window.h"
#include "link/sequence.h"
#include "support/fixture.h"
#include "tabs/program_params.h"
#include "tabs/system_settings.h"
#include "tabs/widgets.h"

namespace {

// The language names stay in their own language, so either reader finds theirs.
const QStringList stay_russian = {QStringLiteral("Язык / Language"), QStringLiteral("Русский")};
// Fields that show what the meter itself holds: its identification.
const QStringList meter_texts = {QStringLiteral("device_name"), QStringLiteral("meter_selector")};

// Every text a user can see on `widget` itself, by what shows it.
QStringList texts_of(QWidget* widget) {
    // Every widget contributes its window title and tool tip, then whatever its class shows; a
    // widget that is none of the classes below gives only those two. Empty texts pass through, but
    // they hold no Cyrillic and so never count.
    QStringList texts{widget->windowTitle(), widget->toolTip()};
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget)) texts << box->title();
    if (auto* line = qobject_cast<QLineEdit*>(widget)) texts << line->text();
    if (auto* list = qobject_cast<QComboBox*>(widget))
        for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
        for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    // For item views only the horizontal header texts are taken, not the cells, so meter values
    // filled into tables do not count.
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model())
        for (int c = 0; c < view->model()->columnCount(); ++c)
            texts << view->model()->headerData(c, Qt::Horizontal).toString();
    QList<QAction*> actions = widget->actions();
    if (auto* tool = qobject_cast<QToolButton*>(widget); tool && tool->menu())
        actions << tool->menu()->actions();
    // Indexing with size() re-read on each pass lets actions appended from submenus be visited
    // too, to any depth of nesting; a range-for over a list that grows inside the loop would be
    // invalid.
    for (int i = 0; i < actions.size(); ++i) {
        texts << actions[i]->text() << actions[i]->toolTip();
        if (actions[i]->menu()) actions << actions[i]->menu()->actions();
    }
    return texts;
}

// The shown widgets' texts under `root` that hold Cyrillic, each once, with where.
QStringList russian_left(QWidget* root) {
    // The whole Cyrillic block U+0400 to U+04FF; static so the pattern is built once for all
    // calls.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QStringList left;
    // findChildren returns descendants only, so root is prepended to have its own window title
    // checked as well.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // Hidden widgets are skipped, so only the current tab is checked; that is why callers
        // switch through the tabs. The meter_texts fields are skipped because they show the
        // meter's own identification.
        if (!widget->isVisible() || meter_texts.contains(widget->objectName())) continue;
        for (const QString& text : texts_of(widget))
            if (text.contains(cyrillic) && !stay_russian.contains(text)) {
                // Keyed by object name plus text, so the same text met again under the same name
                // is listed once.
                const QString entry = widget->objectName() + QStringLiteral(": ") + text;
                if (!left.contains(entry)) left << entry;
            }
    }
    return left;
}

// Gathers label, button and group-box texts of every descendant of root, shown or hidden (root
// itself not included), drops empties and sorts. Sorting makes the comparison independent of child
// order, and duplicates stay, so the four "Записать" buttons each appear.
QStringList visible_texts(QWidget* root) {
    QStringList texts;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
        if (auto* box = qobject_cast<QGroupBox*>(widget)) texts << box->title();
    }
    texts.removeAll(QString());
    texts.sort();
    return texts;
}

}  // namespace

class TestEnglish : public QObject {
    Q_OBJECT
    MainWindow* window = nullptr;

    void expect_english(QWidget* root) {
        const QStringList left = russian_left(root);
        // The whole list goes to the log because QVERIFY2's message carries only the window title.
        if (!left.isEmpty()) qWarning("%s", qPrintable(left.join('\n')));
        QVERIFY2(left.isEmpty(), qPrintable(root->windowTitle()));
    }

private slots:
    void initTestCase() { load_link_library_for_tests(); }
    // Each test starts from a fresh window and Russian; russian_unchanged checks that start.
    void cleanup() {
        delete window;
        window = nullptr;
        use_language(Language::russian);
    }

    // Without the translation the window speaks as it always did.
    void russian_unchanged() {
        QCOMPARE(current_language(), Language::russian);
        window = new MainWindow;
        window->show();
        // The expected list is sorted, as visible_texts returns it.
        QCOMPARE(visible_texts(window->tab9),
                 (QStringList{"Адрес", "Задержка ответа", "Записать", "Записать", "Записать",
                              "Записать", "Межбайтовая пауза", "Настройка связи прибора",
                              "Прочитать параметры", "Скорость, бод"}));
        QStringList tabs;
        for (int i = 0; i < window->tabs->count(); ++i) tabs << window->tabs->tabText(i);
        QCOMPARE(tabs, (QStringList{"Параметры программы", "Измерения", "Основные параметры",
                                    "Доп. настройки", "Индикатор", "Дозатор", "Калибровка",
                                    "Инициализация", "Настройки связи"}));
        QCOMPARE(window->connect_button->text(), QStringLiteral("Соединение"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Монитор для расходомера КАЛМИР КСИ"));
    }

    void every_page_in_english() {
        QVERIFY(use_language(Language::english));
        window = new MainWindow;
        window->show();
        QCOMPARE(window->windowTitle(), QStringLiteral("Monitor for the KALMIR KSI flow meter"));
        // Each tab is made current before the check, since russian_left skips hidden widgets.
        for (int i = 0; i < window->tabs->count(); ++i) {
            window->tabs->setCurrentIndex(i);
            QVERIFY2(!window->tabs->tabText(i).isEmpty(), "a tab without a title");
            expect_english(window);
            // the tabs inside a page ("Основные параметры": УВ1, УВ2 ...) one by one
            for (auto* inner : window->tabs->currentWidget()->findChildren<QTabWidget*>())
                for (int j = 0; j < inner->count(); ++j) {
                    inner->setCurrentIndex(j);
                    expect_english(window);
                }
        }
    }

    // With the link open every page's "Прочитать всё" fills its fields and the polling
    // pages poll: the words of states and lists the reads choose are English too.
    void read_pages_in_english() {
        MeterLink link;
        QVERIFY(use_language(Language::english));
        window = new MainWindow;
        window->show();
        window->tab8->com_port->setEditText(link.port());
        window->tab8->response_timeout->setText(QStringLiteral("0.2"));
        window->connect_button->click();
        QCOMPARE(window->connect_button->text(), QStringLiteral("Close"));
        for (int i = 0; i < window->tabs->count(); ++i) {
            window->tabs->setCurrentIndex(i);
            QWidget* page = window->tabs->currentWidget();
            // A page may carry any of these read buttons or none; findChild gives null when
            // absent. Each read is waited out, up to 20 s, before the next one.
            for (const char* name : {"readall", "entryreadall", "readparameters"})
                if (auto* read = page->findChild<QPushButton*>(QLatin1String(name))) {
                    read->click();
                    QTRY_VERIFY_WITH_TIMEOUT(!sequence_running(), 20000);
                }
            // polling pages: a few cycles, then the check while the values stand
            if (auto* start = page->findChild<QPushButton*>(QStringLiteral("startread"))) {
                start->click();
                QTest::qWait(1500);
                expect_english(window);
                page->findChild<QPushButton*>(QStringLiteral("stopread"))->click();
            }
            expect_english(window);
        }
        window->connect_button->click();
        QCOMPARE(window->connect_button->text(), QStringLiteral("Connect"));
    }

    // Texts set while the window runs: a refused connection, an error box, the
    // connect button's two states.
    void messages_in_english() {
        QVERIFY(use_language(Language::english));
        window = new MainWindow;
        window->show();
        MessageBoxCatcher boxes;
        // An address "x" makes the connect refuse, and its answer text must be English too.
        window->tab8->device_address->setText(QStringLiteral("x"));
        window->tab8->button->click();
        expect_english(window);
        window->tabs->setCurrentIndex(8);
        window->tab9->findChild<QLineEdit*>(QStringLiteral("adress_settings"))
            ->setText(QStringLiteral("x"));
        window->tab9->findChild<QPushButton*>(QStringLiteral("writeadress"))->click();
        // The box may open only after the event loop runs, hence the wait.
        QTRY_VERIFY(!boxes.seen.isEmpty());
        // Every box caught, title and text alike, is held to the same Cyrillic range.
        for (const QString& seen : boxes.seen)
            QVERIFY2(!seen.contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]"))),
                     qPrintable(seen));
    }

    void tool_windows_in_english() {
        QVERIFY(use_language(Language::english));
        window = new MainWindow;
        window->show();
        window->open_scan();
        window->open_traffic();
        window->open_chart();
        window->open_backup();
        window->open_change_log();
        window->open_report();
        window->open_listen();
        // Counts shown top-level windows other than the main one: seven were opened above, so a
        // tool that failed to show, or a stray window, changes the count.
        int windows = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != window) {
                ++windows;
                expect_english(top);
            }
        QCOMPARE(windows, 7);
    }

    void language_at_start_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("language");
        // An empty kept value means no choice is stored; an explicit --lang wins over a kept one,
        // as the "ru over kept en" row shows.
        QTest::newRow("default") << QStringList{} << QString() << int(Language::russian);
        QTest::newRow("--lang en")
            << QStringList{"--lang", "en"} << QString() << int(Language::english);
        QTest::newRow("kept en") << QStringList{} << "en" << int(Language::english);
        QTest::newRow("--lang ru over kept en")
            << QStringList{"--lang", "ru"} << "en" << int(Language::russian);
        QTest::newRow("kept ru") << QStringList{} << "ru" << int(Language::russian);
    }
    void language_at_start() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, kept);
        QFETCH(int, language);
        if (!kept.isEmpty()) keep_language(*language_named(kept));
        // Builds an argv as main receives it, program name first. The QByteArrays in words own the
        // bytes that argv points into, so words must not grow once argv is built.
        std::vector<QByteArray> words{"kalmir-monitor"};
        for (const QString& a : arguments) words.push_back(a.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& w : words) argv.push_back(w.data());
        // Compared as ints because the data column holds the enum as int.
        QCOMPARE(int(::start_language(int(argv.size()), argv.data())), language);
        // Stores Russian again so the next row and later tests do not start with English kept.
        keep_language(Language::russian);
    }

    // The choice made in the strip's menu is kept and starts the next window in English.
    void chosen_in_menu_starts_english() {
        window = new MainWindow;
        window->show();
        MessageBoxCatcher boxes;
        // Choosing English shows exactly one message box and stores the choice.
        window->findChild<QAction*>(QStringLiteral("language_en"))->trigger();
        QTRY_COMPARE(boxes.seen.size(), 1);
        QCOMPARE(kept_language(), Language::english);
        delete window;
        char name[] = "kalmir-monitor";
        char* argv[] = {name};
        // With only the program name, start_language falls back to the kept choice, which must now
        // be English.
        QVERIFY(use_language(::start_language(1, argv)));
        window = new MainWindow;
        window->show();
        QCOMPARE(window->connect_button->text(), QStringLiteral("Connect"));
        QCOMPARE(window->tabs->tabText(1), QStringLiteral("Measurements"));
        // The kept choice is reset here; cleanup resets the current language and deletes this
        // second window.
        keep_language(Language::russian);
    }
};

// QTEST_MAIN creates the application object and runs the private slots in declaration order, with
// cleanup after each.
QTEST_MAIN(TestEnglish)
#include "tst_english.moc"
