/*
 * Builds the search window, turns its fields into a ScanPlan and drives a Scanner with it, then
 * hands one chosen meter or every found meter to the main window through ScanHooks. start_scan
 * validates the fields with plan, keeps the result as scanned_ and starts the worker. The probing,
 * found and finished signals then move the progress bar, append rows and restore the buttons.
 * found_meters_ and the table rows grow together, so a row number indexes its meter. Connecting
 * and adding read scanned_, not the fields, so edits made after a search do not change the line
 * the meters are looked for on.
 */
#include "scan_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "link/frames.h"
#include "link/ui_text.h"
#include "link/values.h"
#include "state/config.h"
#include "tabs/widgets.h"

ScanWindow::ScanWindow(ScanHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), hooks_(std::move(hooks)) {
    setWindowTitle(ui_text("Поиск прибора"));
    close_on_escape(this);
    resize(640, 560);
    // The Scanner is a child of the window, so its destructor, which stops and joins the worker,
    // runs when the window is destroyed.
    scanner = new Scanner(this);

    auto* params = make_frame(ui_text("Параметры поиска"), this);
    port = new QComboBox(params);
    port->setObjectName(QStringLiteral("com_port"));
    port->setEditable(true);
    port->setMinimumWidth(220);
    // The port list is editable, so a port that serial_ports does not list can still be typed in.
    port->addItems(serial_ports());
    auto* rates = new QWidget(params);
    rates->setObjectName(QStringLiteral("rates"));
    rates->setAccessibleName(ui_text("Скорости обмена, бит/с"));
    auto* rate_row = new QHBoxLayout(rates);
    rate_row->setContentsMargins(0, 0, 0, 0);
    for (const QString& rate : bit_rates()) {
        auto* box = new QCheckBox(rate, rates);
        box->setObjectName(QStringLiteral("rate_") + rate);
        // Every rate starts checked, so a first search tries them all.
        box->setChecked(true);
        rate_row->addWidget(box);
        rate_boxes << box;
    }
    // The index of this list picks the line: 0 a COM port, 1 a Modbus TCP gateway, 2 a serial
    // server carrying RTU frames; show_line_fields and plan both read it that way.
    link_line = make_list(QStringLiteral("link_line"),
                          {ui_text("COM-порт"), ui_text("Сетевой шлюз (Modbus TCP)"),
                           ui_text("Преобразователь RS-485/Ethernet (RTU поверх TCP)")},
                          0, params);
    gateway_host = make_entry(QStringLiteral("gateway_host"), QString(), params);
    gateway_host->setMinimumWidth(220);
    gateway_port = make_entry(QStringLiteral("gateway_port"), QStringLiteral("502"), params);
    first_address = make_entry(QStringLiteral("first_address"), QStringLiteral("1"), params);
    last_address = make_entry(QStringLiteral("last_address"), QStringLiteral("247"), params);
    wait = make_entry(QStringLiteral("probe_wait"), QStringLiteral("0.1"), params);
    const std::pair<QWidget*, QString> rows[] = {
        {link_line, ui_text("Линия связи")},
        {port, ui_text("COM-порт")},
        {rates, ui_text("Скорости обмена, бит/с")},
        {gateway_host, ui_text("Адрес шлюза (имя или IP)")},
        {gateway_port, ui_text("TCP-порт шлюза")},
        {first_address, ui_text("Адрес от")},
        {last_address, ui_text("Адрес до")},
        {wait, ui_text("Ожидание ответа, с")},
    };
    int row = 0;
    for (const auto& [field, text] : rows) {
        grid(params)->addWidget(label_for(field, text, params), row, 0);
        grid(params)->addWidget(field, row++, 1, Qt::AlignLeft);
    }

    start_button_ = make_button(ui_text("Начать поиск"), QStringLiteral("start_scan"), this,
                                [this] { start_scan(); });
    stop_button_ =
        make_button(ui_text("Стоп"), QStringLiteral("stop_scan"), this, [this] { stop_scan(); });
    // Stop is enabled only while a search runs; start_scan and show_end swap the two buttons.
    stop_button_->setEnabled(false);
    auto* connect_button = make_button(ui_text("Подключиться"), QStringLiteral("connect_found"),
                                       this, [this] { connect_found(); });
    auto* add_button = make_button(ui_text("Добавить найденные"), QStringLiteral("add_found"), this,
                                   [this] { add_found(); });

    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setAccessibleName(ui_text("Ход поиска"));
    progress->setValue(0);
    current = new QLabel(this);
    current->setObjectName(QStringLiteral("current"));
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));

    found = new QTableWidget(0, 3, this);
    found->setObjectName(QStringLiteral("found"));
    found->setAccessibleName(ui_text("Найденные приборы"));
    found->setHorizontalHeaderLabels(
        {ui_text("Адрес"), ui_text("Скорость, бит/с"), ui_text("Прибор")});
    found->horizontalHeader()->setStretchLastSection(true);
    found->setColumnWidth(0, 70);
    found->setColumnWidth(1, 130);
    found->verticalHeader()->hide();
    found->setSelectionBehavior(QAbstractItemView::SelectRows);
    found->setSelectionMode(QAbstractItemView::SingleSelection);
    found->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_button_);
    buttons->addWidget(stop_button_);
    buttons->addStretch(1);
    buttons->addWidget(add_button);
    buttons->addWidget(connect_button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(params);
    layout->addLayout(buttons);
    layout->addWidget(progress);
    layout->addWidget(current);
    layout->addWidget(found, 1);
    layout->addWidget(status);

    connect(link_line, &QComboBox::currentIndexChanged, this, [this] { show_line_fields(); });
    // Called once directly, because the signal fires only on a change and the fields must already
    // match the initial COM-port line.
    show_line_fields();
    // Scanner emits these on the user-interface thread, so the slots can touch widgets directly.
    connect(scanner, &Scanner::probing, this, &ScanWindow::show_probe);
    connect(scanner, &Scanner::found, this, &ScanWindow::list_found);
    connect(scanner, &Scanner::finished, this, &ScanWindow::show_end);
}

