// The search window's list of found meters, a line a row: "address rate identification".
#pragma once

#include <QStringList>
#include <QTableWidget>

#include "tools/scan/scan_window.h"

inline QStringList found_rows(const ScanWindow& window) {
    QStringList rows;
    for (int r = 0; r < window.found->rowCount(); ++r)
        rows << QStringLiteral("%1 %2 %3")
                    .arg(window.found->item(r, 0)->text(), window.found->item(r, 1)->text(),
                         window.found->item(r, 2)->text());
    return rows;
}
