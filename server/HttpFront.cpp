/*
 * Serves HTTP from one network thread that owns every listener and connection. accept gives each
 * socket an id and a deadline, read gathers the head and body, and route answers what it can at
 * once. dispatch hands whole POST bodies to the request pool. Results return to the network thread
 * through later, where afterBegin, runCheck and deliver add the hash pool and any timed waits
 * before answer writes the one reply and closes. stop closes listeners, drains both pools, then
 * tears the network side down on its own thread.
 */
#include "HttpFront.h"

#include "ServiceMetrics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

namespace {
// Content type of every text answer except the metrics page, the link file and the home page.
const char* kText = "text/plain; charset=windows-1252";
// Largest head accepted, in bytes, up to its blank line; a longer one is answered 431.
constexpr qsizetype kMaxHead = 16 * 1024;

// Reason phrase for the status line; any status not listed, 500 included, reads Internal Server
// Error.
const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Internal Server Error";
    }
}

// Argon2 runs below the requests' priority: on a busy machine the searches go first.
void lowerThisThread() {
    // Runs once per pool thread: gettid names the calling thread, so only that thread gets the
    // nice value of 10, and the flag keeps later hashes on it from repeating the call.
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        (void)::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
    }
}

// A literal address is used as it is; otherwise the name is looked up, blocking, and its first
// address taken. A null result makes listen fail.
QHostAddress resolve(const QString& host) {
    QHostAddress address;
    if (address.setAddress(host))
        return address;
    const QHostInfo info = QHostInfo::fromName(host);
    return info.addresses().isEmpty() ? QHostAddress() : info.addresses().constFirst();
}
} // namespace

// Reads the kernel's somaxconn; when the file cannot be read, holds no integer, or holds zero or
// less, the library's SOMAXCONN is used instead.
int HttpFront::listenBacklog() {
    QFile file(QStringLiteral("/proc/sys/net/core/somaxconn"));
    bool ok = false;
    const int value = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt(&ok) : 0;
    return ok && value > 0 ? value : SOMAXCONN;
}

// Lives on the network thread: the listeners, the connections and everything said on them.
class HttpFront::Network : public QObject {
public:
    // owner_ records the constructing thread so shutdown can hand the object back to it before the
    // network thread ends.
    Network(TrovameshService& service, const BannerFiles& banner, Limits limits, ServiceMetrics* metrics,
            QThreadPool& requests, QThreadPool& checks)
        : service_(service), banner_(banner), limits_(limits), metrics_(metrics), requests_(requests),
          checks_(checks), owner_(QThread::currentThread()) {}

    int listen(const QString& host, int port, bool metricsPage);
    void closeListeners();
    void shutdown();

private:
    // One accepted socket and its single request. headDone marks the head as parsed, busy that a
    // pool holds the request with the deadline stopped, answered that the reply is written; kind
    // labels the request in the metrics.
    struct Connection {
        QTcpSocket* socket = nullptr;
        QTimer* deadline = nullptr;
        QElapsedTimer clock;
        bool metricsPage = false;
        bool headDone = false, busy = false, answered = false;
        QByteArray in;
        // Offset of the first body byte in in, just past the blank line.
        qsizetype bodyStart = 0;
        qint64 bodyLength = 0;
        QByteArray method, path, version, host, contentLength, kind = "other";
        QString peer;
    };

    void accept(QTcpServer* server, bool metricsPage);
    Connection* find(quint64 id);
    void read(quint64 id);
    bool readHead(quint64 id, Connection& c);
    void route(quint64 id, Connection& c);
    void dispatch(quint64 id, Connection& c);
    void afterBegin(quint64 id, TrovameshService::Step step);
    void runCheck(quint64 id, TrovameshService::Pending pending);
    void deliver(quint64 id, const TrovameshService::Outcome& outcome);
    void fail(quint64 id, const QByteArray& what);
    void answer(quint64 id, int status, const QByteArray& body, const char* type, const QByteArray& note);
    void drop(quint64 id);
    // Runs work on the network thread, from any thread.
    template <typename Work> void later(Work work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    }