void ScanWindow::show_line_fields() {
    const bool gateway = link_line->currentIndex() >= 1;
    // the usual first port of the kind chosen, unless one was typed
    const bool converter = link_line->currentIndex() == 2;
    // Only an untouched default is swapped: switching to the serial server turns 502 into 4001,
    // and switching away turns 4001 back into 502, while a typed port such as 503 stays.
    if (gateway_port->text() == QStringLiteral("502") && converter)
        gateway_port->setText(QStringLiteral("4001"));
    else if (gateway_port->text() == QStringLiteral("4001") && !converter)
        gateway_port->setText(QStringLiteral("502"));
    port->setEnabled(!gateway);
    for (QCheckBox* box : rate_boxes) box->setEnabled(!gateway);
    gateway_host->setEnabled(gateway);
    gateway_port->setEnabled(gateway);
}

std::optional<ScanPlan> ScanWindow::plan() {
    ScanPlan p;
    const bool gateway = link_line->currentIndex() >= 1;
    p.rtu_over_tcp = link_line->currentIndex() == 2;
    p.port = port->currentText();
    // The TCP port is parsed whatever the line, but only a gateway plan stores it, as 0 when it
    // cannot be read.
    const auto tcp_port = parse_whole(gateway_port->text());
    if (gateway) {
        p.host = gateway_host->text().trimmed();
        p.tcp_port = tcp_port ? int(*tcp_port) : 0;
    }
    // 19200, the meter's default, first; then the rest in the list's order
    for (QCheckBox* box : rate_boxes)
        if (box->isChecked() && box->text() == QStringLiteral("19200")) p.rates << 19200;
    // With 9600, 19200 and 38400 checked, the rates become 19200, 9600, 38400.
    for (QCheckBox* box : rate_boxes)
        if (box->isChecked() && box->text() != QStringLiteral("19200"))
            p.rates << box->text().toInt();
    auto first = parse_whole(first_address->text());
    auto last = parse_whole(last_address->text());
    auto seconds = parse_number(wait->text());
    // The checks run in this order and only the first failure's message is shown. The listened
    // line is compared as the port, or as host:port for a gateway, the same form add_found uses.
    // Addresses may reach 255, above the plan's default end of 247, and the wait must lie strictly
    // between 0 and 10 seconds.
    if (gateway && p.host.isEmpty())
        status->setText(ui_text("Шлюз не задан"));
    else if (gateway && (!tcp_port || *tcp_port < 1 || *tcp_port > 65535))
        status->setText(ui_text("Неверно введен TCP-порт шлюза"));
    else if (!gateway && p.port.isEmpty())
        status->setText(ui_text("Порт не выбран"));
    else if (!config::listened_line.isEmpty() &&
             config::listened_line ==
                 (gateway ? QStringLiteral("%1:%2").arg(p.host).arg(p.tcp_port) : p.port))
        status->setText(ui_text("Линия прослушивается: поиск не начат"));
    else if (!gateway && p.rates.isEmpty())
        status->setText(ui_text("Не выбрана ни одна скорость"));
    else if (!first || !last || *first < 1 || *last > 255 || *first > *last)
        status->setText(ui_text("Неверно введен диапазон адресов (1–255)"));
    else if (!seconds || *seconds <= 0 || *seconds >= 10)
        status->setText(ui_text("Неверно введено время ожидания ответа"));
    else {
        p.first_address = int(*first);
        p.last_address = int(*last);
        p.wait_s = *seconds;
        return p;
    }
    return std::nullopt;
}

