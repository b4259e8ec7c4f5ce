// The settings backup against a simulated meter: the saved file, the comparison,
// the restore on the wire and its read-back, files that are refused before any
// traffic, the link settings written last and only when ticked, and a file from
// another meter.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/fixture.h"
#include "tools/backup_window.h"

using JsonEdit = std::function<void(QByteArray&)>;
Q_DECLARE_METATYPE(JsonEdit)

namespace {

const QString identification = QStringLiteral("КАЛМИР КСИ Ду50 01");

// The registers of a setting as the meter holds them now, as a write would send them.
QString meter_words(sim::Meter& meter, const Setting& s) {
    if (register_count(s.kind) == 1) return QString::number(meter.word(s.reference));
    const uint32_t v = meter.u32(s.reference);
    return QStringLiteral("%1 %2").arg(v >> 16).arg(v & 0xFFFF);
}

// Edits the first setting entry of `reference` in a saved file.
void edit_setting(QByteArray& json, int reference, const std::function<void(QJsonObject&)>& edit) {
    QJsonObject root = QJsonDocument::fromJson(json).object();
    QJsonArray settings = root.value("settings").toArray();
    for (int i = 0; i < settings.size(); ++i) {
        QJsonObject o = settings[i].toObject();
        if (o.value("reference").toInt() != reference) continue;
        edit(o);
        settings[i] = o;
    }
    root.insert("settings", settings);
    json = QJsonDocument(root).toJson();
}

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT
    MeterLink* link = nullptr;
    BackupWindow* window = nullptr;
    QTemporaryDir* dir = nullptr;
    QStringList questions;  // "title|text" of every question asked
    bool answer = true;

    sim::Meter& meter() { return link->meter; }
    QString path(const QString& name) const { return dir->filePath(name); }