    TrovameshService& service_;
    const BannerFiles& banner_;
    const Limits limits_;
    ServiceMetrics* metrics_;
    QThreadPool& requests_;
    QThreadPool& checks_;
    QThread* owner_;
    QList<QTcpServer*> servers_;
    // Connections by id. Every callback looks its connection up here, so one already dropped is
    // never touched again.
    std::unordered_map<quint64, std::unique_ptr<Connection>> live_;
    // Ids count up from 1 and are not handed out twice, so a late callback cannot reach a newer
    // connection.
    quint64 next_ = 1;
    bool stopping_ = false;
};

// Returns the bound port, which is the system's choice when port is 0. It returns -1 when the host
// resolves to nothing or the bind fails, and the server is then deleted.
int HttpFront::Network::listen(const QString& host, int port, bool metricsPage) {
    auto* server = new QTcpServer(this);
    server->setListenBacklogSize(HttpFront::listenBacklog());
    server->setMaxPendingConnections(limits_.maxConnections);
    const QHostAddress address = resolve(host);
    if (address.isNull() || !server->listen(address, quint16(port))) {
        delete server;
        return -1;
    }
    servers_.append(server);
    QObject::connect(server, &QTcpServer::newConnection, this,
                     [this, server, metricsPage] { accept(server, metricsPage); });
    return server->serverPort();
}

// Only sets stopping_ and stops listening; open connections stay until shutdown, and sockets still
// pending are refused by accept.
void HttpFront::Network::closeListeners() {
    stopping_ = true;
    for (QTcpServer* server : std::as_const(servers_))
        server->close();
}

// Sockets are deleted directly rather than later, since this thread's loop is about to end; each
// takes its deadline timer with it.
void HttpFront::Network::shutdown() {
    for (auto& [id, c] : live_)
        delete c->socket;
    live_.clear();
    qDeleteAll(servers_);
    servers_.clear();
    moveToThread(owner_); // destroyed by its owner once this thread has ended
}

// Drains every pending socket; past maxConnections, or while stopping, a socket is aborted at
// once.
void HttpFront::Network::accept(QTcpServer* server, bool metricsPage) {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        if (stopping_ || qsizetype(live_.size()) >= limits_.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const quint64 id = next_++;
        auto c = std::make_unique<Connection>();
        c->socket = socket;
        c->clock.start();
        c->metricsPage = metricsPage;
        c->peer = socket->peerAddress().toString();
        // An IPv4 client on a dual-stack listener arrives as a mapped IPv6 address, so it is
        // logged in plain IPv4 form instead.
        if (socket->peerAddress().protocol() == QAbstractSocket::IPv6Protocol) {
            bool v4 = false;
            const quint32 mapped = socket->peerAddress().toIPv4Address(&v4);
            if (v4)
                c->peer = QHostAddress(mapped).toString();
        }
        c->deadline = new QTimer(socket);
        c->deadline->setSingleShot(true);
        // One deadline covers receiving the request and, restarted by answer, sending the reply.
        // If it fires before any answer while no pool holds the request, a 408 is written and the
        // socket aborted; in every case the connection is then dropped.
        QObject::connect(c->deadline, &QTimer::timeout, this, [this, id] {
            Connection* timedOut = find(id);
            if (timedOut != nullptr && !timedOut->answered && !timedOut->busy) {
                answer(id, 408, QByteArray(), kText, "too slow");
                if (Connection* still = find(id))
                    still->socket->abort();
            }
            drop(id);
        });
        c->deadline->start(limits_.timeoutMs);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, id] { read(id); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, id] { drop(id); });
        // An error drops the connection only once the socket is no longer connected; otherwise
        // disconnected or the deadline ends it.
        QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, id] {
            Connection* gone = find(id);
            if (gone != nullptr && gone->socket->state() != QAbstractSocket::ConnectedState)
                drop(id);
        });
        live_.emplace(id, std::move(c));
        read(id); // bytes that came with the connection
    }
}

HttpFront::Network::Connection* HttpFront::Network::find(quint64 id) {
    const auto found = live_.find(id);
    return found == live_.end() ? nullptr : found->second.get();
}

// Appends what arrived and moves the request along: head, then routing, then dispatch once
// bodyLength bytes follow bodyStart. route may answer or drop, so the connection is looked up
// again before going on.
void HttpFront::Network::read(quint64 id) {
    Connection* c = find(id);
    if (c == nullptr)
        return;
    if (c->answered || c->busy) {
        c->socket->readAll(); // one request per connection: the rest is not read
        return;
    }
    c->in += c->socket->readAll();
    if (!c->headDone) {
        if (!readHead(id, *c))
            return;
        route(id, *c);
        c = find(id);
        if (c == nullptr || c->answered || c->busy)
            return;
    }
    // A POST with Content-Length 0 dispatches as soon as its head is routed.
    if (c->in.size() - c->bodyStart >= c->bodyLength)
        dispatch(id, *c);
}

