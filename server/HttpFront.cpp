#include "HttpFront.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <cstdio>
#include <httplib.h>
#include <mutex>

namespace {
const char* kText = "text/plain; charset=windows-1252";

// What the request handler learnt, for the log line written after it on the same thread.
thread_local QElapsedTimer requestClock;
thread_local QByteArray requestNote;

std::mutex logLock;

void logLine(const httplib::Request& request, const httplib::Response& response) {
    const QByteArray when = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    const qint64 ms = requestClock.isValid() ? requestClock.elapsed() : 0;
    const std::lock_guard lock(logLock);
    std::fprintf(stderr, "%s %s %s %s %d in=%s out=%zu %lldms %s\n", when.constData(), request.remote_addr.c_str(),
                 request.method.c_str(), request.path.c_str(), response.status,
                 request.get_header_value("Content-Length").empty() ? "0" : request.get_header_value("Content-Length").c_str(),
                 response.body.size(), static_cast<long long>(ms), requestNote.constData());
    std::fflush(stderr);
    requestNote.clear();
    requestClock.invalidate();
}

QByteArray scriptOf(const std::string& path) {
    static const std::string prefix = "/bintrova/";
    if (path.rfind(prefix, 0) != 0)
        return {};
    return QByteArray::fromStdString(path.substr(prefix.size()));
}
} // namespace

HttpFront::HttpFront(TrovameshService& service, const BannerFiles& banner, Limits limits)
    : service_(service), banner_(banner), limits_(limits), server_(std::make_unique<httplib::Server>()) {
    routes();
}

HttpFront::~HttpFront() { stop(); }

void HttpFront::routes() {
    httplib::Server& server = *server_;
    const int threads = limits_.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    server.set_payload_max_length(size_t(limits_.maxUpload));
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_keep_alive_max_count(100);
    server.set_keep_alive_timeout(5);
    server.set_logger(logLine);

    // Before any body is read: refuse one longer than its script allows.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        requestClock.start();
        requestNote.clear();
        const qint64 limit = scriptOf(request.path) == "recibedb.php" ? limits_.maxUpload : limits_.maxForm;
        const std::string length = request.get_header_value("Content-Length");
        if (!length.empty()) {
            bool ok = false;
            const qint64 size = QByteArray::fromStdString(length).toLongLong(&ok);
            if (!ok || size < 0 || size > limit) {
                response.status = 413;
                response.set_content("Demasiado grande", kText);
                requestNote = "body over the limit";
                return httplib::Server::HandlerResponse::Handled;
            }
        } else if (request.method == "POST" && request.get_header_value("Transfer-Encoding").empty()) {
            response.status = 411;
            requestNote = "no length";
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // The body is read here rather than by the library, whose own reading caps form bodies at 8 KiB.
    server.Post(R"(/bintrova/([a-z]+\.php))", [this](const httplib::Request& request, httplib::Response& response,
                                                     const httplib::ContentReader& reader) {
        const QByteArray script = scriptOf(request.path);
        if (!TrovameshService::knownScript(script)) {
            response.status = 404;
            return;
        }
        const qint64 limit = script == "recibedb.php" ? limits_.maxUpload : limits_.maxForm;
        QByteArray body;
        bool tooLong = false;
        reader([&](const char* data, size_t length) {
            tooLong = tooLong || qint64(body.size() + qsizetype(length)) > limit; // a chunked body has no length
            if (!tooLong)
                body.append(data, qsizetype(length));
            return !tooLong;
        });
        if (tooLong) {
            response.status = 413;
            response.set_content("Demasiado grande", kText);
            requestNote = "body over the limit";
            return;
        }
        try {
            const auto outcome = service_.handle(script, body, QString::fromStdString(request.remote_addr));
            requestNote = outcome.note;
            response.set_content(outcome.reply.toStdString(), kText);
        } catch (const std::exception& error) {
            requestNote = QByteArray("failed: ") + error.what();
            response.status = 500;
            response.set_content("Error del servidor", kText);
        }
    });
    server.Get("/trovamesh/dbanner.gif", [this](const httplib::Request&, httplib::Response& response) {
        if (!banner_.hasBanner()) {
            response.status = 404;
            return;
        }
        response.set_content(banner_.banner().toStdString(), "image/gif");
    });
    server.Get("/trovamesh/durl.txt", [this](const httplib::Request& request, httplib::Response& response) {
        if (!banner_.hasLink()) {
            response.status = 404;
            return;
        }
        const QByteArray host = QByteArray::fromStdString(request.get_header_value("Host"));
        response.set_content(banner_.link(host).toStdString(), "text/plain");
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(BannerFiles::homePage().toStdString(), "text/html; charset=utf-8");
    });
}

bool HttpFront::start(const QString& host, int port) {
    const std::string address = host.toStdString();
    if (port == 0)
        port_ = server_->bind_to_any_port(address);
    else
        port_ = server_->bind_to_port(address, port) ? port : -1;
    if (port_ <= 0)
        return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
}

void HttpFront::stop() {
    if (!thread_.joinable())
        return;
    server_->stop();
    thread_.join();
}