    // Rows of the differences table: "page|label|file value|meter value|tick".
    QStringList rows() const {
        QStringList out;
        for (int r = 0; r < window->table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c < 5; ++c) cells << window->table->item(r, c)->text();
            auto* tick = window->table->item(r, 0);
            cells << (!(tick->flags() & Qt::ItemIsUserCheckable) ? "-"
                      : tick->checkState() == Qt::Checked        ? "x"
                                                                 : " ");
            out << cells.join('|');
        }
        return out;
    }
    void tick(const QString& label, bool on) {
        for (int r = 0; r < window->table->rowCount(); ++r)
            if (window->table->item(r, 2)->text() == label)
                window->table->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    QStringList writes(const QStringList& traffic) const {
        QStringList w;
        for (const QString& line : traffic)
            if (line.startsWith("W ")) w << line;
        return w;
    }

private slots:
    void initTestCase() { link = new MeterLink; }
    void cleanupTestCase() { delete link; }
    void init() {
        link->meter.set_live(false);
        link->meter.clear_faults();
        QVERIFY(link->open());
        dir = new QTemporaryDir;
        questions.clear();
        answer = true;
        window = new BackupWindow([] { return identification; });
        window->ask = [this](const QString& title, const QString& text) {
            questions << title + "|" + text;
            return answer;
        };
        window->show();
    }
    void cleanup() {
        delete window;
        delete dir;
        link->close();
    }

    // The file holds every setting of the table as the meter holds it, read in table
    // order, with the meter's identification, serial number and the program version;
    // a failed read is recorded as failed.
    void save_holds_every_setting() {
        meter().set_u32(432777, 123456);
        meter().set_word(400135, 15);    // a cut-off of 1.5 %
        meter().set_u32(432775, 90000);  // 25 hours of operation
        meter().set_fault({sim::FaultKind::exception, 449467, 449467});
        meter().clear_log();
        QVERIFY(window->save_to(path("meter.json")));
        meter().clear_faults();

        QStringList expected_traffic;
        for (const Setting& s : settings_table())
            expected_traffic
                << QStringLiteral("R %1 %2").arg(s.reference).arg(register_count(s.kind));
        QCOMPARE(take_traffic(meter()), expected_traffic);

        QFile file(path("meter.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString error;
        auto backup = backup_from_json(file.readAll(), error);
        QVERIFY2(backup, qPrintable(error));
        QCOMPARE(backup->identification, identification);
        QCOMPARE(backup->serial_number, std::optional<long long>(123456));
        QCOMPARE(backup->program_version, QStringLiteral(KALMIR_VERSION));
        QVERIFY(QDateTime::fromString(backup->date, Qt::ISODate).isValid());
        QCOMPARE(backup->settings.size(), settings_table().size());
        for (std::size_t i = 0; i < settings_table().size(); ++i) {
            const Setting& s = settings_table()[i];
            const SavedSetting& saved = backup->settings[i];
            QCOMPARE(saved.reference, s.reference);
            QCOMPARE(saved.label, s.label);
            if (s.reference == 449467) {
                QVERIFY(!saved.ok);
                continue;
            }
            QVERIFY2(saved.ok, qPrintable(s.label));
            QStringList words;
            for (uint16_t w : saved.words) words << QString::number(w);
            QCOMPARE(words.join(' '), meter_words(meter(), s));
            QCOMPARE(saved.value, shown_value(s, saved.words));
        }
        QCOMPARE(find_setting(449399)->format, format_float1);  // Q = 100 %
        QCOMPARE(backup->find(449399)->value, QString::number(meter().to_float(449399), 'f', 1));
        // the raw words are kept; the value is as the page shows it, in its units
        QCOMPARE(backup->find(400135)->words, std::vector<uint16_t>{15});
        QCOMPARE(backup->find(400135)->value, QStringLiteral("1.5"));
        QCOMPARE(backup->find(432775)->value, QStringLiteral("25.00"));
        QVERIFY(window->status->text().contains("не прочитано: 1"));
    }

    // Save, change three settings, compare: exactly those three; restore: exactly
    // their three writes, then their read-back, and the meter holds the saved values.
    void save_change_compare_restore() {
        QVERIFY(window->save_to(path("before.json")));
        const QString filter = QString::number(meter().word(400147));
        const uint32_t object = meter().u32(432779);
        const float density = meter().to_float(449467);
        meter().set_word(400147, meter().word(400147) == 7 ? 8 : 7);
        meter().set_u32(432779, object + 1000);
        meter().set_float(449467, density + 12.5f);

        QVERIFY(window->compare_with_meter(path("before.json")));
        QCOMPARE(rows(), QStringList({
                             QStringLiteral("Основные параметры|Номер объекта|%1|%2|x")
                                 .arg(object)
                                 .arg(object + 1000),
                             QStringLiteral("Доп. настройки|Константа фильтра|%1|%2|x")
                                 .arg(filter)
                                 .arg(meter().word(400147)),
                             QStringLiteral("Доп. настройки|Плотность вещества, кг/м3|%1|%2|x")
                                 .arg(QString::number(density, 'f', 1))
                                 .arg(QString::number(density + 12.5f, 'f', 1)),
                         }));
        QVERIFY(window->restore_button->isEnabled());

        meter().clear_log();
        press(window, "restoresettings");
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].startsWith("Восстановление настроек|"));
        for (const char* label : {"Номер объекта", "Константа фильтра", "Плотность вещества"})
            QVERIFY2(questions[0].contains(QString::fromUtf8(label)), qPrintable(questions[0]));
        QCOMPARE(
            take_traffic(meter()),
            QStringList({QStringLiteral("W 432779 %1 %2").arg(object >> 16).arg(object & 0xFFFF),
                         "W 400147 " + filter, "W 449467 " + float_words(density), "R 432779 2",
                         "R 400147 1", "R 449467 2"}));
        QCOMPARE(meter().u32(432779), object);
        QCOMPARE(QString::number(meter().word(400147)), filter);
        QCOMPARE(meter().to_float(449467), density);
        QVERIFY2(window->status->text().contains("все совпадают"),
                 qPrintable(window->status->text()));
        QVERIFY(!window->restore_button->isEnabled());
    }

    // A mismatch after the write (the meter keeps its own value) is shown.
    void read_back_mismatch_is_shown() {
        QVERIFY(window->save_to(path("before.json")));
        meter().set_word(400191, meter().word(400191) + 1);
        QVERIFY(window->compare_with_meter(path("before.json")));
        meter().add_fault({sim::FaultKind::exception, 400191, 400191});  // the read-back fails
        press(window, "restoresettings");
        QVERIFY(window->status->text().contains("не совпадают"));
        QVERIFY(window->status->text().contains("Контрастность индикатора"));
    }

    void refused_file_writes_nothing_data() {
        QTest::addColumn<JsonEdit>("edit");
        QTest::addColumn<QString>("reason");
        QTest::newRow("register word too large") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 416414, [](QJsonObject& o) { o["words"] = QJsonArray{70000}; });
        }) << "недопустимое значение регистра";
        QTest::newRow("byte setting over 255") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 400147, [](QJsonObject& o) {
                o["words"] = QJsonArray{300};
                o["value"] = "300";
            });
        }) << "недопустимое значение регистра";
        QTest::newRow("word not a number") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 400147, [](QJsonObject& o) { o["words"] = QJsonArray{"7"}; });
        }) << "недопустимое значение регистра";
        QTest::newRow("value edited, words not") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 449467, [](QJsonObject& o) { o["value"] = "1.0"; });
        }) << "не совпадает";
        QTest::newRow("one word of two") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 449467, [](QJsonObject& o) { o["words"] = QJsonArray{17530}; });
        }) << "число неверно";
        QTest::newRow("missing date") << JsonEdit([](QByteArray& j) {
            QJsonObject root = QJsonDocument::fromJson(j).object();
            root.remove("date");
            j = QJsonDocument(root).toJson();
        }) << "нет поля date";
        QTest::newRow("missing words") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 400147, [](QJsonObject& o) { o.remove("words"); });
        }) << "нет слов регистров";
        QTest::newRow("unknown setting") << JsonEdit([](QByteArray& j) {
            edit_setting(j, 400147, [](QJsonObject& o) { o["reference"] = 400144; });
        }) << "такой настройки";
        QTest::newRow("truncated body")
            << JsonEdit([](QByteArray& j) { j.truncate(j.size() * 2 / 3); }) << "обрезан";
        QTest::newRow("empty file") << JsonEdit([](QByteArray& j) { j.clear(); }) << "обрезан";
    }
    // The meter is changed so that a restore would write; the damaged file is refused
    // before any traffic, and the restore button stays off.
    void refused_file_writes_nothing() {
        QFETCH(JsonEdit, edit);
        QFETCH(QString, reason);
        QVERIFY(window->save_to(path("good.json")));
        QFile good(path("good.json"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        QByteArray json = good.readAll();
        edit(json);
        QFile bad(path("bad.json"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(json);
        bad.close();
        meter().set_word(400147, meter().word(400147) == 3 ? 4 : 3);
        meter().set_float(449467, meter().to_float(449467) + 1);

        meter().clear_log();
        QVERIFY(!window->compare_with_meter(path("bad.json")));
        press(window, "restoresettings");
        QCOMPARE(take_traffic(meter()), QStringList());
        QVERIFY(!window->restore_button->isEnabled());
        QCOMPARE(window->table->rowCount(), 0);
        QVERIFY2(window->status->text().contains("не принят, в прибор ничего не записано"),
                 qPrintable(window->status->text()));
        QVERIFY2(window->status->text().contains(reason), qPrintable(window->status->text()));
        QVERIFY(questions.isEmpty());
    }

    // Address and bit rate are offered unticked; ticked, they are written after
    // every other setting.
    void link_settings_last_and_only_when_ticked() {
        QVERIFY(window->save_to(path("before.json")));
        const QString address = QString::number(meter().word(400001));
        const QString rate = QString::number(meter().word(400003));
        const QString rts = QString::number(meter().word(400002));
        meter().set_word(400001, 17);
        meter().set_word(400003, meter().word(400003) == 2 ? 3 : 2);
        meter().set_word(400002, meter().word(400002) + 5);
        meter().set_word(400189, meter().word(400189) == 0 ? 1 : 0);
        QVERIFY(window->compare_with_meter(path("before.json")));
        QStringList ticks;
        for (const QString& row : rows()) ticks << row.section('|', 1, 1) + row.right(1);
        QCOMPARE(ticks, QStringList({"Связь: Сетевой адрес ", "Связь: Задержка RTS, мсx",
                                     "Связь: Скорость бод ", "Блокировкаx"}));
        meter().clear_log();
        press(window, "restoresettings");
        QCOMPARE(
            writes(take_traffic(meter())),
            QStringList({"W 400002 " + rts, "W 400189 " + QString::number(meter().word(400189))}));

        meter().set_word(400189, meter().word(400189) == 0 ? 1 : 0);
        QVERIFY(window->compare_with_meter(path("before.json")));
        tick("Связь: Скорость бод", true);
        tick("Связь: Сетевой адрес", true);
        meter().clear_log();
        press(window, "restoresettings");
        QVERIFY(questions.last().contains("Сетевой адрес: 17 → " + address +
                                          " (последней: связь прервётся)"));
        QCOMPARE(writes(take_traffic(meter())),
                 QStringList({"W 400189 " + QString::number(meter().word(400189)),
                              "W 400001 " + address, "W 400003 " + rate}));
    }

    // A file of another serial number asks first; "no" writes nothing. The serial
    // number itself is offered unticked.
    void other_meter_asks_first() {
        meter().set_u32(432777, 1111);
        QVERIFY(window->save_to(path("other.json")));
        meter().set_u32(432777, 2222);
        meter().set_word(400193, meter().word(400193) == 0 ? 1 : 0);
        QVERIFY(window->compare_with_meter(path("other.json")));
        QCOMPARE(rows().size(), 2);
        QVERIFY(rows()[0].startsWith("Индикатор|Диапазон контраста|"));
        QCOMPARE(rows()[1], QStringLiteral("Калибровка|Серийный номер|1111|2222| "));
        answer = false;
        meter().clear_log();
        press(window, "restoresettings");
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].startsWith("Другой прибор|"));
        QVERIFY(questions[0].contains("1111") && questions[0].contains("2222"));
        QCOMPARE(writes(take_traffic(meter())), QStringList());
        answer = true;
        press(window, "restoresettings");
        QCOMPARE(questions.size(), 3);  // the other meter, then the list
        QCOMPARE(writes(take_traffic(meter())).size(), 1);
        QCOMPARE(meter().u32(432777), 2222u);
    }

    void compare_two_files() {
        QVERIFY(window->save_to(path("a.json")));
        const int units = meter().word(400139);
        meter().set_word(400139, units == 0 ? 1 : 0);
        QVERIFY(window->save_to(path("b.json")));
        meter().clear_log();
        QVERIFY(window->compare_files(path("a.json"), path("b.json")));
        QCOMPARE(take_traffic(meter()), QStringList());
        QCOMPARE(rows(), QStringList({QStringLiteral("Индикатор|Единицы измерения расхода|%1|%2|-")
                                          .arg(units)
                                          .arg(units == 0 ? 1 : 0)}));
        QVERIFY(!window->restore_button->isEnabled());
    }

    // Without an answering meter nothing is saved and nothing is compared.
    void no_link_saves_nothing() {
        QVERIFY(window->save_to(path("good.json")));
        link->close();
        QVERIFY(!window->save_to(path("none.json")));
        QVERIFY(!QFile::exists(path("none.json")));
        QVERIFY(window->status->text().contains("Прибор не отвечает"));
        QVERIFY(!window->compare_with_meter(path("good.json")));
        QVERIFY(!window->restore_button->isEnabled());
        QCOMPARE(window->table->rowCount(), 0);
    }

    // "Отмена" in the progress stops the reads and leaves no file.
    void cancel_saves_nothing() {
        QTimer canceller;
        connect(&canceller, &QTimer::timeout, this, [this] {
            if (auto* progress = window->findChild<QProgressDialog*>())
                if (progress->value() >= 5) progress->cancel();
        });
        canceller.start(0);
        meter().clear_log();
        QVERIFY(!window->save_to(path("cancelled.json")));
        QVERIFY(!QFile::exists(path("cancelled.json")));
        const int reads = take_traffic(meter()).size();
        QVERIFY2(reads >= 5 && reads < int(settings_table().size()),
                 qPrintable(QString::number(reads)));
    }
};

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