// True only for a complete, well-formed head. False means either more bytes are needed, with no
// answer given, or an error answer was written. Example: 20 KiB with no blank line yet exceeds
// kMaxHead and gets 431, while 2 KiB without one just waits.
bool HttpFront::Network::readHead(quint64 id, Connection& c) {
    const qsizetype end = c.in.indexOf("\r\n\r\n");
    if (end < 0 || end > kMaxHead) {
        if (end > kMaxHead || c.in.size() > kMaxHead)
            answer(id, 431, QByteArray(), kText, "head too long");
        return false;
    }
    c.headDone = true;
    c.bodyStart = end + 4;
    // Lines split on LF only; the CR left on each is removed by the trims below.
    const QList<QByteArray> lines = c.in.left(end).split('\n');
    const QList<QByteArray> first = lines.constFirst().trimmed().split(' ');
    // The request line needs exactly three space-separated parts and an HTTP/1.x version.
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) {
        answer(id, 400, QByteArray(), kText, "bad request line");
        return false;
    }
    c.method = first[0];
    c.path = first[1];
    c.version = first[2];
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        // Only the first Content-Length and Host count. Any Transfer-Encoding means a body of
        // unknown size, which is refused with 411, since only sized bodies are read.
        if (name == "content-length" && c.contentLength.isNull())
            c.contentLength = value;
        else if (name == "host" && c.host.isNull())
            c.host = value;
        else if (name == "transfer-encoding")
            chunked = true;
    }
    if (chunked) {
        answer(id, 411, QByteArray(), kText, "no length");
        return false;
    }
    return true;
}

// Decides from method and path, with the query stripped, whether to answer now or wait for a body.
void HttpFront::Network::route(quint64 id, Connection& c) {
    QByteArray path = c.path;
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    // The metrics listener serves only GET /metrics; the census runs on a request thread and the
    // text is built back on this thread.
    if (c.metricsPage) {
        c.kind = "metrics";
        if (c.method != "GET" || path != "/metrics") {
            answer(id, 404, QByteArray(), kText, QByteArray());
            return;
        }
        c.busy = true;
        c.deadline->stop();
        requests_.start([this, id] {
            try {
                const TrovameshService::Census census = service_.census();
                later([this, id, census] {
                    answer(id, 200, metrics_->text(census.membersOnline, census.files),
                           "text/plain; version=0.0.4; charset=utf-8", QByteArray());
                });
            } catch (const std::exception& error) {
                const QByteArray what = error.what();
                later([this, id, what] { fail(id, what); });
            }
        });
        return;
    }
    static const QByteArray prefix = "/bintrova/";
    const bool script = path.startsWith(prefix);
    // For a script, kind is its name without .php, so /bintrova/recibedb.php counts as recibedb.
    if (script)
        c.kind = path.mid(prefix.size()).replace(".php", "");
    // Any body is measured against its script's limit before it is read.
    const qint64 limit = path == "/bintrova/recibedb.php" ? limits_.maxUpload : limits_.maxForm;
    // A Content-Length that is not a number, is negative or passes the limit gets 413 before any
    // body is read; with a 16 KiB form limit, 20000 on a non-upload script is refused.
    if (!c.contentLength.isNull()) {
        bool ok = false;
        c.bodyLength = c.contentLength.toLongLong(&ok);
        if (!ok || c.bodyLength < 0 || c.bodyLength > limit) {
            answer(id, 413, "Demasiado grande", kText, "body over the limit");
            return;
        }
    } else if (c.method == "POST") {
        answer(id, 411, QByteArray(), kText, "no length");
        return;
    }
    // Returning without an answer leaves read waiting for the body; an unknown script is answered
    // 404 here and counted as other.
    if (c.method == "POST" && script) {
        if (!TrovameshService::knownScript(path.mid(prefix.size()))) {
            c.kind = "other";
            answer(id, 404, QByteArray(), kText, QByteArray());
        }
        return; // the body follows
    }
    // GET answers come from the banner files; durl.txt is built from the request's Host header.
    if (c.method == "GET") {
        c.kind = "files";
        if (path == "/trovamesh/dbanner.gif" && banner_.hasBanner())
            answer(id, 200, banner_.banner(), "image/gif", QByteArray());
        else if (path == "/trovamesh/durl.txt" && banner_.hasLink())
            answer(id, 200, banner_.link(c.host), "text/plain", QByteArray());
        else if (path == "/")
            answer(id, 200, BannerFiles::homePage(), "text/html; charset=utf-8", QByteArray());
        else
            answer(id, 404, QByteArray(), kText, QByteArray());
        return;
    }
    c.kind = "other";
    answer(id, 404, QByteArray(), kText, QByteArray());
}

