#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (a desktop logout, Ctrl+C in a terminal) into a signal on the thread that made this
// object, through a socket pair, the only thing a signal handler may safely touch. The program, the tools and
// the service all stop the same orderly way.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on, before any Qt object exists: one that comes early waits for the object
    // instead of ending the process. The object's constructor does it too.
    static void catchNow();

    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};