void ScanWindow::start_scan() {
    if (scanner->running()) return;
    // The open link is dealt with first: declining leaves it open and starts nothing.
    if (hooks_.link_open && hooks_.link_open()) {
        // the search opens links of its own on the port: the user's link goes first
        auto answer = QMessageBox::question(
            this, ui_text("Поиск прибора"),
            ui_text("Канал открыт. Поиск возможен только при закрытом канале.\n"
                    "Закрыть канал?"));
        if (answer != QMessageBox::Yes) {
            status->setText(ui_text("Поиск не начат: канал открыт"));
            return;
        }
        hooks_.close_link();
    }
    // plan shows its own message when a field is wrong, so returning here needs nothing more.
    auto p = plan();
    if (!p) return;
    scanned_port_ = p->port;
    // The plan is kept so that connecting and adding later use the line that was searched, even if
    // the fields change meanwhile.
    scanned_ = *p;
    found->setRowCount(0);
    found_meters_.clear();
    // The bar counts probes: two rates over addresses 1 to 247 give 494, and a gateway over the
    // same range gives 247.
    progress->setRange(0, p->probes());
    progress->setValue(0);
    status->setText(ui_text("Идёт поиск…"));
    start_button_->setEnabled(false);
    stop_button_->setEnabled(true);
    // The main window is told before the worker starts; show_end tells it that the search ended.
    if (hooks_.searching) hooks_.searching(true);
    scanner->start(*p);
}

void ScanWindow::stop_scan() { scanner->stop(); }

void ScanWindow::shutdown() { scanner->shutdown(); }

void ScanWindow::show_probe(int rate, int address, int done) {
    // done counts the probes finished before this one.
    progress->setValue(done);
    current->setText(rate == 0 ? ui_text("Шлюз, адрес %1").arg(address)
                               : ui_text("Скорость %1 бит/с, адрес %2").arg(rate).arg(address));
}