// Only known POST scripts reach here. Marking busy and stopping the deadline keeps the pool time
// from being cut off. Example: /bintrova/recibedb.php?x=1 yields recibedb.php, 10 being the
// prefix's length.
void HttpFront::Network::dispatch(quint64 id, Connection& c) {
    c.busy = true;
    c.deadline->stop();
    const QByteArray script = c.path.mid(c.path.indexOf("/bintrova/") + 10).split('?').constFirst();
    // The body is taken by offset and length, so bytes past Content-Length are ignored.
    const QByteArray body = c.in.mid(c.bodyStart, c.bodyLength);
    c.in.clear();
    // The peer is copied into the task, so the pool thread never touches the Connection.
    requests_.start([this, id, script, body, peer = c.peer] {
        try {
            TrovameshService::Step step = service_.begin(script, body, peer);
            later([this, id, step = std::move(step)]() mutable { afterBegin(id, std::move(step)); });
        } catch (const std::exception& error) {
            const QByteArray what = error.what();
            later([this, id, what] { fail(id, what); });
        }
    });
}

// Back on the network thread after begin. A step without a check is answered now; one with a check
// hashes at once or after waitMs on a timer, so a throttled login holds no thread while it waits.
void HttpFront::Network::afterBegin(quint64 id, TrovameshService::Step step) {
    // While stopping, or once the client is gone, the result is dropped.
    if (stopping_ || find(id) == nullptr)
        return;
    if (!step.check) {
        deliver(id, step.outcome);
        return;
    }
    TrovameshService::Pending pending = std::move(*step.check);
    if (pending.waitMs <= 0) {
        runCheck(id, std::move(pending));
        return;
    }
    if (metrics_ != nullptr)
        metrics_->countLoginWait(pending.waitMs);
    const int wait = pending.waitMs;
    QTimer::singleShot(wait, this, [this, id, pending = std::move(pending)]() mutable { runCheck(id, std::move(pending)); });
}

void HttpFront::Network::runCheck(quint64 id, TrovameshService::Pending pending) {
    // A client that gave up while it waited costs no hash.
    if (stopping_ || find(id) == nullptr)
        return;
    // The hash runs on checks_ at lowered priority, then finish runs on requests_; an exception at
    // either stage becomes a 500.
    checks_.start([this, id, pending = std::move(pending)]() mutable {
        lowerThisThread();
        try {
            TrovameshService::check(pending);
        } catch (const std::exception& error) {
            const QByteArray what = error.what();
            later([this, id, what] { fail(id, what); });
            return;
        }
        requests_.start([this, id, pending = std::move(pending)]() mutable {
            try {
                const TrovameshService::Outcome outcome = service_.finish(pending);
                later([this, id, outcome] { deliver(id, outcome); });
            } catch (const std::exception& error) {
                const QByteArray what = error.what();
                later([this, id, what] { fail(id, what); });
            }
        });
    });
}

// A positive waitMs delays the reply on a timer, then delivers a copy with waitMs 0 that is
// answered on that second pass; while stopping, it answers without waiting.
void HttpFront::Network::deliver(quint64 id, const TrovameshService::Outcome& outcome) {
    if (outcome.waitMs <= 0 || stopping_) {
        answer(id, 200, outcome.reply, kText, outcome.note);
        return;
    }
    if (metrics_ != nullptr)
        metrics_->countLoginWait(outcome.waitMs);
    TrovameshService::Outcome now = outcome;
    now.waitMs = 0;
    QTimer::singleShot(outcome.waitMs, this, [this, id, now] { deliver(id, now); });
}

