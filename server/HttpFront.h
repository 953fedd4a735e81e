#pragma once

#include "BannerFiles.h"
#include "TrovameshService.h"

#include <QString>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

// The web side: POST /bintrova/<script>.php to the service, GET /trovamesh/dbanner.gif and durl.txt, and a
// home page. Requests run on a pool of worker threads; every body has a size limit checked from its
// Content-Length before it is read, and every request leaves one log line on stderr.
class HttpFront {
public:
    struct Limits {
        qint64 maxUpload = 8 * 1024 * 1024; // recibedb.php
        qint64 maxForm = 16 * 1024;         // the other scripts
        int threads = 16;
    };

    HttpFront(TrovameshService& service, const BannerFiles& banner, Limits limits);
    ~HttpFront();

    // Binds (port 0: the system picks) and serves on a thread of its own; false when the bind failed.
    bool start(const QString& host, int port);
    int port() const { return port_; }
    void stop();

private:
    void routes();

    TrovameshService& service_;
    const BannerFiles& banner_;
    Limits limits_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};
