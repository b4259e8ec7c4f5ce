#include "ini.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "link/registers.h"
#include "link/sequence.h"
#include "link/ui_text.h"
#include "link/values.h"
#include "meter/initialization.h"
#include "meter/write_outcome.h"

using namespace initialization;

namespace {

QString not_initialized() { return ui_text("!!!НЕТ!!!"); }
QString initialized() { return ui_text("Проведена"); }

constexpr int rows_per_column = 17;
constexpr int large_type = 16;

void use_large_type(QWidget* widget) {
    QFont font = widget->font();
    font.setPointSize(large_type);
    widget->setFont(font);
}

// Both bounds are excluded: a value right on a bound is judged out of tolerance.
LampColor judged(double value, double low, double high) {
    return value > low && value < high ? LampColor::green : LampColor::red;
}

constexpr int failures_named = 3;
constexpr int current_value_reads = 6;
constexpr int initialization_writes = 19;
// the writes, the status read between them, and the current values read back
constexpr int initialization_accesses = initialization_writes + 1 + current_value_reads;

// The current values in the order they are read, as the result names them.
QStringList current_value_names() {
    return QStringList{ui_text("Диаметр"),         ui_text("Серийный номер"),
                       ui_text("Инициализация"),   ui_text("КСИ Ех"),
                       ui_text("Эталонная опора"), ui_text("Текущее сопротивление")};
}

// One write of the initialization, by the name its result gives it.
struct Step {
    QString name;
    int reference;
    std::function<void(int reference)> write;
};

}  // namespace

// The writes of one initialization run and what became of them.
struct Tab7::InitializationRun {
    int written = 0;
    int unconfirmed = 0;  // sent, no confirmation: the meter may hold them
    QStringList failed;  // "K0+: не записано: прибор отказал, исключение 4"
    QString link_gone;  // "Связь потеряна", "Нет связи": the run ended for want of a link
    bool status_unread = false;  // the status read before the command failed: run ended
    bool cancelled = false;      // "Отмена" ended the run
    // the window closes a lost link at once: only the counter tells of a loss for sure
    const int losses_at_start = link_losses();
    bool lost() const { return link_was_lost() || link_losses() != losses_at_start; }

    // Makes one write of the run; false when no link is left and the run ends there.
    bool write(const Step& step) {
        WriteOutcome outcome;
        try {
            outcome = checked_write([&step] { step.write(step.reference); });
        } catch (const SequenceCancelled&) {
            // "Отмена": the write on the wire was waited for and counts as what it was
            cancelled = true;
            if (last_access_failure() == 0) {
                ++written;
            } else if (last_access_sent() && last_access_failure() < 100) {
                ++unconfirmed;
                failed << ui_text("%1: не подтверждено: %2")
                              .arg(step.name, access_failure_reason(last_access_failure(), false));
            }
            throw;
        }
        if (outcome.written()) {
            ++written;
        } else {
            unconfirmed += outcome.unconfirmed();
            failed << QStringLiteral("%1: %2").arg(step.name, outcome_words(outcome));
        }
        if (outcome.ends_run())
            link_gone = outcome.result == WriteResult::link_lost || lost()
                            ? ui_text("Связь потеряна")
                            : ui_text("Нет связи");
        return link_gone.isEmpty();
    }
    // A read of the run failed: was it for want of a link?
    void after_failed_read() {
        if (lost()) link_gone = ui_text("Связь потеряна");
    }

    // Every write made and the meter's status read back with its bit set.
    bool done(const CurrentValues& read) const {
        return written == initialization_writes && read.initialized.value_or(false);
    }

    QString text(const CurrentValues& read) const {
        QStringList lines;
        lines << (done(read) ? ui_text("Инициализация проведена")
                  : written == initialization_writes ? ui_text("Инициализация не подтверждена")
                                                     : ui_text("Инициализация не проведена"));
        QString counts = ui_text("Записано: %1 из %2").arg(written).arg(initialization_writes);
        if (const int refused = static_cast<int>(failed.size()) - unconfirmed)
            counts += ui_text("; не записано: %1").arg(refused);
        if (unconfirmed) counts += ui_text("; не подтверждено: %1").arg(unconfirmed);
        if (const int left = initialization_writes - written - static_cast<int>(failed.size()))
            counts += ui_text("; не выполнялось: %1").arg(left);
        QStringList why;
        if (status_unread)
            why << ui_text("Состояние прибора не прочитано, команда инициализации не отправлена");
        if (!link_gone.isEmpty()) why << link_gone;
        if (cancelled) why << ui_text("Инициализация отменена");
        if (!why.isEmpty()) counts += QStringLiteral(". %1.").arg(why.join(QStringLiteral(". ")));
        // a few by name, so the message stays within the page; the exchange monitor has all
        lines << counts << failed.mid(0, failures_named);
        if (failed.size() > failures_named)
            lines << ui_text("и ещё не записано: %1").arg(failed.size() - failures_named);
        if (!read.not_read.isEmpty())
            lines << ui_text("Не прочитано: %1").arg(read.not_read.join(QStringLiteral(", ")));
        return lines.join('\n');
    }
};

