/*
 * Keeps the user's choices between runs in QSettings: loading copies the read-in setting, the
 * converter host and the port into config, and each save writes its part back and syncs at once.
 */
#include "user_settings.h"

#include <QSettings>

#include "state/config.h"

namespace {

const QString block_reads_key = QStringLiteral("link/block_reads");
const QString converter_host_key = QStringLiteral("link/converter_host");
const QString converter_port_key = QStringLiteral("link/converter_port");

QSettings user_settings() {
    // Every call opens the same per-user store by organisation and application name.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, settings_organisation,
                     settings_application);
}

}  // namespace

void load_user_settings() {
    const QSettings settings = user_settings();
    config::block_reads = settings.value(block_reads_key, false).toBool();
    config::converter_host = settings.value(converter_host_key).toString();
    const int port = settings.value(converter_port_key, 4001).toInt();
    // A kept port outside 1..65535, such as 0 from an unreadable value or 70000, falls back to
    // 4001.
    config::converter_port = port >= 1 && port <= 65535 ? port : 4001;
}

void save_converter() {
    QSettings settings = user_settings();
    settings.setValue(converter_host_key, config::converter_host);
    settings.setValue(converter_port_key, config::converter_port);
    settings.sync();
}

void save_block_reads(bool on) {
    QSettings settings = user_settings();
    settings.setValue(block_reads_key, on);
    settings.sync();
}
