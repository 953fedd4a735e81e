/*
 * Turns the command line into a ServerOptions, starting from the struct's defaults and replacing
 * only what is given. Options are declared on a QCommandLineParser and parsed. Then each is
 * checked: addresses by splitListen, numbers against fixed ranges by number, and the login key by
 * reading its file. The first error returns no options, with its text in error. Help also returns
 * none, with the help text in error.
 */
#include "ServerOptions.h"

#include <QCommandLineParser>
#include <QFile>
#include <thread>

namespace {
// Splits at the last colon so an IPv6 address keeps its own colons: "[::1]:8080" gives host "::1"
// and port 8080. No colon, or one at the start, fails; port 0 passes.
bool splitListen(const QString& text, QString& host, int& port) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    port = text.mid(colon + 1).toInt(&ok);
    return ok && port >= 0 && port <= 65535;
}

// An option not given leaves out as it was and succeeds. One given must be a whole number from low
// to high inclusive, or false is returned and out is untouched.
bool number(const QCommandLineParser& parser, const QString& name, qint64 low, qint64 high, qint64& out) {
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    if (!ok || value < low || value > high)
        return false;
    out = value;
    return true;
}
} // namespace

// hardware_concurrency gives 0 when it cannot tell, so at least 1 is returned.
int ServerOptions::processors() { return int(std::max(1U, std::thread::hardware_concurrency())); }

// SQLite works on the request threads themselves, and more of them than processors only contend for its
// locks; with PostgreSQL a request thread mostly waits for the database, and four per processor keep the
// processors busy.
int ServerOptions::defaultThreads(const QString& db) {
    // With 8 processors: 8 threads for sqlite:, 32 for anything else.
    return db.startsWith(QLatin1String("sqlite:")) ? processors() : 4 * processors();
}

std::optional<ServerOptions> ServerOptions::parse(const QStringList& arguments, QString& error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Trovamesh community service for Sonaro."));
    parser.addHelpOption();
    // Read before the command line is parsed (ConfigFile); listed here so the parser knows it.
    parser.addOption({QStringLiteral("config"),
                      QStringLiteral("Settings file: one \"option = value\" line per long option (default "
                                     "/etc/trovamesh/trovamesh.conf when present); the command line overrides it."),
                      QStringLiteral("FILE")});
    parser.addOptions({
        {QStringLiteral("listen"), QStringLiteral("Address and port of the web service (0.0.0.0:8080)."),
         QStringLiteral("ADDR:PORT")},
        {QStringLiteral("db"), QStringLiteral("sqlite:PATH (default sqlite:trovamesh.db) or postgresql://…"),
         QStringLiteral("DB")},
        {QStringLiteral("banner-dir"), QStringLiteral("Folder whose dbanner.gif and durl.txt replace the built-in ones."),
         QStringLiteral("DIR")},
        {QStringLiteral("probe-port"), QStringLiteral("Port of the anonymous FTP probe (none by default)."),
         QStringLiteral("PORT")},
        {QStringLiteral("min-version"), QStringLiteral("Oldest client version let in (2.65)."), QStringLiteral("VERSION")},
        {QStringLiteral("max-results"), QStringLiteral("Most lines of a search reply (500)."), QStringLiteral("N")},
        {QStringLiteral("offline-after"), QStringLiteral("Minutes without a login after which a member is offline (35)."),
         QStringLiteral("MINUTES")},
        {QStringLiteral("max-upload"), QStringLiteral("Largest body of recibedb.php in bytes (8 MiB)."),
         QStringLiteral("BYTES")},
        {QStringLiteral("max-files"), QStringLiteral("Most shared files kept per member (50000)."), QStringLiteral("N")},
        {QStringLiteral("threads"), QStringLiteral("Requests worked on at once (one per processor on SQLite, four on PostgreSQL)."), QStringLiteral("N")},
        {QStringLiteral("login-key-file"),
         QStringLiteral("Secret shared by the processes over one database, behind the logins they remember."),
         QStringLiteral("FILE")},
        {QStringLiteral("metrics"), QStringLiteral("Address and port of a Prometheus metrics page (none by default)."),
         QStringLiteral("ADDR:PORT")},
        {QStringLiteral("trust-client-ip"),
         QStringLiteral("Publish the address a client names (IPLocal) instead of the one it connects from.")},
    });
    // Unknown options and missing values fail here, before any value is checked.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    // The caller gets no options, with the help text where an error would be.
    if (parser.isSet(QStringLiteral("help"))) {
        error = parser.helpText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument ") + parser.positionalArguments().front();
        return std::nullopt;
    }

    ServerOptions options;
    // When splitting fails, the host may already be written, but the options are discarded.
    if (parser.isSet(QStringLiteral("listen")) &&
        !splitListen(parser.value(QStringLiteral("listen")), options.listenHost, options.listenPort)) {
        error = QStringLiteral("--listen wants ADDR:PORT");
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("metrics")) &&
        !splitListen(parser.value(QStringLiteral("metrics")), options.metricsHost, options.metricsPort)) {
        error = QStringLiteral("--metrics wants ADDR:PORT");
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("login-key-file"))) {
        QFile key(parser.value(QStringLiteral("login-key-file")));
        // At most the first 4096 bytes become the key; an unreadable or empty file ends parsing.
        if (!key.open(QIODevice::ReadOnly) || (options.service.loginKey = key.read(4096)).isEmpty()) {
            error = QStringLiteral("--login-key-file cannot be read or is empty");
            return std::nullopt;
        }
    }
    if (parser.isSet(QStringLiteral("db")))
        options.db = parser.value(QStringLiteral("db"));
    // An option not given reads as an empty string, so bannerDir stays empty without --banner-dir.
    options.bannerDir = parser.value(QStringLiteral("banner-dir"));
    if (parser.isSet(QStringLiteral("min-version")))
        options.service.minVersion = parser.value(QStringLiteral("min-version")).toLatin1();

    // The current settings seed these numbers, so an option left out keeps its default. The
    // offline limit is taken in minutes and stored in seconds: --offline-after 35 becomes 2100.
    qint64 probe = -1, results = options.service.maxResults, minutes = options.service.offlineAfterSeconds / 60;
    qint64 files = options.service.maxFilesPerMember, threads = options.threads;
    // The chain stops at the first value out of its range, for example --max-upload under 1024 or
    // --threads over 256.
    const bool ok = number(parser, QStringLiteral("probe-port"), 0, 65535, probe) &&
                    number(parser, QStringLiteral("max-results"), 1, 100000, results) &&
                    number(parser, QStringLiteral("offline-after"), 1, 24 * 60, minutes) &&
                    number(parser, QStringLiteral("max-upload"), 1024, 1024LL * 1024 * 1024, options.maxUpload) &&
                    number(parser, QStringLiteral("max-files"), 1, 10000000, files) &&
                    number(parser, QStringLiteral("threads"), 1, 256, threads);
    if (!ok) {
        error = QStringLiteral("a number option is out of range");
        return std::nullopt;
    }
    options.probePort = int(probe);
    options.service.maxResults = int(results);
    options.service.offlineAfterSeconds = minutes * 60;
    options.service.maxFilesPerMember = int(files);
    // The parsed count is used only when --threads was given. Otherwise the database chosen above
    // picks it, since the seed value 0 is not a count.
    options.threads = parser.isSet(QStringLiteral("threads")) ? int(threads) : defaultThreads(options.db);
    // A flag without a value: present means true.
    options.service.trustClientIp = parser.isSet(QStringLiteral("trust-client-ip"));
    return options;
}