Tab7::Tab7(QWidget* parent) : QFrame(parent), diameter(initialization::diameters()) {
    create_cont();
}

void Tab7::create_cont() {
    auto* page = new QHBoxLayout(this);
    page->addWidget(create_diameter(), 0, Qt::AlignTop);
    page->addSpacing(20);

    auto* side = new QGridLayout;
    int row = 0;
    auto large_label = [&](QWidget* field, const QString& text) {
        auto* label = label_for(field, text, this);
        use_large_type(label);
        use_large_type(field);
        side->addWidget(label, row++, 0);
        side->addWidget(field, row++, 0);
    };

    side->addWidget(
        make_button(ui_text("Чтение текущих значений"), QStringLiteral("readcurrentvalues"), this,
                    [this] { readcurrentvalues(); }),
        row++, 0, Qt::AlignLeft);
    serial = make_entry(QStringLiteral("serial"), QStringLiteral("0"), this);
    large_label(serial, ui_text("Серийный номер"));
    ini = make_display(QStringLiteral("ini"), not_initialized(), this);
    large_label(ini, ui_text("Инициализация"));

    ksi = new QCheckBox(ui_text("КСИ Ех (без обычного токового выхода)"), this);
    ksi->setObjectName(QStringLiteral("ksi"));
    side->addWidget(ksi, row++, 0);
    auto* initialize =
        make_button(ui_text("Провести инициализацию"), QStringLiteral("entryinitialize"), this,
                    [this] { entryinitialize(); });
    use_large_type(initialize);
    side->addWidget(initialize, row++, 0, Qt::AlignLeft);
    result = new QLabel(this);
    result->setObjectName(QStringLiteral("initialization_result"));
    result->setAccessibleName(ui_text("Результат инициализации"));
    result->setWordWrap(true);
    side->addWidget(result, row++, 0);

    reference_stage = make_display(QStringLiteral("reference_stage"), QStringLiteral("0"), this);
    large_label(reference_stage, ui_text("Эталонная опора"));
    current_r = make_display(QStringLiteral("current_r"), QStringLiteral("0.0"), this);
    large_label(current_r, ui_text("Текущее сопротивление, кОм"));

    indicators = {new Lamp(QStringLiteral("reference_stage_lamp"),
                           ui_text("Эталонная опора в допуске"), this, 24),
                  new Lamp(QStringLiteral("current_r_lamp"),
                           ui_text("Текущее сопротивление в допуске"), this, 24)};
    for (Lamp* lamp : indicators) lamp->setColor(LampColor::red);
    // each lamp beside the display it judges
    side->addWidget(indicators[0], row - 3, 1);
    side->addWidget(indicators[1], row - 1, 1);

    side->setRowStretch(row, 1);
    page->addLayout(side);
    page->addStretch(1);
    register_tips(this, {{"diameter", {diameter_ini_reg}},
                         {"serial", {serial_reg}},
                         {"ksi", {ksi_reg}},
                         {"entryinitialize",
                          {diameter_ini_reg, koe_kp_reg_uv1_reg, koe_kp_reg_uv2_reg,
                           KOplussmall_reg, KOminussmall_reg, POplussmall_reg, POminussmall_reg,
                           K1plussmall_reg, K1minussmall_reg, P1plussmall_reg, P1minussmall_reg,
                           K2plussmall_reg, K2minussmall_reg, P2plussmall_reg, P2minussmall_reg,
                           serial_reg, number_object_reg, pi_ini_reg, ksi_reg}}});
}

QWidget* Tab7::create_diameter() {
    auto* frame = make_frame(ui_text("Диаметр, мм"), this);
    diameter_choice = new RadioChoice(this);
    diameter_choice->setObjectName(QStringLiteral("diameter"));
    for (int p = 0; p < diameter.size(); ++p) {
        auto* button =
            diameter_choice->add(p, diameter[p], QStringLiteral("diameter_%1").arg(p), frame);
        grid(frame)->addWidget(button, p % rows_per_column, p / rows_per_column);
    }
    return frame;
}

void Tab7::show_initialized(const IntRead& status) {
    ini->setText((*status.value & initialized_bit) ? initialized() : not_initialized());
}

void Tab7::readcurrentvalues() {
    sequence_total(current_value_reads);
    read_current_values();
}

