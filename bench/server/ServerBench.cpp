// trovamesh-server under load: 10,000 members sharing 1,000,000 files, on SQLite and on PostgreSQL.
#include "BenchData.h"
#include "PasswordHash.h"
#include "ServiceStore.h"
#include "server/PgCluster.h"
#include "server/ServerProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <httplib.h>
#include <thread>
#include <vector>

namespace {
// 10,000 members with 100 files each make the 1,000,000 files; kSearches searches are timed for
// each text length.
constexpr int kMembers = 10000;
constexpr int kFilesEach = 100;
constexpr int kSearches = 300;
constexpr int kClients = 64;
constexpr int kLoadSeconds = 10;

// Picks index floor(p·n) of the sorted copy, clamped to the last; with 300 values, p = 0.99 gives
// index 297. Every caller here passes at least one value.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// A reply that never came gives the text "<no reply>"; the HTTP status is not checked here.
std::string post(httplib::Client& client, const std::string& script, const QByteArray& body) {
    const auto reply = client.Post(("/bintrova/" + script).c_str(), body.toStdString(), "application/x-www-form-urlencoded");
    return reply ? reply->body : std::string("<no reply>");
}

QByteArray searchBody(const QString& text) { return "usuario=nadie&cadena=" + text.toLatin1().toPercentEncoding(); }

// For each member: add it, look up the new id, mark it online at the current time, then store 100
// fresh made-up files.
void load(const StoreAddress& address, BenchData& data) {
    QElapsedTimer clock;
    clock.start();
    ServiceStore store(address);
    store.open();
    // One hash for every member: hashing 10,000 passwords would take longer than the whole benchmark.
    ServiceStore::NewMember member;
    member.passHash = PasswordHash::make("clave");
    member.email = QStringLiteral("m@correo.mx");
    member.puerto = 21;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < kMembers; ++i) {
        member.nick = QStringLiteral("m%1").arg(i, 5, 10, QLatin1Char('0'));
        member.ip = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        store.addMember(member);
        const auto found = store.findMember(member.nick);
        store.markOnline(found->id, member.ip, 21, now);
        store.replaceFiles(found->id, data.files(kFilesEach));
        if ((i + 1) % 2000 == 0)
            std::printf("  loaded %d members, %d files, %.0f s\n", i + 1, (i + 1) * kFilesEach, clock.elapsed() / 1000.0);
        // Flushed after every member, not only at the progress lines.
        std::fflush(stdout);
    }
}