void ScanWindow::list_found(const FoundMeter& meter) {
    found_meters_ << meter;
    // found_meters_ and the table grow together, so a row number is the index of its meter.
    int row = found->rowCount();
    found->insertRow(row);
    found->setItem(row, 0, new QTableWidgetItem(QString::number(meter.address)));
    found->setItem(
        row, 1,
        new QTableWidgetItem(meter.rate == 0 ? ui_text("шлюз") : QString::number(meter.rate)));
    // an empty cell would pass for a meter without a name
    auto* name = new QTableWidgetItem(meter.identification.isEmpty() ? ui_text("имя не прочитано")
                                                                     : meter.identification);
    if (meter.identification.isEmpty()) {
        QFont italic = name->font();
        italic.setItalic(true);
        name->setFont(italic);
    }
    found->setItem(row, 2, name);
    // The first meter found is selected, so Подключиться works without a click when that is the
    // one wanted.
    if (row == 0) found->selectRow(0);
}

void ScanWindow::show_end(bool stopped, const QString& message) {
    if (hooks_.searching) hooks_.searching(false);
    start_button_->setEnabled(true);
    stop_button_->setEnabled(false);
    // Only a whole search fills the bar; a stopped one keeps the count it reached.
    if (!stopped) progress->setValue(progress->maximum());
    // A port or gateway message takes precedence over the stopped or ended text; two meters found
    // give, for example, «Поиск закончен: найдено приборов 2».
    QString text = !message.isEmpty() ? message
                   : stopped          ? ui_text("Поиск остановлен")
                                      : ui_text("Поиск закончен");
    status->setText(text + ui_text(": найдено приборов %1").arg(found->rowCount()));
}

void ScanWindow::connect_found() {
    if (scanner->running()) return;
    int row = found->currentRow();
    // With nothing selected, a single found meter is taken; with several, the user must pick one.
    if (row < 0) row = found->rowCount() == 1 ? 0 : -1;
    if (row < 0) {
        status->setText(ui_text("Выберите прибор в списке"));
        return;
    }
    const FoundMeter& meter = found_meters_.at(row);
    // The kind of line comes from the plan that was searched; the gateway and converter hooks may
    // be left null, and then nothing is done.
    if (scanned_.gateway() && scanned_.rtu_over_tcp) {
        if (hooks_.connect_converter)
            hooks_.connect_converter(meter.address, scanned_.host, scanned_.tcp_port);
    } else if (scanned_.gateway()) {
        if (hooks_.connect_gateway)
            hooks_.connect_gateway(meter.address, scanned_.host, scanned_.tcp_port);
    } else if (hooks_.connect_to) {
        // A serial meter is connected on the port searched and at the rate it answered at.
        hooks_.connect_to(meter.address, scanned_port_, meter.rate);
    }
}

void ScanWindow::add_found() {
    if (scanner->running()) return;
    if (found_meters_.isEmpty()) {
        status->setText(ui_text("Нет найденных приборов"));
        return;
    }
    if (!hooks_.add_found) return;
    // The line is named as in the listened-line check: the port, or host:port for either network
    // line.
    const QString line = scanned_.gateway()
                             ? QStringLiteral("%1:%2").arg(scanned_.host).arg(scanned_.tcp_port)
                             : scanned_port_;
    const FoundAdded result = hooks_.add_found(found_meters_, line);
    QString text = ui_text("В список «Прибор» добавлено приборов: %1").arg(result.added);
    // Meters that the hook left out are counted separately, so the user sees why fewer were added.
    if (result.elsewhere > 0)
        text += ui_text(
                    "; не добавлено %1: найдены не на той линии или скорости, "
                    "что открытая связь")
                    .arg(result.elsewhere);
    status->setText(text);
}

void ScanWindow::closeEvent(QCloseEvent* event) {
    // The worker is only asked to stop, without waiting for it; its finished signal still restores
    // the buttons and status, ready for the window to be shown again.
    scanner->stop();  // the window may be shown again; its worker ends on its own
    event->accept();
}
