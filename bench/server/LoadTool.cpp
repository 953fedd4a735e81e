// trovamesh-load: drives a running trovamesh-server as its clients do, one fresh HTTP/1.0 connection per
// request, and prints requests per second, the latency of each kind of request and the failures.
//
//   trovamesh-load --url http://127.0.0.1:8080 [--db DB --members 10000 --files 1000000]
//                  [--clients 64] [--seconds 10] [--login-share 0.2] [--guessers 16] [--upload 5000]
//                  [--search-lengths 3,10]
//
// --db with --members and --files first fills a fresh store with members m00000… (password "clave", all
// online) sharing made-up songs; --db without --files marks those members online again, as a preloaded
// community goes offline 35 minutes after its logins. Each client then logs in as a member of its own once (the full password
// check) and goes on with relogins (--login-share of its requests) and searches, whose texts take the
// --search-lengths in turn. --guessers adds clients that send wrong passwords, each from a loopback address
// of its own. --upload times a member's login and the upload of a list of that many files, then the same
// list again.
#include "BenchData.h"
#include "PasswordHash.h"
#include "ServiceStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QUrl>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Where requests go. The host must be a dotted IPv4 address, since request parses it with
// inet_pton; the port falls back to 80.
struct Target {
    std::string host;
    int port = 80;
};

struct Answer {
    int status = 0; // 0: no answer (connection failed or cut)
    QByteArray body;
};

