#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT become the stopRequested() signal on the Qt thread (through a pipe, the only thing a
// signal handler may safely touch).
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

Q_SIGNALS:
    void stopRequested(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};
