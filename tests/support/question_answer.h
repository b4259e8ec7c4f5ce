// Answers the next modal question box by pressing the button with the visible text
// `answer` (an empty answer closes the box instead), and records what it asked.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class QuestionAnswer : public QObject {
public:
    explicit QuestionAnswer(const QString& answer) : answer_(answer) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &QuestionAnswer::look);
        timer->start(10);
    }
    QStringList asked;    // "title|text" of each box
    QStringList buttons;  // visible texts of the last box's buttons, mnemonics dropped

private:
    void look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        asked << box->windowTitle() + "|" + box->text();
        buttons.clear();
        QAbstractButton* chosen = nullptr;
        for (auto* button : box->buttons()) {
            const QString text = button->text().remove('&');
            buttons << text;
            if (text == answer_) chosen = button;
        }
        buttons.sort();
        if (chosen)
            chosen->click();
        else
            box->close();
    }
    QString answer_;
};