// One request on a fresh connection, as the clients send it; from: a local address to send from, or empty.
Answer request(const Target& target, const QByteArray& script, const QByteArray& body, const std::string& from = {}) {
    // Every failure, from socket to a reply that is not HTTP, returns status 0 and an empty body.
    Answer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return answer;
    // Send and receive each give up after 120 seconds, so a stalled server yields status 0 rather
    // than a hung client thread.
    timeval timeout{120, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Binding before connecting fixes the source address; the port is still zero here, so the
    // system picks the source port.
    if (!from.empty()) {
        ::inet_pton(AF_INET, from.c_str(), &address.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return answer;
        }
    }
    address.sin_port = htons(quint16(target.port));
    ::inet_pton(AF_INET, target.host.c_str(), &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return answer;
    }
    // An HTTP/1.0 form POST with browser-like headers; Content-Length is the body's byte count.
    const QByteArray out = "POST /bintrova/" + script +
                           " HTTP/1.0\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\nUser-Agent: Mozilla/3.0 "
                           "(compatible)\r\nHost: " + QByteArray::fromStdString(target.host) +
                           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    qsizetype sent = 0;
    // send may take only part of the buffer, so it loops, and MSG_NOSIGNAL turns a closed
    // connection into an error instead of SIGPIPE. A failed send still falls through to reading
    // whatever the server answered.
    while (sent < out.size()) {
        const ssize_t n = ::send(fd, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    QByteArray in;
    char buffer[65536];
    // Reads until the server closes the connection or the read fails or times out; for HTTP/1.0
    // without keep-alive, the close is where the reply ends.
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        in.append(buffer, qsizetype(n));
    }
    ::close(fd);
    // The status is the three characters after "HTTP/1.x ", e.g. "HTTP/1.0 200 OK" gives 200. A
    // reply without a blank line after its head counts as no answer.
    const qsizetype head = in.indexOf("\r\n\r\n");
    if (!in.startsWith("HTTP/1.") || head < 0)
        return answer;
    answer.status = in.mid(9, 3).toInt();
    answer.body = in.mid(head + 4);
    return answer;
}

// Member nick zero-padded to five digits, e.g. 42 gives m00042.
QByteArray nick(int i) { return "m" + QByteArray::number(i).rightJustified(5, '0'); }
QByteArray loginBody(const QByteArray& who, const QByteArray& password, const QByteArray& port = "21") {
    return "&Usuario=" + who + "&Contras=" + password + "&Version=2.65&IPLocal=&Puerto=" + port;
}

// Sorts a copy and picks index floor(p·n), clamped to the last. With 10 values, p = 0.5 gives
// index 5, and p = 0.99 and p = 1.0 both give index 9, the maximum. Empty input gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Latencies and failures of each kind of request, from every client.
class Tally {
public:
    // Called from every client thread, hence the lock; a failed request counts only as a failure
    // and adds no latency.
    void add(const std::string& kind, double ms, bool failed) {
        const std::lock_guard lock(lock_);
        if (failed)
            ++failures_[kind];
        else
            ms_[kind].push_back(ms);
    }
    // Counts answered requests of every kind except skip. Like print, it reads without the lock,
    // so main calls it only after all threads are joined.
    long answered(const std::string& skip) const {
        long n = 0;
        for (const auto& [kind, values] : ms_)
            n += kind == skip ? 0 : long(values.size());
        return n;
    }
    // Rates are answered requests per second over the whole run, one line per kind in the map's
    // alphabetical order, followed by the failures per kind.
    void print(double seconds) const {
        for (const auto& [kind, values] : ms_)
            std::printf("  %-8s %8zu answered %8.1f/s  p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms\n", kind.c_str(),
                        values.size(), double(values.size()) / seconds, percentile(values, 0.5),
                        percentile(values, 0.99), percentile(values, 1.0));
        long total = 0;
        for (const auto& [kind, count] : failures_) {
            total += count;
            std::printf("  failures %-8s %ld\n", kind.c_str(), count);
        }
        if (total == 0)
            std::printf("  no failures\n");
    }

private:
    mutable std::mutex lock_;
    std::map<std::string, std::vector<double>> ms_;
    std::map<std::string, long> failures_;
};

// Ends the program with status 2 when the --db text does not parse.
StoreAddress storeAddress(const QString& db) {
    const auto address = StoreAddress::parse(db);
    if (!address) {
        std::fprintf(stderr, "trovamesh-load: --db wants sqlite:PATH or postgresql://…\n");
        std::exit(2);
    }
    return *address;
}

QString memberIp(int i) { return QStringLiteral("10.%1.%2.%3").arg(i / 62500).arg(i / 250 % 250).arg(i % 250 + 1); }

// Nicks missing from the store are skipped; the rest get their address and the current time, so a
// community loaded earlier counts as online again.
void markOnline(const QString& db, int members) {
    ServiceStore store(storeAddress(db));
    store.open();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int marked = 0;
    for (int i = 0; i < members; ++i)
        if (const auto found = store.findMember(QString::fromLatin1(nick(i)))) {
            store.markOnline(found->id, memberIp(i), 21, now);
            ++marked;
        }
    std::printf("marked %d members online\n", marked);
}

void preload(const QString& db, int members, qint64 files) {
    QElapsedTimer clock;
    clock.start();
    ServiceStore store(storeAddress(db));
    store.open();
    BenchData data;
    // One hash for everybody: hashing each member's password would take longer than the run.
    ServiceStore::NewMember member;
    member.passHash = PasswordHash::make("clave");
    member.email = QStringLiteral("m@correo.mx");
    member.puerto = 21;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < members; ++i) {
        member.nick = QString::fromLatin1(nick(i));
        member.ip = memberIp(i);
        store.addMember(member);
        const auto found = store.findMember(member.nick);
        store.markOnline(found->id, member.ip, 21, now);
        // Files are split evenly, and the first files % members members take one more, e.g.
        // 1,000,003 files over 10,000 members give 101 to the first three and 100 to the rest.
        const int share = int(files / members + (i < files % members ? 1 : 0));
        store.replaceFiles(found->id, data.files(share));
        // Progress every 1,000 members, flushed so it shows at once when output is piped.
        if ((i + 1) % 1000 == 0) {
            std::printf("  preloaded %d members, %.0f s\n", i + 1, double(clock.elapsed()) / 1000);
            std::fflush(stdout);
        }
    }
    std::printf("preloaded %d members and %lld files in %.0f s\n", members, static_cast<long long>(files),
                double(clock.elapsed()) / 1000);
}

// Seed 11 keeps the list the same from run to run; it is percent-encoded once, so the whole text
// fits in the Archivos form field.
void timeUpload(const Target& target, int files, int members) {
    BenchData data(11);
    const QByteArray list = BenchData::uploadText(data.files(files)).toPercentEncoding();
    std::vector<double> first, again;
    for (int round = 0; round < 5; ++round) {
        // Rounds use the highest member numbers, counting down from members − 1, so they stay
        // apart from the low numbers the clients log in as whenever members exceeds clients plus
        // five.
        const QByteArray who = nick(members - 1 - round);
        if (request(target, "login.php", loginBody(who, "clave")).body != "Login OK") {
            std::printf("upload: the login of %s failed\n", who.constData());
            return;
        }
        // The first upload lands in first; the second, with the same list for the same member,
        // lands in again.
        for (std::vector<double>* into : {&first, &again}) {
            QElapsedTimer clock;
            clock.start();
            const Answer answer = request(target, "recibedb.php", "Usuario=" + who + "&Contras=clave&Archivos=" + list);
            into->push_back(double(clock.nsecsElapsed()) / 1e6);
            if (answer.body != "DBRecv OK")
                std::printf("upload: %s answered \"%s\"\n", who.constData(), answer.body.left(80).constData());
        }
    }
    std::printf("upload of a %d-file list (%lld bytes): median %.0f ms, worst %.0f ms; the same list again: "
                "median %.0f ms\n",
                files, static_cast<long long>(list.size()), percentile(first, 0.5), percentile(first, 1.0),
                percentile(again, 0.5));
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Load generator for trovamesh-server."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("url"), QStringLiteral("The service (http://127.0.0.1:8080)."), QStringLiteral("URL")},
        {QStringLiteral("db"),
         QStringLiteral("Store to preload (sqlite:PATH or postgresql://…); without --files, its members are marked "
                        "online again."),
         QStringLiteral("DB")},
        {QStringLiteral("members"), QStringLiteral("Members to preload, or the members there are (10000)."),
         QStringLiteral("N")},
        {QStringLiteral("files"), QStringLiteral("Files to preload (none)."), QStringLiteral("N")},
        {QStringLiteral("clients"), QStringLiteral("Clients at once (64)."), QStringLiteral("N")},
        {QStringLiteral("seconds"), QStringLiteral("Length of the run (10)."), QStringLiteral("S")},
        {QStringLiteral("login-share"), QStringLiteral("Share of requests that are relogins (0.2)."),
         QStringLiteral("F")},
        {QStringLiteral("guessers"), QStringLiteral("Extra clients sending wrong passwords (0)."), QStringLiteral("N")},
        {QStringLiteral("upload"), QStringLiteral("Time the upload of a list of N files first (none)."),
         QStringLiteral("N")},
        {QStringLiteral("search-lengths"), QStringLiteral("Lengths of the search texts, taken in turn (3,10)."),
         QStringLiteral("LIST")},
    });
    parser.process(app);
    const QUrl url(parser.value(QStringLiteral("url")).isEmpty() ? QStringLiteral("http://127.0.0.1:8080")
                                                                 : parser.value(QStringLiteral("url")));
    const Target target{url.host().toStdString(), url.port(80)};
    // Unset or empty options take the fallback; text that is not a number converts to 0.
    const auto number = [&](const char* name, double fallback) {
        const QString text = parser.value(QString::fromLatin1(name));
        return text.isEmpty() ? fallback : text.toDouble();
    };
    const int members = int(number("members", 10000));
    const int clients = int(number("clients", 64));
    const double seconds = number("seconds", 10);
    const double loginShare = number("login-share", 0.2);
    const int guessers = int(number("guessers", 0));
    std::vector<int> lengths;
    const QString lengthList = parser.value(QStringLiteral("search-lengths"));
    // Each length is clamped to 1..255, e.g. "0,300" gives {1, 255} and a non-number gives 1; an
    // empty list means {3, 10}.
    for (const QString& length : lengthList.split(QLatin1Char(','), Qt::SkipEmptyParts))
        lengths.push_back(std::clamp(length.toInt(), 1, 255));
    if (lengths.empty())
        lengths = {3, 10};
    // --db with --files fills the store, and --db alone only marks its members online; both happen
    // before any timed request.
    if (parser.isSet(QStringLiteral("db")) && parser.isSet(QStringLiteral("files")))
        preload(parser.value(QStringLiteral("db")), members, qint64(number("files", 0)));
    else if (parser.isSet(QStringLiteral("db")))
        markOnline(parser.value(QStringLiteral("db")), members);
    if (parser.isSet(QStringLiteral("upload")))
        timeUpload(target, int(number("upload", 5000)), members);
    if (seconds <= 0)
        return 0;

    Tally tally;
    // Each client's first login goes through the full password check; the run keeps to relogins.
    for (int c = 0; c < clients && loginShare > 0; ++c)
        request(target, "login.php", loginBody(nick(c % members), "clave"));
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    QElapsedTimer wall;
    wall.start();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            // Per-client seeds make the search texts differ between clients yet repeat from run to
            // run.
            BenchData data(100 + unsigned(c));
            std::mt19937 random{unsigned(c)};
            std::uniform_real_distribution<double> share(0, 1);
            const QByteArray own = nick(c % members);
            for (int i = 0; !stop; ++i) {
                // Each request is a relogin with probability loginShare, otherwise a search.
                // Because i also counts logins, the lengths are taken in turn over all requests,
                // not over searches alone.
                const bool login = share(random) < loginShare;
                const QByteArray body = login ? loginBody(own, "clave")
                                              : "usuario=" + own + "&cadena=" +
                                                    data.searchText(lengths[size_t(i) % lengths.size()])
                                                        .toLatin1()
                                                        .toPercentEncoding();
                QElapsedTimer clock;
                clock.start();
                const Answer answer = request(target, login ? "login.php" : "busca.php", body);
                const double ms = double(clock.nsecsElapsed()) / 1e6;
                // A search fails only on a status other than 200; a relogin also fails on any body
                // but "Login OK".
                const bool failed = answer.status != 200 || (login && answer.body != "Login OK");
                tally.add(login ? "login" : "busca", ms, failed);
            }
        });
    for (int g = 0; g < guessers; ++g)
        threads.emplace_back([&, g] {
            // Each guesser picks a random member and sends a password built from "mala" and the
            // counter, which never equals the preloaded one; success means the server answered
            // with its refusal text.
            std::mt19937 random{1000 + unsigned(g)};
            // 127.0.1.(g+1) is used as the source only when the target host starts with "127.",
            // since a loopback source can only reach a loopback target; otherwise the system picks
            // the source.
            const std::string from = "127.0.1." + std::to_string(g + 1);
            for (int i = 0; !stop; ++i) {
                QElapsedTimer clock;
                clock.start();
                const Answer answer = request(target, "login.php",
                                              loginBody(nick(int(random() % unsigned(members))), "mala" + QByteArray::number(i)),
                                              target.host.rfind("127.", 0) == 0 ? from : std::string());
                tally.add("guess", double(clock.nsecsElapsed()) / 1e6,
                          answer.status != 200 || answer.body != "No te la sabes");
            }
        });
    // Threads check stop only between requests, so each finishes the one in flight; elapsed is
    // taken after the joins and so includes that tail.
    std::this_thread::sleep_for(std::chrono::milliseconds(qint64(seconds * 1000)));
    stop = true;
    for (auto& t : threads)
        t.join();
    const double elapsed = double(wall.elapsed()) / 1000;
    // Requests per second count answered relogins and searches only, not failures or guesses.
    std::printf("%d clients, %.0f %% relogins, %d guessers, %.1f s: %.0f requests/s (guesses not counted)\n", clients,
                loginShare * 100, guessers, elapsed, double(tally.answered("guess")) / elapsed);
    tally.print(elapsed);
    return 0;
}
