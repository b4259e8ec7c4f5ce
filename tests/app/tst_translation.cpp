// Qt's own dialog texts speak Russian: the start-up path loads Qt's translation
// whether it runs before the application object is made (the program) or after
// (the tests).
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/startup.h"
#include "state/config.h"

class TestTranslation : public QObject {
    Q_OBJECT
private slots:
    void standard_buttons_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("yes") << int(QMessageBox::Yes) << "Да";
        QTest::newRow("no") << int(QMessageBox::No) << "Нет";
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << "Отмена";
        QTest::newRow("close") << int(QMessageBox::Close) << "Закрыть";
    }
    void standard_buttons() {
        QFETCH(int, button);
        QFETCH(QString, text);
        QMessageBox box;
        box.setStandardButtons(QMessageBox::StandardButton(button));
        QCOMPARE(box.button(QMessageBox::StandardButton(button))->text().remove('&'), text);
    }

    // A second start (tests start once per fixture) installs no second translator.
    void started_again_stays_russian() {
        std::string error;
        QVERIFY(start_monitor(error));
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QStringLiteral("Да"));
    }
};

// Starts the way the program does: config::start before the application object.
int main(int argc, char** argv) {
    std::string error;
    if (!start_monitor(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    TestTranslation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translation.moc"
