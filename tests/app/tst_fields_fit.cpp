// After each page has read a meter, every value it shows fits its field: a value
// cut at the field's edge ("000" for 1000) reads as another value.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/main_window.h"
#include "support/fixture.h"
#include "tabs/program_params.h"
#include "tabs/widgets.h"

class TestFieldsFit : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    MainWindow* window = nullptr;

    // Fields of the shown page whose text is wider than the room they give it.
    QStringList clipped(QWidget* page) const {
        QStringList found;
        for (QLineEdit* field : page->findChildren<QLineEdit*>()) {
            if (!field->isVisible()) continue;
            // the room a line edit gives its text: its width less frame and margins
            const int room = field->width() - 8;
            const int needed = field->fontMetrics().horizontalAdvance(field->text());
            if (needed > room)
                found << QStringLiteral("%1 \"%2\" (%3 > %4)")
                             .arg(field->objectName(), field->text())
                             .arg(needed)
                             .arg(room);
        }
        return found;
    }

private slots:
    void initTestCase() {
        link = new MeterLink;
        load_link_library_for_tests();
        window = new MainWindow;
        window->show();
        window->tab8->com_port->setEditText(link->port());
        window->connect_button->click();
        QCOMPARE(window->channel_state->text(), QStringLiteral("Канал открыт"));
    }
    void cleanupTestCase() {
        window->close();
        delete window;
        delete link;
    }

    void read_values_fit_their_fields_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("subtab");  // -1: the page has no sub-tabs
        for (int sub = 0; sub < 7; ++sub)
            QTest::addRow("main parameters, sub-tab %d", sub) << 2 << "readall" << sub;
        QTest::newRow("additional settings") << 3 << "readall" << -1;
        QTest::newRow("indicator") << 4 << "readall" << -1;
        QTest::newRow("doser") << 5 << "entryreadall" << -1;
        QTest::newRow("calibration") << 6 << "readallcallibration" << -1;
        QTest::newRow("initialization") << 7 << "readcurrentvalues" << -1;
        QTest::newRow("communication settings") << 8 << "readparameters" << -1;
    }
    void read_values_fit_their_fields() {
        QFETCH(int, position);
        QFETCH(QString, button);
        QFETCH(int, subtab);
        // both universal outputs of frequency type show the most fields
        link->meter.set_word(400154, 3);
        link->meter.set_word(400156, 3);
        window->tabs->setCurrentIndex(position);
        QWidget* page = window->tabs->widget(position);
        press(page, button);
        if (subtab >= 0) {
            auto* sub_tabs = page->findChild<QTabWidget*>(QStringLiteral("notebook_perifery"));
            QVERIFY(sub_tabs);
            sub_tabs->setCurrentIndex(subtab);
        }
        QTest::qWait(50);  // let the layout settle
        QVERIFY(!take_traffic(link->meter).isEmpty());
        const QStringList cut = clipped(page);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    }
};

QTEST_MAIN(TestFieldsFit)
#include "tst_fields_fit.moc"
