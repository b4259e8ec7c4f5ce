/*
 * Implements the busy view that the waits of link/sequence.h drive. On show, a BusyPanel with the
 * progress text and an optional "Отмена" appears at the bottom-left of one window, and that window
 * gets a wait cursor; on hide, both are removed. begin_wait and end_wait count nested waits and
 * keep an application-wide event filter installed while the count is above zero. That filter drops
 * input to the busy window but lets the panel's own button work. install_busy_panel makes one
 * PanelView and registers it.
 */
#include "busy_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "link/sequence.h"
#include "link/ui_text.h"

namespace {

class BusyPanel : public QFrame {
public:
    explicit BusyPanel(QWidget* window) : QFrame(window) {
        setObjectName(QStringLiteral("sequence_busy"));
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        setCursor(Qt::ArrowCursor);
        auto* row = new QHBoxLayout(this);
        progress = new QLabel(this);
        progress->setObjectName(QStringLiteral("sequence_progress"));
        cancel = new QPushButton(ui_text("Отмена"), this);
        cancel->setObjectName(QStringLiteral("cancel_sequence"));
        row->addWidget(progress);
        row->addWidget(cancel);
        // only sets a flag: the panel is never deleted while its own press is delivered
        QObject::connect(cancel, &QPushButton::clicked, [] { cancel_sequence(); });
    }

    void show_text(const QString& text) {
        progress->setText(text);
        progress->setAccessibleName(text);
        adjustSize();
        QWidget* window = parentWidget();
        // The panel is placed again on every text change because adjustSize can change its height.
        // It sits 8 pixels from the window's left and bottom edges.
        move(8, window->height() - height() - 8);
    }

    QLabel* progress;
    QPushButton* cancel;
};

class PanelView : public QObject, public BusyView {
public:
    void show(const QString& progress, bool cancellable) override {
        // The panel is made once per busy period. Later calls only change the text and the button,
        // and they stay on the first window even if another one becomes active.
        if (!panel_) {
            QWidget* window = window_to_mark();
            if (!window) return;
            busy_window_ = window;
            panel_ = new BusyPanel(window);
            window->setCursor(Qt::WaitCursor);
        }
        panel_->cancel->setVisible(cancellable);
        panel_->show_text(progress);
        panel_->show();
        panel_->raise();
    }

    void hide() override {
        if (busy_window_) busy_window_->unsetCursor();
        // The QPointer is null if the window already destroyed the panel along with itself, so
        // this delete then does nothing.
        delete panel_.data();
        panel_ = nullptr;
        busy_window_ = nullptr;
    }

    void begin_wait() override {
        // Only the first of several nested waits installs the filter, and only the matching last
        // end_wait removes it, so the calls must come in pairs.
        if (waits_++ == 0) QCoreApplication::instance()->installEventFilter(this);
    }

    void end_wait() override {
        if (--waits_ == 0) QCoreApplication::instance()->removeEventFilter(this);
    }

protected:
    // Input to the busy window is dropped, as a modal dialog drops it; the panel (and
    // any other window, such as a message box) still takes it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Wheel:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
                break;
            default:
                return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        // Input to the panel or its cancel button always passes, so "Отмена" stays clickable.
        if (panel_ && (widget == panel_ || panel_->isAncestorOf(widget))) return false;
        // Escape in any window cancels a running sequence and is consumed. This check comes before
        // the window test, so it works outside the busy window too.
        if (event->type() == QEvent::KeyPress && sequence_running() &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancel_sequence();
            return true;
        }
        // Before any panel is shown, the window that would get one is used, so input is held back
        // from the first begin_wait on.
        QWidget* marked = busy_window_ ? busy_window_.data() : window_to_mark();
        return marked && widget->window() == marked;
    }

private:
    static QWidget* window_to_mark() {
        if (QWidget* active = QApplication::activeWindow()) return active;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && !top->isModal()) return top;
        return nullptr;
    }

    QPointer<BusyPanel> panel_;
    QPointer<QWidget> busy_window_;
    int waits_ = 0;
};

}  // namespace

void install_busy_panel() {
    // widgets exist only under a QApplication; a plain QCoreApplication just waits
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // made once and kept here, so it stays reachable even while another view is in use
    static PanelView* const view = new PanelView;
    set_busy_view(view);
}
