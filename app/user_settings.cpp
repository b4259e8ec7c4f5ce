#include "user_settings.h"

#include <QSettings>

#include "state/config.h"

namespace {

const QString block_reads_key = QStringLiteral("link/block_reads");

QSettings user_settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, settings_organisation,
                     settings_application);
}

}  // namespace

void load_user_settings() {
    config::block_reads = user_settings().value(block_reads_key, false).toBool();
}

void save_block_reads(bool on) {
    QSettings settings = user_settings();
    settings.setValue(block_reads_key, on);
    settings.sync();
}