Tab7::CurrentValues Tab7::read_current_values() {
    CurrentValues read;
    // names of the reads from the first that ends the reading to the last
    auto from = [](int step) { return current_value_names().mid(step); };
    IntRead read_diameter = read_16(diameter_ini_reg);
    if (!read_diameter.ok()) {
        read.not_read = from(0);
        return read;
    }
    for (int p = 0; p < diameter.size(); ++p) {
        if (diameter[p].toLongLong() == *read_diameter.value) {
            diameter_choice->set(p);
            break;
        }
    }

    const IntRead read_serial = read_discrete32(serial_reg);
    show_read(serial, read_serial);
    if (!read_serial.ok()) read.not_read << current_value_names()[1];

    IntRead status = read_discrete32_input(ini_reg);
    if (!status.ok()) {
        read.not_read << from(2);
        return read;
    }
    show_initialized(status);
    read.initialized = (*status.value & initialized_bit) != 0;

    IntRead variant = read_discrete(ksi_reg);
    if (variant.ok() && *variant.value == ksi_ex) ksi->setChecked(true);
    if (variant.ok() && *variant.value == ksi_ordinary) ksi->setChecked(false);
    if (!variant.ok()) read.not_read << current_value_names()[3];

    auto reference = parse_number(read_entry(reference_stage_reg, format_float3));
    if (!reference) {
        read.not_read << from(4);
        return read;
    }
    indicators[0]->setColor(judged(*reference, 4000000, 6000000));
    // nearest whole number, a half to the even one; + 0.0 drops the sign of a negative zero
    reference_stage->setText(fixed_text(std::nearbyint(*reference) + 0.0, 0));

    auto resistance = parse_number(read_entry_input(current_r_reg, format_float3));
    if (!resistance) {
        read.not_read << from(5);
        return read;
    }
    indicators[1]->setColor(judged(*resistance, 1000000, 3000000));
    current_r->setText(fixed_text(*resistance / 1000, 1));
    return read;
}

void Tab7::entryinitialize() {
    // checked before anything is sent: a mistyped number cannot leave the meter half
    // re-initialized
    long long serial_value = 0;
    marking_refusal(serial, [&] { serial_value = signed_32_value(serial->text()); });
    const int p = diameter_choice->value();
    sequence_total(initialization_accesses);
    // what this run shows comes from this run's own answers only
    ini->setText(not_initialized());
    reference_stage->clear();
    current_r->clear();
    for (Lamp* lamp : indicators) lamp->setColor(LampColor::grey);
    show_result(QString(), false);

    InitializationRun run;
    auto finish = [&](const CurrentValues& read) {
        const bool done = run.done(read);
        if (!done) ini->setText(not_initialized());  // the meter's own bit may say otherwise
        show_result(run.text(read), done);
    };
    // per range: K of "+", K of "-", then P of "+", P of "-"
    const double k = k_list[p];
    auto entry = [](double value) {
        return [value](int reference) { write_entry(value, reference); };
    };
    const std::vector<Step> table_writes = {
        {"Диаметр", diameter_ini_reg,
         [&](int reference) { write_discrete_16(diameter[p].toLongLong(), reference); }},
        {"KP УВ1", koe_kp_reg_uv1_reg, entry(kp_uv1_list[p])},
        {"KP УВ2", koe_kp_reg_uv2_reg, entry(kp_uv2_list[p])},
        {"K0+", KOplussmall_reg, entry(k)},
        {"K0-", KOminussmall_reg, entry(k)},
        {"P0+", POplussmall_reg, entry(0.0)},
        {"P0-", POminussmall_reg, entry(0.0)},
        {"K1+", K1plussmall_reg, entry(k)},
        {"K1-", K1minussmall_reg, entry(k)},
        {"P1+", P1plussmall_reg, entry(0.0)},
        {"P1-", P1minussmall_reg, entry(0.0)},
        {"K2+", K2plussmall_reg, entry(k)},
        {"K2-", K2minussmall_reg, entry(k)},
        {"P2+", P2plussmall_reg, entry(0.0)},
        {"P2-", P2minussmall_reg, entry(0.0)},
        {"Серийный номер", serial_reg,
         [&](int reference) { write_signed_32(serial_value, reference); }},
        {"Номер объекта", number_object_reg,
         [](int reference) { write_discrete_32(0LL, reference); }},
    };
    try {
        for (const Step& step : table_writes) {
            if (!run.write(step)) {
                finish({});
                return;
            }
        }
    } catch (const SequenceCancelled&) {
        finish({});  // what went out before "Отмена" is said, then the handler ends
        throw;
    }

    IntRead status = read_discrete32_input(ini_reg);
    if (!status.ok()) {
        run.status_unread = true;
        run.after_failed_read();
        finish({});
        return;
    }
    if (run.failed.isEmpty()) show_initialized(status);

    const long long variant = ksi->isChecked() ? ksi_ex : ksi_ordinary;
    if (!run.write({"Команда инициализации", pi_ini_reg,
                    [](int reference) { write_discrete(1, reference); }}) ||
        !run.write({"КСИ Ех", ksi_reg,
                    [variant](int reference) { write_discrete(variant, reference); }})) {
        finish({});
        return;
    }
    const CurrentValues read = read_current_values();
    if (!read.not_read.isEmpty()) run.after_failed_read();
    finish(read);
}

void Tab7::show_result(const QString& text, bool done) {
    result->setText(text);
    result->setAccessibleDescription(QString(text).replace('\n', ' '));
    result->setStyleSheet(done || text.isEmpty() ? QString() : QStringLiteral("color: red"));
}
