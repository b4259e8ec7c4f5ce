// What the monitor remembers between runs (the engineer's name, the log folder): one
// QSettings store. Tests switch QStandardPaths to test mode before the first use.
#pragma once

#include <QSettings>
#include <memory>

inline std::unique_ptr<QSettings> monitor_settings() {
    return std::make_unique<QSettings>(QStringLiteral("kalmir"), QStringLiteral("kalmir-monitor"));
}
