#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>

// Counts the Enter presses that reach a widget: installed on a window, it shows whether a key a child should
// have kept went further.
class EnterCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};
