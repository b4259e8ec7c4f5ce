// A settings file edited in the pages without a meter: the writes of three pages saved
// into the file exactly as the backup of a meter that took the same writes on the wire,
// commands and polling refused with their reason, refused values, the question at a close
// with unsaved changes, the start texts after the close, and no request on the wire from
// the file's open to its close.
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <bit>

#include "app/main_window.h"
#include "link/file_image.h"
#include "state/config.h"
#include "support/fixture.h"
#include "support/question_answer.h"
#include "tabs/add_params.h"
#include "tabs/measure.h"
#include "tabs/program_params.h"
#include "tools/backup/backup_window.h"

namespace {

// One "Запись" on a page: the tab's display position, what is typed or picked, the button.
struct PageWrite {
    int page;
    QStringList setup;
    QString button;
};

// Writes on three pages (and the calibration's serial number, which the saved file's
// header follows as a meter's backup does).
const std::vector<PageWrite> page_writes = {
    {2, {"number_object=4321"}, "entrynumberobject"},
    {3, {"density=1234.5"}, "entrydensity"},
    {3, {"const_filter_list=7"}, "entrynumberobject"},
    {4, {"Q100=250.5"}, "entryq100"},
    {6, {"serial_number_callibration=2400999"}, "entryserialnumbercallibration"},
};

QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(bytes) == bytes.size());
}

// A saved file with its date, which says when it was made, taken out.
QByteArray undated(QByteArray json) {
    static const QRegularExpression date(QStringLiteral("\"date\": \"[^\"]*\""));
    return QString::fromUtf8(json).replace(date, QStringLiteral("\"date\": \"\"")).toUtf8();
}

// The entry of `reference` in a saved file.
QJsonObject setting_in(const QByteArray& json, int reference) {
    for (const QJsonValue& v : QJsonDocument::fromJson(json).object().value("settings").toArray())
        if (v.toObject().value("reference").toInt() == reference) return v.toObject();
    return {};
}

// What a page shows: each named field's text, list's entry and radio button's mark.
QMap<QString, QString> shown(QWidget* page) {
    QMap<QString, QString> out;
    for (auto* field : page->findChildren<QLineEdit*>())
        if (!field->objectName().isEmpty()) out[field->objectName()] = field->text();
    for (auto* list : page->findChildren<QComboBox*>())
        if (!list->objectName().isEmpty()) out[list->objectName()] = list->currentText();
    for (auto* radio : page->findChildren<QRadioButton*>())
        if (!radio->objectName().isEmpty())
            out[radio->objectName()] = radio->isChecked() ? "on" : "off";
    return out;
}

}  // namespace

class TestFileEditing : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    MainWindow* window = nullptr;
    QTemporaryDir* dir = nullptr;
    QString original;  // the meter's settings as the backup window saved them
    QString edited;    // a copy of it, opened for editing

    QWidget* page(int position) { return window->tabs->widget(position); }

    void connect_window() {
        window->tab8->com_port->setEditText(link->port());
        window->tab8->response_timeout->setText("0.2");
        window->connect_button->click();
        QCOMPARE(window->channel_state->text(), QStringLiteral("Канал открыт"));
    }

    void make_pages_write(const std::vector<PageWrite>& writes) {
        for (const PageWrite& w : writes) {
            window->tabs->setCurrentIndex(w.page);
            set_widgets(page(w.page), w.setup);
            press(page(w.page), w.button);
        }
    }

