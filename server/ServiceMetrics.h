#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <array>

// The counters behind --metrics, written out in the Prometheus text format: requests and failed requests
// (an HTTP status of 400 or more) by kind, a latency histogram by kind, and the password waits applied.
class ServiceMetrics {
public:
    // Upper bounds of the latency buckets, in seconds; the last bucket is +Inf.
    static constexpr std::array<double, 14> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                        0.25,  0.5,    1,     2.5,  5,     10,   60};

    // kind: the script without ".php", "files" for the banner and home page, "other" for the rest.
    void countRequest(const QByteArray& kind, int status, double seconds);
    void countLoginWait(int ms);
    // membersOnline and files come from the store at the time of the scrape.
    QByteArray text(qint64 membersOnline, qint64 files) const;

private:
    struct Kind {
        quint64 requests = 0, failures = 0;
        double seconds = 0;
        std::array<quint64, kBuckets.size() + 1> buckets{}; // not cumulative; the last one is over the top
    };
    mutable QMutex lock_;
    QMap<QByteArray, Kind> kinds_; // guarded by lock_
    quint64 loginWaits_ = 0;       // guarded by lock_
    double loginWaitSeconds_ = 0;  // guarded by lock_
};
