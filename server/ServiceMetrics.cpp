/*
 * Adds up request counts, failures, total time and a latency histogram per request kind, plus
 * password waits, under one mutex. text writes them out in the Prometheus format, under the same
 * lock, so one scrape sees a single moment. Buckets are counted one by one and made cumulative
 * only when written.
 */
#include "ServiceMetrics.h"

#include <QMutexLocker>

namespace {
// Twelve significant digits, so bounds such as 0.0025 print as written.
QByteArray number(double value) { return QByteArray::number(value, 'g', 12); }
} // namespace

void ServiceMetrics::countRequest(const QByteArray& kind, int status, double seconds) {
    const QMutexLocker lock(&lock_);
    // A kind seen for the first time gets a zeroed entry here; no kind is ever removed.
    Kind& k = kinds_[kind];
    ++k.requests;
    if (status >= 400)
        ++k.failures;
    k.seconds += seconds;
    size_t bucket = 0;
    // Stops at the first bound not below seconds, so a value equal to a bound counts in it: 0.005
    // lands in the 0.005 bucket, 0.006 in 0.01. Over 60 it lands in the extra last slot.
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket])
        ++bucket;
    ++k.buckets[bucket];
}

void ServiceMetrics::countLoginWait(int ms) {
    const QMutexLocker lock(&lock_);
    ++loginWaits_;
    // Milliseconds become fractional seconds: 1500 adds 1.5.
    loginWaitSeconds_ += ms / 1000.0;
}

QByteArray ServiceMetrics::text(qint64 membersOnline, qint64 files) const {
    const QMutexLocker lock(&lock_);
    QByteArray out;
    out += "# HELP trovamesh_requests_total Requests answered, by kind.\n# TYPE trovamesh_requests_total counter\n";
    // QMap iterates in key order, so every family lists the kinds sorted and alike.
    for (auto k = kinds_.cbegin(); k != kinds_.cend(); ++k)
        out += "trovamesh_requests_total{kind=\"" + k.key() + "\"} " + QByteArray::number(k->requests) + '\n';
    out += "# HELP trovamesh_request_failures_total Requests answered with an HTTP status of 400 or more, by kind.\n"
           "# TYPE trovamesh_request_failures_total counter\n";
    for (auto k = kinds_.cbegin(); k != kinds_.cend(); ++k)
        out += "trovamesh_request_failures_total{kind=\"" + k.key() + "\"} " + QByteArray::number(k->failures) + '\n';
    out += "# HELP trovamesh_request_seconds Time from a request's arrival to its answer, by kind.\n"
           "# TYPE trovamesh_request_seconds histogram\n";
    for (auto k = kinds_.cbegin(); k != kinds_.cend(); ++k) {
        const QByteArray label = "{kind=\"" + k.key() + "\",le=\"";
        // running sums the buckets up to each bound: per-bucket counts of 3, 2, 0 print as 3, 5,
        // 5.
        quint64 running = 0;
        for (size_t i = 0; i < kBuckets.size(); ++i) {
            running += k->buckets[i];
            out += "trovamesh_request_seconds_bucket" + label + number(kBuckets[i]) + "\"} " +
                   QByteArray::number(running) + '\n';
        }
        // Each request adds to exactly one bucket, so +Inf, the request count, equals every bucket
        // together, including the ones over 60 seconds.
        out += "trovamesh_request_seconds_bucket" + label + "+Inf\"} " + QByteArray::number(k->requests) + '\n';
        out += "trovamesh_request_seconds_sum{kind=\"" + k.key() + "\"} " + number(k->seconds) + '\n';
        out += "trovamesh_request_seconds_count{kind=\"" + k.key() + "\"} " + QByteArray::number(k->requests) + '\n';
    }
    out += "# HELP trovamesh_members_online Members online now.\n# TYPE trovamesh_members_online gauge\n"
           "trovamesh_members_online " + QByteArray::number(membersOnline) + '\n';
    out += "# HELP trovamesh_files Shared files in the store.\n# TYPE trovamesh_files gauge\n"
           "trovamesh_files " + QByteArray::number(files) + '\n';
    out += "# HELP trovamesh_login_waits_total Password attempts made to wait after earlier wrong ones.\n"
           "# TYPE trovamesh_login_waits_total counter\n"
           "trovamesh_login_waits_total " + QByteArray::number(loginWaits_) + '\n';
    out += "# HELP trovamesh_login_wait_seconds_total Seconds those attempts waited.\n"
           "# TYPE trovamesh_login_wait_seconds_total counter\n"
           "trovamesh_login_wait_seconds_total " + number(loginWaitSeconds_) + '\n';
    return out;
}