// Any service exception becomes a 500 with a fixed body; the message goes only to the log note.
void HttpFront::Network::fail(quint64 id, const QByteArray& what) {
    answer(id, 500, "Error del servidor", kText, "failed: " + what);
}

// Writes a connection's single reply; later calls for the same id are ignored. The status line
// echoes HTTP/1.0 and otherwise says HTTP/1.1, always with Connection: close.
void HttpFront::Network::answer(quint64 id, int status, const QByteArray& body, const char* type,
                                const QByteArray& note) {
    Connection* c = find(id);
    if (c == nullptr || c->answered)
        return;
    c->answered = true;
    const QByteArray version = c->version == "HTTP/1.0" ? c->version : QByteArray("HTTP/1.1");
    QByteArray head = version + ' ' + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    head += QByteArray("Content-Type: ") + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n\r\n";
    c->socket->write(head + body);

    // Timed from accept, so it includes receiving the request and any throttle wait.
    const double seconds = double(c->clock.nsecsElapsed()) / 1e9;
    if (metrics_ != nullptr)
        metrics_->countRequest(c->kind, status, seconds);
    const QByteArray when = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    // Log line: UTC time, peer, method, path, status, declared Content-Length cut to 20
    // characters, reply body size, milliseconds, note.
    std::fprintf(stderr, "%s %s %s %s %d in=%s out=%lld %lldms %s\n", when.constData(), qPrintable(c->peer),
                 c->method.isEmpty() ? "-" : c->method.constData(), c->path.isEmpty() ? "-" : c->path.constData(),
                 status, c->contentLength.isEmpty() ? "0" : c->contentLength.left(20).constData(),
                 static_cast<long long>(body.size()), static_cast<long long>(seconds * 1000), note.constData());
    std::fflush(stderr);

    c->deadline->start(limits_.timeoutMs); // to send the answer
    // The socket closes once the written bytes are out; disconnected then drops the connection, or
    // the restarted deadline does.
    c->socket->disconnectFromHost();
}

// Erasing frees the Connection now, while the socket goes through deleteLater, since this may run
// inside one of its own signals.
void HttpFront::Network::drop(quint64 id) {
    const auto found = live_.find(id);
    if (found == live_.end())
        return;
    found->second->socket->deleteLater(); // its deadline with it
    live_.erase(found);
}

// Each pool keeps at least one thread. Network is moved onto the http thread before it starts, so
// its sockets and timers live there.
HttpFront::HttpFront(TrovameshService& service, const BannerFiles& banner, Limits limits, ServiceMetrics* metrics) {
    requests_.setMaxThreadCount(std::max(1, limits.threads));
    checks_.setMaxThreadCount(std::max(1, limits.checkThreads));
    // The store keeps one database connection per thread: the threads stay for the whole run.
    requests_.setExpiryTimeout(-1);
    checks_.setExpiryTimeout(-1);
    network_ = std::make_unique<Network>(service, banner, limits, metrics, requests_, checks_);
    network_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("http"));
    thread_.start();
}

HttpFront::~HttpFront() { stop(); }

// Runs listen on the network thread and blocks until it returns, so it must not be called from
// that thread; port_ holds -1 after a failed bind.
bool HttpFront::start(const QString& host, int port) {
    int bound = -1;
    QMetaObject::invokeMethod(
        network_.get(), [&] { bound = network_->listen(host, port, false); }, Qt::BlockingQueuedConnection);
    port_ = bound;
    return bound > 0;
}

bool HttpFront::startMetrics(const QString& host, int port) {
    int bound = -1;
    QMetaObject::invokeMethod(
        network_.get(), [&] { bound = network_->listen(host, port, true); }, Qt::BlockingQueuedConnection);
    metricsPort_ = bound;
    return bound > 0;
}

// A second call returns at once, so the destructor after an explicit stop does nothing more.
void HttpFront::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    QMetaObject::invokeMethod(network_.get(), [this] { network_->closeListeners(); }, Qt::BlockingQueuedConnection);
    // Requests in flight end; their answers are no longer sent. A hash hands on to a request thread, never
    // the other way round, so the hashes are waited for first.
    checks_.waitForDone();
    requests_.waitForDone();
    QMetaObject::invokeMethod(network_.get(), [this] { network_->shutdown(); }, Qt::BlockingQueuedConnection);
    // The loop ends only after shutdown has run, and wait returns once the thread is gone.
    thread_.quit();
    thread_.wait();
}
