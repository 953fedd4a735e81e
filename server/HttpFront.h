#pragma once

#include "BannerFiles.h"
#include "TrovameshService.h"

#include <QString>
#include <QThread>
#include <QThreadPool>
#include <memory>

class ServiceMetrics;

// The web side: POST /bintrova/<script>.php to the service, GET /trovamesh/dbanner.gif and durl.txt, and a
// home page; on a listener of its own, GET /metrics.
//
// One network thread accepts every connection and reads each request whole (a body's size is checked
// from its Content-Length before it is read) within the request timeout; only complete requests reach
// the request threads, so a slow client holds none of them, and one that has not sent its request in time
// is cut off. Password hashes run on a small pool of their own, so guessers and logins never hold up
// searches, and an answer that must wait (a guesser's) waits on a timer, holding no thread. Every request
// leaves one log line on stderr; HTTP/1.0 and 1.1 are served, one request per connection.
class HttpFront {
public:
    struct Limits {
        qint64 maxUpload = 8 * 1024 * 1024; // recibedb.php
        qint64 maxForm = 16 * 1024;         // the other scripts
        int threads = 4;                    // request threads
        int checkThreads = 2;               // password hashes at once
        int timeoutMs = 10000;              // to receive a request, and again to send its answer
        int maxConnections = 20000;         // open at once; more are closed at once
    };

    HttpFront(TrovameshService& service, const BannerFiles& banner, Limits limits, ServiceMetrics* metrics = nullptr);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds (port 0: the system picks) with the system's largest listen backlog; false when the bind failed.
    bool start(const QString& host, int port);
    // The metrics page (needs the metrics given to the constructor).
    bool startMetrics(const QString& host, int port);
    int port() const { return port_; }
    int metricsPort() const { return metricsPort_; }
    void stop();

    // The system's largest listen backlog (net.core.somaxconn).
    static int listenBacklog();

private:
    class Network;

    QThread thread_;
    QThreadPool requests_, checks_;
    std::unique_ptr<Network> network_;
    int port_ = 0, metricsPort_ = 0;
    bool stopped_ = false;
};