void measure(const char* backend, const QString& db) {
    // A fresh generator with the default seed makes both backends load the same members and files,
    // and the later searches draw on the same vocabulary as the stored titles.
    BenchData data;
    const auto address = StoreAddress::parse(db);
    std::printf("%s: loading %d members and %d files\n", backend, kMembers, kMembers * kFilesEach);
    load(*address, data);

    ServerProcess server;
    // If the server fails to start, its log is printed and this backend is abandoned.
    if (!server.start({QStringLiteral("--db"), db})) {
        std::printf("%s: the server did not start\n%s\n", backend, server.log().constData());
        return;
    }
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(30, 0);

    // A search reply's line count is its newline count plus one, with empty replies counting zero,
    // averaged over the 300 searches.
    for (const int length : {3, 10}) {
        std::vector<double> ms;
        size_t lines = 0;
        for (int i = 0; i < kSearches; ++i) {
            const QByteArray body = searchBody(data.searchText(length));
            QElapsedTimer clock;
            clock.start();
            const std::string reply = post(client, "busca.php", body);
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            lines += reply.empty() ? 0 : size_t(std::count(reply.begin(), reply.end(), '\n') + 1);
        }
        std::printf("%s: search, %2d letters: p50 %.2f ms, p99 %.2f ms (%.0f lines a reply on average)\n", backend,
                    length, percentile(ms, 0.50), percentile(ms, 0.99), double(lines) / kSearches);
    }

    // Each round is a member's first login of the run (the password goes through the full Argon2 check) and
    // the upload that follows it; then the same member uploads the same list again, replacing it.
    const QByteArray upload = BenchData::uploadText(data.files(10000)).toPercentEncoding();
    constexpr int kRounds = 5;
    // banco0 to banco4 are registered before timing starts, with their replies unchecked.
    for (int i = 0; i < kRounds; ++i)
        post(client, "nuevo.php", "Nick=banco" + QByteArray::number(i) +
                                      "&Pass=clave&Email=b%40c.mx&Nombre=&Paterno=&Materno=&IP=&Puerto=21");
    std::vector<double> logins, uploads, rounds, replaced;
    for (int i = 0; i < kRounds; ++i) {
        const QByteArray nick = "banco" + QByteArray::number(i);
        QElapsedTimer clock;
        clock.start();
        const std::string login = post(client, "login.php", "&Usuario=" + nick + "&Contras=clave&Version=2.65&IPLocal=&Puerto=21");
        const double loginMs = double(clock.nsecsElapsed()) / 1e6;
        const std::string files = post(client, "recibedb.php", "Usuario=" + nick + "&Contras=clave&Archivos=" + upload);
        rounds.push_back(double(clock.nsecsElapsed()) / 1e6);
        logins.push_back(loginMs);
        // Upload time is the round less the login, e.g. a 900 ms round with a 300 ms login gives
        // 600 ms; the clock then restarts for the repeat upload.
        uploads.push_back(rounds.back() - loginMs);
        clock.restart();
        const std::string again = post(client, "recibedb.php", "Usuario=" + nick + "&Contras=clave&Archivos=" + upload);
        replaced.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (login != "Login OK" || files != "DBRecv OK" || again != "DBRecv OK")
            std::printf("%s: unexpected replies %s / %s / %s\n", backend, login.c_str(), files.c_str(), again.c_str());
    }
    std::printf("%s: login + upload of 10,000 lines (%lld bytes): median %.0f ms, worst %.0f ms "
                "(login %.0f ms, upload %.0f ms); the same list again: median %.0f ms\n",
                backend, static_cast<long long>(upload.size()), percentile(rounds, 0.5), percentile(rounds, 1.0),
                percentile(logins, 0.5), percentile(uploads, 0.5), percentile(replaced, 0.5));

    // The 2,000 bodies are made before the clock starts, alternating 3 and 10 letters, so
    // generating text costs the clients nothing during the run.
    std::vector<QByteArray> bodies;
    for (int i = 0; i < 2000; ++i)
        bodies.push_back(searchBody(data.searchText(i % 2 == 0 ? 3 : 10)));
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    const int port = server.port();
    QElapsedTimer wall;
    wall.start();
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            httplib::Client own("127.0.0.1", port);
            own.set_read_timeout(30, 0);
            // Client c starts at body c and steps by kClients, wrapping at 2,000, so the clients
            // send different bodies at once.
            for (size_t i = size_t(c); !stop; i += kClients) {
                const auto reply = own.Post("/bintrova/busca.php", bodies[i % bodies.size()].toStdString(),
                                            "application/x-www-form-urlencoded");
                (reply && reply->status == 200 ? done : failed)++;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(kLoadSeconds));
    stop = true;
    for (auto& t : clients)
        t.join();
    // Requests per second over the wall time, which includes the requests still in flight when
    // stop was set.
    std::printf("%s: %d concurrent clients searching: %.0f requests/s (%ld failed)\n", backend, kClients,
                double(done) * 1000.0 / double(wall.elapsed()), failed.load());
    // On failures, the last 2,000 bytes of the server log are printed.
    if (failed > 0) {
        const QByteArray log = server.log();
        std::printf("%s\n", log.right(2000).constData());
    }
    server.stop();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Backends named on the command line run in that order; with none named, SQLite runs and then
    // PostgreSQL. Any name other than sqlite takes the PostgreSQL branch.
    QStringList backends = app.arguments().mid(1);
    if (backends.isEmpty())
        backends = {QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    for (const QString& backend : backends) {
        if (backend == QLatin1String("sqlite")) {
            // The SQLite file lives in a temporary folder that is removed when the branch ends.
            QTemporaryDir folder;
            measure("sqlite", QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("bench.db")));
        } else {
            PgCluster cluster;
            QString error;
            // PostgreSQL is skipped, with the reason printed, when the cluster or the database
            // cannot be made.
            if (!cluster.start(error)) {
                std::printf("postgresql: skipped, %s\n", qPrintable(error));
                continue;
            }
            const QString db = cluster.createDatabase(QStringLiteral("bench"), error);
            if (db.isEmpty()) {
                std::printf("postgresql: skipped, %s\n", qPrintable(error));
                continue;
            }
            measure("postgresql", db);
        }
    }
    return 0;
}