private slots:
    void initTestCase() {
        link = new MeterLink;
        load_link_library_for_tests();
        dir = new QTemporaryDir;
        original = dir->filePath("meter.json");
        edited = dir->filePath("edited.json");
        window = new MainWindow;
        window->show();
        connect_window();
        window->open_backup();
        QVERIFY(window->backup_window->save_to(original));
        window->backup_window->close();
        window->connect_button->click();
        delete window;
    }
    void cleanupTestCase() {
        delete dir;
        delete link;
    }
    void init() {
        link->close();
        window = new MainWindow;
        window->show();
        QFile::remove(edited);
        QVERIFY(QFile::copy(original, edited));
        take_traffic(link->meter);
    }
    void cleanup() {
        if (file_image::is_open()) {
            QuestionAnswer drop(QStringLiteral("Не сохранять"));
            window->close_edited_file();
        }
        QVERIFY(!file_image::is_open());
        delete window;
    }

    void writes_saved_as_a_meter_holds_them() {
        QVERIFY(window->edit_file(edited));
        QCOMPARE(window->channel_state->text(), QStringLiteral("Правка файла"));
        QCOMPARE(window->device_name->text(), QStringLiteral("Файл edited.json, связи нет"));
        QVERIFY(window->file_bar->isVisible());
        // the strip still holds all of it, the file's name whole
        QApplication::processEvents();  // the strip's layout takes the bar in
        for (QWidget* w : {static_cast<QWidget*>(window->device_name), window->file_bar,
                           static_cast<QWidget*>(find<QPushButton>(window, "open_backup"))})
            QVERIFY(window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size())));
        QVERIFY(window->device_name->fontMetrics().horizontalAdvance(window->device_name->text()) <
                window->device_name->width());
        QCOMPARE(window->file_state->text(), QString());
        make_pages_write(page_writes);
        QCOMPARE(window->file_state->text(), QStringLiteral("изменён"));
        press(window, "save_edited_file");
        QCOMPARE(window->file_state->text(), QStringLiteral("сохранён"));
        press(window, "close_edited_file");  // saved: nothing to ask
        QVERIFY(!file_image::is_open());
        QCOMPARE(take_traffic(link->meter), QStringList());  // not a byte from open to close

        // the same presses on the meter, and its backup saved by the backup window
        connect_window();
        take_traffic(link->meter);
        make_pages_write(page_writes);
        QCOMPARE(take_traffic(link->meter),
                 QStringList({"W 432779 0 4321", "W 449467 " + float_words(1234.5f), "W 400147 7",
                              "W 449399 " + float_words(250.5f), "W 432777 36 41703"}));
        const QString from_meter = dir->filePath("after_writes.json");
        window->open_backup();
        QVERIFY(window->backup_window->save_to(from_meter));
        window->backup_window->close();

        const QByteArray saved = read_file(edited);
        QCOMPARE(undated(saved), undated(read_file(from_meter)));
        QVERIFY(undated(saved) != undated(read_file(original)));
        QCOMPARE(setting_in(saved, 449467).value("value").toString(), QStringLiteral("1234.5"));
        QCOMPARE(QJsonDocument::fromJson(saved).object().value("serial_number").toInt(), 2400999);
    }

    void read_shows_the_files_value() {
        // a value no meter in this test holds, so the field can only have it from the file
        QJsonObject root = QJsonDocument::fromJson(read_file(edited)).object();
        QJsonArray settings = root.value("settings").toArray();
        for (int i = 0; i < settings.size(); ++i) {
            QJsonObject o = settings[i].toObject();
            if (o.value("reference").toInt() != 449467) continue;
            const uint32_t bits = std::bit_cast<uint32_t>(777.5f);
            o.insert("words", QJsonArray{int(bits >> 16), int(bits & 0xFFFF)});
            o.insert("value", "777.5");
            settings[i] = o;
        }
        root.insert("settings", settings);
        write_file(edited, QJsonDocument(root).toJson());
        QVERIFY(window->edit_file(edited));
        window->tabs->setCurrentIndex(3);
        press(page(3), "readall");
        QCOMPARE(find<QLineEdit>(page(3), "density")->text(), QStringLiteral("777.5"));
        // what the meter measures now is in no file: its field keeps its start text, as
        // after a meter's failed read of it
        QCOMPARE(find<QLineEdit>(page(3), "current_resist")->text(), QStringLiteral("0.000"));
        QCOMPARE(take_traffic(link->meter), QStringList());
    }

    // Every page's read-all fills from the file what it fills from the meter the file was
    // saved from; only what the meter measures now is not in the file.
    void read_all_shows_what_the_meter_shows_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("measured");
        QTest::addColumn<bool>("meter_differs_from_start");
        QTest::newRow("Основные параметры") << 2 << "readall" << QStringList() << true;
        QTest::newRow("Доп. настройки")
            << 3 << "readall" << QStringList({"current_resist", "reference_resist"}) << true;
        QTest::newRow("Индикатор") << 4 << "readall" << QStringList() << true;
        QTest::newRow("Дозатор") << 5 << "entryreadall" << QStringList({"fact_value"}) << true;
        QTest::newRow("Калибровка")
            << 6 << "readallcallibration"
            << QStringList({"current_stage", "return_volume", "right_volume", "total_volume"})
            << true;
        // the page's start texts are the meter's defaults
        QTest::newRow("Настройки связи") << 8 << "readparameters" << QStringList() << false;
    }
    void read_all_shows_what_the_meter_shows() {
        QFETCH(int, position);
        QFETCH(QString, button);
        QFETCH(QStringList, measured);
        QFETCH(bool, meter_differs_from_start);
        MessageBoxCatcher boxes;
        // the meter's settings as they are now, saved by the backup window
        connect_window();
        window->open_backup();
        QVERIFY(window->backup_window->save_to(edited));
        window->backup_window->close();
        window->connect_button->click();
        take_traffic(link->meter);

        QVERIFY(window->edit_file(edited));
        window->tabs->setCurrentIndex(position);
        const QMap<QString, QString> start = shown(page(position));
        press(page(position), button);
        const QMap<QString, QString> from_file = shown(page(position));
        QVERIFY(window->close_edited_file());
        QCOMPARE(take_traffic(link->meter), QStringList());
        connect_window();
        window->tabs->setCurrentIndex(position);
        press(page(position), button);
        const QMap<QString, QString> from_meter = shown(page(position));
        QCOMPARE(boxes.seen, QStringList());
        QStringList differ;
        for (auto it = from_meter.begin(); it != from_meter.end(); ++it)
            if (from_file.value(it.key()) != it.value()) {
                differ << it.key();
                // a failed read's text, or the field left as it was
                QVERIFY2(from_file.value(it.key()) == "error" ||
                             from_file.value(it.key()) == start.value(it.key()),
                         qPrintable(it.key()));
            }
        QCOMPARE(differ, measured);
        QCOMPARE(from_meter != start, meter_differs_from_start);
    }

    void command_refused_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("reason");
        const QString command = "открыт файл для правки, команды прибору не отправляются";
        QTest::newRow("zeroing") << 6 << "entryresetvolumes" << command;
        QTest::newRow("initialization") << 7 << "entryinitialize" << command;
        QTest::newRow("calibration switch") << 6 << "entryautocallibration" << command;
        QTest::newRow("dosing start") << 5 << "startdosing" << command;
        QTest::newRow("conductivity check") << 3 << "entryresist" << command;
        QTest::newRow("link-settings reset")
            << 2 << "resetsettings"
            << "открыт файл для правки, сброс настроек связи — только на приборе";
        QTest::newRow("measurement polling")
            << 1 << "startread"
            << "открыт файл для правки, опрос возможен только с прибором";
        QTest::newRow("doser polling")
            << 5 << "startread"
            << "открыт файл для правки, опрос возможен только с прибором";
    }
    void command_refused() {
        QFETCH(int, position);
        QFETCH(QString, button);
        QFETCH(QString, reason);
        QVERIFY(window->edit_file(edited));
        window->tabs->setCurrentIndex(position);
        if (position == 2) find<QTabWidget>(page(2), "notebook_perifery")->setCurrentIndex(5);
        auto* pressed = find<QPushButton>(page(position), button);
        QVERIFY(pressed);
        MessageBoxCatcher boxes;  // a question before the command would be something happening
        pressed->click();
        QTest::qWait(50);
        QCOMPARE(window->command_status->text(),
                 QStringLiteral("«%1»: не выполнено: %2")
                     .arg(pressed->text().replace('\n', ' '), reason));
        QCOMPARE(boxes.seen, QStringList());
        QVERIFY(!file_image::changed());
        QVERIFY(!window->tab1->polling());
        QCOMPARE(config::flag_read_doser.load(), 0);
        QCOMPARE(take_traffic(link->meter), QStringList());
    }

    void refused_value_leaves_the_file_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("not a number") << 3 << "density"
                                      << "12,5"
                                      << "entrydensity"
                                      << "Не число";
        QTest::newRow("word out of range") << 3 << "password_permissin"
                                           << "70000"
                                           << "entrypasswordpermissin"
                                           << "Вне диапазона: от 0 до 65535";
        QTest::newRow("beyond a single") << 4 << "Q100"
                                         << "1e39"
                                         << "entryq100"
                                         << "Вне диапазона: от -";
    }
    void refused_value_leaves_the_file() {
        QFETCH(int, position);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, refusal);
        QVERIFY(window->edit_file(edited));
        window->tabs->setCurrentIndex(position);
        type_into(page(position), field, typed);
        press(page(position), button);
        auto* entry = find<QLineEdit>(page(position), field);
        QVERIFY(refusal_marked(entry));
        const QString in_file = entry->toolTip();
        QVERIFY2(in_file.startsWith(refusal), qPrintable(in_file));
        QVERIFY(!file_image::changed());
        press(window, "save_edited_file");
        QCOMPARE(undated(read_file(edited)), undated(read_file(original)));
        QVERIFY(window->close_edited_file());
        QCOMPARE(take_traffic(link->meter), QStringList());

        // the meter's page refuses it in the same words, and sends nothing either
        connect_window();
        take_traffic(link->meter);
        window->tabs->setCurrentIndex(position);
        type_into(page(position), field, typed);
        press(page(position), button);
        QCOMPARE(find<QLineEdit>(page(position), field)->toolTip(), in_file);
        QCOMPARE(take_traffic(link->meter), QStringList());
    }

    // A setting the file does not hold reads as a failed read and takes no write.
    void setting_not_in_the_file() {
        QJsonObject root = QJsonDocument::fromJson(read_file(edited)).object();
        QJsonArray settings = root.value("settings").toArray();
        for (int i = 0; i < settings.size(); ++i)
            if (settings[i].toObject().value("reference").toInt() == 449467)
                settings[i] = QJsonObject{{"reference", 449467},
                                          {"label", settings[i].toObject().value("label")},
                                          {"failed", true}};
        root.insert("settings", settings);
        write_file(edited, QJsonDocument(root).toJson());
        QVERIFY(window->edit_file(edited));
        window->tabs->setCurrentIndex(3);
        press(page(3), "readall");
        auto* density = find<QLineEdit>(page(3), "density");
        QCOMPARE(density->text(), QStringLiteral("error"));
        type_into(page(3), "density", "998.0");
        press(page(3), "entrydensity");
        QVERIFY(refusal_marked(density));
        QCOMPARE(density->toolTip(), QStringLiteral("Нет в файле"));
        QVERIFY(!file_image::changed());
        QCOMPARE(take_traffic(link->meter), QStringList());
    }

    void close_with_unsaved_changes_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("stays_open");
        QTest::addColumn<bool>("saved");
        QTest::newRow("save") << "Сохранить" << false << true;
        QTest::newRow("drop") << "Не сохранять" << false << false;
        QTest::newRow("keep editing") << "Отмена" << true << false;
    }
    void close_with_unsaved_changes() {
        QFETCH(QString, answer);
        QFETCH(bool, stays_open);
        QFETCH(bool, saved);
        QVERIFY(window->edit_file(edited));
        make_pages_write({page_writes[1]});
        {
            QuestionAnswer ask(answer);
            QCOMPARE(window->close_edited_file(), !stays_open);
            QCOMPARE(ask.asked, QStringList({"Подтверждение|Файл edited.json изменён. Сохранить "
                                             "изменения?"}));
            QCOMPARE(ask.buttons, QStringList({"Не сохранять", "Отмена", "Сохранить"}));
        }
        QCOMPARE(file_image::is_open(), stays_open);
        QCOMPARE(setting_in(read_file(edited), 449467).value("value").toString(),
                 saved ? QStringLiteral("1234.5") : QStringLiteral("1000.0"));
        QCOMPARE(take_traffic(link->meter), QStringList());
    }

    void close_returns_the_start_texts() {
        auto* start_density = find<QLineEdit>(page(3), "density");
        const QString start_text = start_density->text();
        QVERIFY(window->edit_file(edited));
        window->tabs->setCurrentIndex(3);
        make_pages_write({{3, {"density=1234.5"}, "entrydensity"}});
        press(page(3), "readall");
        QCOMPARE(find<QLineEdit>(page(3), "density")->text(), QStringLiteral("1234.5"));
        {
            QuestionAnswer drop(QStringLiteral("Не сохранять"));
            QVERIFY(window->close_edited_file());
        }
        QCOMPARE(find<QLineEdit>(page(3), "density")->text(), start_text);
        QCOMPARE(window->channel_state->text(), QStringLiteral("Канал закрыт"));
        QCOMPARE(window->device_name->text(), QString());
        QVERIFY(!window->file_bar->isVisible());
        // the pages read the meter again
        connect_window();
        take_traffic(link->meter);
        press(page(3), "entrydensity");
        QCOMPARE(take_traffic(link->meter), QStringList({"W 449467 " + float_words(1000.0f)}));
    }

    // A connect while a file is open says so, and the file stays open.
    void connect_refused_while_editing() {
        QVERIFY(window->edit_file(edited));
        window->connect_button->click();
        window->tab8->button->click();
        QCOMPARE(window->tab8->answer_label->text(),
                 QStringLiteral("Открыт файл для правки:\nзакройте его"));
        QCOMPARE(window->command_status->text(),
                 QStringLiteral("«Соединение»: не выполнено: открыт файл для правки, сначала "
                                "закройте файл"));
        QCOMPARE(window->channel_state->text(), QStringLiteral("Правка файла"));
        QVERIFY(file_image::is_open());
        QCOMPARE(take_traffic(link->meter), QStringList());
    }

    // Opening a file while a link is open closes the link first, with no more traffic
    // than its close.
    void open_closes_the_link() {
        connect_window();
        take_traffic(link->meter);
        QVERIFY(window->edit_file(edited));
        QVERIFY(!window->link_open());
        QCOMPARE(window->tab8->button->text(), QStringLiteral("Соединение"));
        window->tabs->setCurrentIndex(4);
        press(page(4), "readall");
        QCOMPARE(take_traffic(link->meter), QStringList());
    }

    // The window's close asks too; "Отмена" keeps the window and the file open.
    void window_close_asks() {
        QVERIFY(window->edit_file(edited));
        make_pages_write({page_writes[1]});
        {
            QuestionAnswer keep(QStringLiteral("Отмена"));
            QVERIFY(!window->close());
            QCOMPARE(keep.asked.size(), 1);
        }
        QVERIFY(window->isVisible());
        QVERIFY(file_image::is_open());
        QuestionAnswer drop(QStringLiteral("Не сохранять"));
        QVERIFY(window->close());
        QVERIFY(!file_image::is_open());
        QCOMPARE(undated(read_file(edited)), undated(read_file(original)));
    }

    // The tools that talk to a meter do not open while a file is edited.
    void meter_tools_closed_while_editing() {
        window->open_backup();
        QVERIFY(window->backup_window->isVisible());
        QVERIFY(window->edit_file(edited));
        QVERIFY(!window->backup_window->isVisible());
        for (const char* name : {"open_scan", "open_chart", "open_backup"})
            QVERIFY2(!find<QPushButton>(window, name)->isEnabled(), name);
        QVERIFY(!window->report_action->isEnabled());
        QVERIFY(window->close_edited_file());
        for (const char* name : {"open_scan", "open_chart", "open_backup"})
            QVERIFY2(find<QPushButton>(window, name)->isEnabled(), name);
        QVERIFY(window->report_action->isEnabled());
    }

    void damaged_file_not_opened() {
        write_file(edited, "{\"settings\": [");
        MessageBoxCatcher boxes;
        QVERIFY(!window->edit_file(edited));
        QVERIFY(!file_image::is_open());
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY(boxes.seen[0].startsWith("Файл не открыт|"));
        QCOMPARE(window->channel_state->text(), QString());
    }
};

QTEST_MAIN(TestFileEditing)
#include "tst_file_editing.moc"
