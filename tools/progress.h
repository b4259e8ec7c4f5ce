// The progress window of a tool's long read.
#pragma once

#include <QCoreApplication>
#include <QProgressDialog>

// Makes `progress` block no window: Qt drops a window manager's close sent to a window
// that a modal one blocks, so the main window could not be closed during the read. Input
// to the busy tool window is held back by the busy panel while the reads wait instead.
// Shown without taking the focus, so the tool stays the window the busy panel marks.
inline void block_no_window(QProgressDialog& progress) {
    progress.setWindowModality(Qt::NonModal);
    progress.setAttribute(Qt::WA_ShowWithoutActivating);
}

// Moves `progress` on to `value` and lets the windows answer ("Отмена" among them), as a
// modal progress does by itself.
inline void step_progress(QProgressDialog& progress, int value) {
    progress.setValue(value);
    QCoreApplication::processEvents();
}
