// trovamesh-server end to end on loopback: our HttpClient and curl against the real program, on SQLite and
// on a throwaway PostgreSQL cluster.
#include "LongSearch.h"
#include "ServiceStore.h"
#include "net/HttpClient.h"
#include "server/ServerProcess.h"
#include "server/TestStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {
void ensureApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "test_server";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives until the program ends
}

struct Reply {
    int status = 0;
    QByteArray body;
};

// curl as the independent client: an HTTP/1.0 form POST, the reply's status and body.
// from: the loopback address the request leaves from (127.0.0.1 unless given).
Reply curlRequest(int port, const QString& path, const QByteArray* body, const QString& from = QString()) {
    QProcess curl;
    QStringList args{QStringLiteral("-s"), QStringLiteral("--http1.0"), QStringLiteral("-w"),
                     QStringLiteral("\n@@%{http_code}")};
    if (!from.isEmpty())
        args << QStringLiteral("--interface") << from;
    if (body != nullptr)
        args << QStringLiteral("-H") << QStringLiteral("Content-Type: application/x-www-form-urlencoded")
             << QStringLiteral("--data-binary") << QStringLiteral("@-");
    args << QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    curl.start(QStringLiteral("curl"), args);
    if (body != nullptr)
        curl.write(*body);
    curl.closeWriteChannel();
    curl.waitForFinished(30000);
    const QByteArray out = curl.readAllStandardOutput();
    const qsizetype mark = out.lastIndexOf("\n@@");
    if (mark < 0)
        return {};
    return {out.mid(mark + 3).toInt(), out.left(mark)};
}

QByteArray loginBody(const QByteArray& user, const QByteArray& password, const QByteArray& port,
                     const QByteArray& version = "2.65") {
    return "&Usuario=" + user + "&Contras=" + password + "&Version=" + version + "&IPLocal=127.0.0.1&Puerto=" + port;
}

QByteArray newUserBody(const QByteArray& nick, const QByteArray& password, const QByteArray& port) {
    return "Nick=" + nick + "&Pass=" + password + "&Email=" + nick + "%40correo.mx&Nombre=Nombre&Paterno=P" +
           "&Materno=M&IP=127.0.0.1&Puerto=" + port;
}

// One uploaded line as the client encodes it: BEL is %07, CR LF %0D%0A.
QByteArray fileLine(const QByteArray& name, const QByteArray& size, const QByteArray& title, const QByteArray& artist) {
    return name + "%07" + size + "%07" + title + "%07" + artist + "%070%0D%0A";
}

QByteArray postTo(ServerProcess& server, const QByteArray& script, const QByteArray& body) {
    HttpClient client;
    return client.post(QUrl(QStringLiteral("http://127.0.0.1:%1/bintrova/").arg(server.port()) +
                            QString::fromLatin1(script)),
                       body);
}

class ServiceFlow : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ensureApplication();
        if (!TestStore::available(GetParam()))
            GTEST_SKIP() << "PostgreSQL server binaries are not installed (/usr/lib/postgresql/*/bin)";
        QString error;
        ASSERT_TRUE(store_.make(GetParam(), error)) << error.toStdString();
        db_ = store_.address();
        dbFile_ = store_.file();
    }

    bool startServer(const QStringList& more = {}) {
        return server_.start(QStringList{QStringLiteral("--db"), db_} + more);
    }

    QByteArray post(const QByteArray& script, const QByteArray& body) {
        return postTo(server_, script, body);
    }

    Reply curlPost(const QByteArray& script, const QByteArray& body, const QString& from = QString()) {
        return curlRequest(server_.port(), QStringLiteral("/bintrova/") + QString::fromLatin1(script), &body, from);
    }

    // The service's own tables, read directly.
    QSqlDatabase& rows() { return store_.rows(); }

    TestStore store_;
    QString db_, dbFile_;
    ServerProcess server_;
};

TEST_P(ServiceFlow, AccountFlowGivesTheProtocolReplies) {
    ASSERT_TRUE(startServer());
    EXPECT_EQ(post("nuevo.php", newUserBody("ana", "clave1", "2121")), "Nuevo OK");
    EXPECT_EQ(post("nuevo.php", newUserBody("ana", "otra", "2121")), "Ya estas en la DB");
    // Empty names are allowed: only the nickname, password and e-mail are required.
    EXPECT_EQ(post("nuevo.php", "Nick=beto&Pass=clave2&Email=b%40c.mx&Nombre=&Paterno=&Materno=&IP=&Puerto=2122"),
              "Nuevo OK");

    EXPECT_EQ(post("login.php", loginBody("ana", "mala", "2121")), "No te la sabes");
    EXPECT_EQ(post("login.php", loginBody("zoe", "clave1", "2121")), "No te conozco mosco");
    EXPECT_EQ(post("login.php", loginBody("ana", "clave1", "2121", "2.64")), "No eres actual");
    EXPECT_EQ(post("login.php", loginBody("ana", "clave1", "2121")), "Login OK");
    EXPECT_EQ(post("login.php", loginBody("beto", "clave2", "2122")), "Login OK");

    // Two good lines and two bad ones (four fields; a size that is not a number).
    const QByteArray files = fileLine("Uno+Dos.mp3", "4000000", "Uno+Dos", "Los+Lobos") +
                             fileLine("Can%E7i%F3n+Tres.wav", "1234", "Canci%F3n%2C+tres", "Artista+desconocido") +
                             "malo%07123%07x%07y%0D%0A" + fileLine("otro.mp3", "12x", "Los+Lobos", "Los+Lobos") +
                             fileLine("sin+titulo.mp3", "5", "", "") +
                             fileLine("comillas.mp3", "7", "Dijo+%22hola%22", "5%80+%9F");
    EXPECT_EQ(post("recibedb.php", "Usuario=beto&Contras=clave2&Archivos=" + files), "DBRecv OK");
    EXPECT_EQ(post("recibedb.php", "Usuario=beto&Contras=mala&Archivos="), "No te la sabes");

    // Letter case ignored, the whole comma text as the client reads it.
    EXPECT_EQ(post("busca.php", "usuario=ana&cadena=LOBOS"),
              "\"nombre=Uno Dos.mp3\",tamanio=4000000,usuario=beto,ip=127.0.0.1,puerto=2122,conexiones=1,"
              "\"titulo=Uno Dos\",\"autor=Los Lobos\",tipo=mp3");
    EXPECT_EQ(post("busca.php", "usuario=ana&cadena=CI%D3N"),
              "\"nombre=Can\xE7i\xF3n Tres.wav\",tamanio=1234,usuario=beto,ip=127.0.0.1,puerto=2122,conexiones=1,"
              "\"titulo=Canci\xF3n, tres\",\"autor=Artista desconocido\",tipo=wav");
    EXPECT_EQ(post("busca.php", "usuario=ana&cadena=s%2C+t").count("\r\n"), 0);
    EXPECT_EQ(post("busca.php", "usuario=ana&cadena=o+D").count("nombre="), 1);
    EXPECT_EQ(post("busca.php", "usuario=ana&cadena=SIN+TIT"),
              "\"nombre=sin titulo.mp3\",tamanio=5,usuario=beto,ip=127.0.0.1,puerto=2122,conexiones=1,titulo=,autor=,"
              "tipo=mp3");
    // Quotes inside a quoted item are doubled; Windows-1252 letters go back as the bytes they came as.
    EXPECT_EQ(post("busca.php", "usuario=ana&cadena=HOLA"),
              "nombre=comillas.mp3,tamanio=7,usuario=beto,ip=127.0.0.1,puerto=2122,conexiones=1,"
              "\"titulo=Dijo \"\"hola\"\"\",\"autor=5\x80 \x9F\",tipo=mp3");
    // The searcher's own files are left out.
    EXPECT_EQ(post("busca.php", "usuario=beto&cadena=lobos"), "");
    // A second upload replaces the first.
    EXPECT_EQ(post("recibedb.php", "Usuario=beto&Contras=clave2&Archivos=" + fileLine("cuatro.mp3", "9", "x", "y")),
              "DBRecv OK");
    EXPECT_EQ(post("busca.php", "usuario=ana&cadena=lobos"), "");
    EXPECT_EQ(post("busca.php", "usuario=ana&cadena=CUATRO").count("nombre=cuatro.mp3"), 1);

    EXPECT_EQ(post("logout.php", loginBody("beto", "mala", "2122")), "No te la sabes");
    EXPECT_EQ(post("logout.php", loginBody("beto", "clave2", "2122")), "Logout OK");
    EXPECT_EQ(post("busca.php", "usuario=ana&cadena=cuatro"), "");
    EXPECT_EQ(server_.stop(), 0);
}

TEST_P(ServiceFlow, CurlSeesTheSameRepliesAndEachRequestIsLoggedOnce) {
    ASSERT_TRUE(startServer({QStringLiteral("--min-version"), QStringLiteral("2.66")}));
    const struct {
        QByteArray script, body, reply;
    } cases[] = {
        {"nuevo.php", newUserBody("caro", "pw_3", "2200"), "Nuevo OK"},
        {"nuevo.php", newUserBody("caro", "pw_3", "2200"), "Ya estas en la DB"},
        {"nuevo.php", newUserBody("Caro", "pw_3", "2200"), "Nick invalido"},
        {"login.php", loginBody("caro", "pw_3", "2200", "2.65"), "No eres actual"}, // 2.65 is older than 2.66
        {"login.php", loginBody("caro", "pw_3", "2200", "2.70"), "Login OK"},
        {"recibedb.php", "Usuario=caro&Contras=pw_3&Archivos=", "DBRecv OK"},
        {"busca.php", "usuario=nadie&cadena=nada+de+nada", ""},
        {"logout.php", loginBody("caro", "pw_3", "2200", "2.70"), "Logout OK"},
    };
    for (const auto& c : cases) {
        const Reply reply = curlPost(c.script, c.body);
        EXPECT_EQ(reply.status, 200) << c.script.constData();
        EXPECT_EQ(reply.body, c.reply) << c.script.constData() << " " << c.body.constData();
    }
    const Reply banner = curlRequest(server_.port(), QStringLiteral("/trovamesh/dbanner.gif"), nullptr);
    EXPECT_EQ(banner.status, 200);
    EXPECT_TRUE(banner.body.startsWith("GIF89a"));
    const Reply link = curlRequest(server_.port(), QStringLiteral("/trovamesh/durl.txt"), nullptr);
    EXPECT_EQ(link.body, QStringLiteral("http://127.0.0.1:%1/\r\n").arg(server_.port()).toLatin1());
    EXPECT_EQ(curlRequest(server_.port(), QStringLiteral("/bintrova/borra.php"), &link.body).status, 404);

    ASSERT_EQ(server_.stop(), 0);
    const QByteArray log = server_.log();
    EXPECT_EQ(log.count(" POST /bintrova/"), qsizetype(std::size(cases)) + 1);
    EXPECT_EQ(log.count(" GET /trovamesh/"), 2);
    EXPECT_FALSE(log.contains("pw_3"));
    EXPECT_TRUE(log.contains("trovamesh-server: stopped"));
}

TEST_P(ServiceFlow, NoClearPasswordIsStoredAndQuotesLogNobodyIn) {
    ASSERT_TRUE(startServer());
    const QByteArray secret = "secreto_unico_77";
    ASSERT_EQ(post("nuevo.php", newUserBody("dora", secret, "2300")), "Nuevo OK");
    ASSERT_EQ(post("login.php", loginBody("dora", secret, "2300")), "Login OK");

    const QByteArray quote = QByteArray("a' OR '1'='1").toPercentEncoding();
    EXPECT_EQ(post("login.php", loginBody(quote, quote, "2300")), "No te conozco mosco");
    EXPECT_EQ(post("login.php", loginBody("dora", quote, "2300")), "No te la sabes");
    EXPECT_EQ(post("recibedb.php", "Usuario=" + quote + "&Contras=" + quote + "&Archivos="), "No te conozco mosco");
    EXPECT_EQ(post("nuevo.php", newUserBody(quote, "x", "1")), "Nick invalido");
    EXPECT_EQ(post("busca.php", "usuario=" + quote + "&cadena=" + quote), "");
    EXPECT_EQ(post("busca.php", "usuario=x&cadena=%25%25%25"), ""); // wildcards are plain text

    QSqlQuery query(rows());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT * FROM members")));
    int members = 0;
    while (query.next()) {
        ++members;
        for (int i = 0; i < query.record().count(); ++i)
            EXPECT_FALSE(query.value(i).toString().contains(QString::fromLatin1(secret)));
        EXPECT_TRUE(query.value(QStringLiteral("pass_hash")).toString().startsWith(QLatin1String("$argon2id$")));
    }
    EXPECT_EQ(members, 1);
    ASSERT_EQ(server_.stop(), 0);
    EXPECT_FALSE(server_.log().contains(secret));
    if (!dbFile_.isEmpty()) {
        for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
            QFile file(dbFile_ + suffix);
            if (file.open(QIODevice::ReadOnly)) {
                EXPECT_FALSE(file.readAll().contains(secret)) << (dbFile_ + suffix).toStdString();
            }
        }
    }
}

TEST_P(ServiceFlow, SearchSkipsMembersWithoutALoginFor35MinutesAndCapsItsLines) {
    ASSERT_TRUE(startServer({QStringLiteral("--max-results"), QStringLiteral("3")}));
    for (const char* nick : {"eva", "fer"}) {
        ASSERT_EQ(post("nuevo.php", newUserBody(nick, "pw", "2400")), "Nuevo OK");
        ASSERT_EQ(post("login.php", loginBody(nick, "pw", "2400")), "Login OK");
    }
    QByteArray files;
    for (int i = 0; i < 5; ++i)
        files += fileLine("tema" + QByteArray::number(i) + ".mp3", "100", "Tema", "Banda");
    ASSERT_EQ(post("recibedb.php", "Usuario=fer&Contras=pw&Archivos=" + files), "DBRecv OK");
    EXPECT_EQ(post("busca.php", "usuario=eva&cadena=tema").count("nombre="), 3);

    const qint64 stale = QDateTime::currentSecsSinceEpoch() - 36 * 60;
    QSqlQuery age(rows());
    ASSERT_TRUE(age.prepare(QStringLiteral("UPDATE members SET last_seen = ? WHERE nick = ?")));
    age.addBindValue(stale);
    age.addBindValue(QStringLiteral("fer"));
    ASSERT_TRUE(age.exec()) << age.lastError().text().toStdString();
    EXPECT_EQ(post("busca.php", "usuario=eva&cadena=tema"), "");
    // The next relogin brings the files back.
    ASSERT_EQ(post("login.php", loginBody("fer", "pw", "2400")), "Login OK");
    EXPECT_EQ(post("busca.php", "usuario=eva&cadena=tema").count("conexiones=2"), 3);
}

TEST_P(ServiceFlow, ARepeatedUploadKeepsWhatStaysAndReplacesWhatChanged) {
    ASSERT_TRUE(startServer());
    for (const char* nick : {"hugo", "ines"}) {
        ASSERT_EQ(post("nuevo.php", newUserBody(nick, "pw", "2600")), "Nuevo OK");
        ASSERT_EQ(post("login.php", loginBody(nick, "pw", "2600")), "Login OK");
    }
    const auto upload = [&](const QByteArray& files) {
        return post("recibedb.php", "Usuario=hugo&Contras=pw&Archivos=" + files);
    };
    const auto names = [&](const QByteArray& text) {
        QByteArrayList found;
        for (const QByteArray& line : post("busca.php", "usuario=ines&cadena=" + text).split('\n'))
            if (!line.isEmpty())
                found << line.mid(line.indexOf("nombre=") + 7, line.indexOf(".mp3") - line.indexOf("nombre=") - 7) + "/" +
                             line.mid(line.indexOf("tamanio=") + 8, line.indexOf(",usuario") - line.indexOf("tamanio=") - 8);
        std::sort(found.begin(), found.end());
        return found;
    };
    const QByteArray same = fileLine("zeta+uno.mp3", "10", "t", "a");
    ASSERT_EQ(upload(same + same + fileLine("zeta+dos.mp3", "20", "t", "a") + fileLine("zeta+tres.mp3", "30", "t", "a")),
              "DBRecv OK");
    EXPECT_EQ(names("zeta"), (QByteArrayList{"zeta dos/20", "zeta tres/30", "zeta uno/10", "zeta uno/10"}));
    // One copy of a twice-shared file stays, one file is gone, one changed its size, one is new.
    ASSERT_EQ(upload(fileLine("zeta+cuatro.mp3", "40", "t", "a") + same + fileLine("zeta+tres.mp3", "31", "t", "a")),
              "DBRecv OK");
    EXPECT_EQ(names("zeta"), (QByteArrayList{"zeta cuatro/40", "zeta tres/31", "zeta uno/10"}));
    // A changed title is a changed file, and the search sees the new one only.
    ASSERT_EQ(upload(fileLine("zeta+cuatro.mp3", "40", "Nuevo+titulo", "a") + same + fileLine("zeta+tres.mp3", "31", "t", "a")),
              "DBRecv OK");
    EXPECT_EQ(names("nuevo+titulo"), QByteArrayList{"zeta cuatro/40"});
    EXPECT_EQ(names("zeta").size(), 3);
    ASSERT_EQ(upload(""), "DBRecv OK");
    EXPECT_TRUE(names("zeta").isEmpty());
    ASSERT_EQ(upload(same), "DBRecv OK");
    EXPECT_EQ(names("zeta"), QByteArrayList{"zeta uno/10"});
    if (GetParam() == "sqlite") {
        // The search index holds exactly the rows of the table.
        QSqlQuery check(rows());
        EXPECT_TRUE(check.exec(QStringLiteral("INSERT INTO files_search(files_search, rank) VALUES ('integrity-check', 1)")))
            << check.lastError().text().toStdString();
    }
}

// The names a search finds, in the order of the reply.
QByteArrayList foundNames(const QByteArray& reply) {
    QByteArrayList names;
    for (const QByteArray& line : reply.split('\n')) {
        const qsizetype from = line.indexOf("nombre=");
        if (from >= 0)
            names << line.mid(from + 7, line.indexOf(".mp3") + 4 - from - 7);
    }
    return names;
}

TEST_P(ServiceFlow, SearchTextsFindTheSameRowsInTheSameOrderOnBothStores) {
    ASSERT_TRUE(startServer({QStringLiteral("--max-results"), QStringLiteral("3")}));
    for (const char* nick : {"raul", "sara"}) {
        ASSERT_EQ(post("nuevo.php", newUserBody(nick, "pw", "2800")), "Nuevo OK");
        ASSERT_EQ(post("login.php", loginBody(nick, "pw", "2800")), "Login OK");
    }
    const QByteArray longTitle = QByteArray("abcde").repeated(51); // 255 bytes, the longest field
    QByteArray files = fileLine("Canci%F3n+%DAnica.mp3", "1", "t", "a") + fileLine("cancion+llana.mp3", "2", "t", "a") +
                       fileLine("100%25+%C9xito.mp3", "3", "t", "a") + fileLine("1000+maneras.mp3", "4", "t", "a") +
                       fileLine("mi_tema.mp3", "5", "t", "a") + fileLine("mi+tema.mp3", "6", "t", "a") +
                       fileLine("comillas.mp3", "7", "Di+%22hola%22+ya", "a") +
                       fileLine("barra.mp3", "8", "uno%5Cdos", "a") + fileLine("largo.mp3", "9", longTitle, "a") +
                       fileLine("estrella.mp3", "10", "a*b?c", "a");
    for (int i = 0; i < 5; ++i)
        files += fileLine("serie+" + QByteArray::number(i) + ".mp3", "11", "Serie", "Serie");
    // Every other three letters of "tramo dos" are in the first name, the whole text only in the second.
    files += fileLine("tramo+uno+dos.mp3", "12", "t", "a") + fileLine("otro+tramo+dos.mp3", "13", "t", "a");
    // PostgreSQL's index holds each blank as an x.
    files += fileLine("luxmore.mp3", "14", "t", "a") + fileLine("tu+mama.mp3", "15", "t", "a");
    ASSERT_EQ(post("recibedb.php", "Usuario=raul&Contras=pw&Archivos=" + files), "DBRecv OK");

    const struct {
        QByteArray text; // as the client encodes it
        QByteArrayList names;
    } cases[] = {
        {"canci%F3n", {"Canción Única.mp3"}},
        {"CANCI%D3N", {"Canción Única.mp3"}},
        {"%DANICA", {"Canción Única.mp3"}},
        {"cancion", {"cancion llana.mp3"}}, // accents are not folded
        {"100%25", {"100% Éxito.mp3"}},
        {"0%25+%C9", {"100% Éxito.mp3"}},
        {"0%25", {}}, // shorter than three characters: nothing, as the client never sends it
        {"%25%25%25", {}},
        {"i_t", {"mi_tema.mp3"}},
        {"___", {}},
        {"%22hola%22", {"comillas.mp3"}},
        {"o%5Cd", {"barra.mp3"}},
        {"*b%3F", {"estrella.mp3"}},
        {"***", {}},
        {longTitle, {"largo.mp3"}},
        {longTitle.left(254) + "x", {}},
        {"  serie  ", {"serie 0.mp3", "serie 1.mp3", "serie 2.mp3"}}, // trimmed; at most --max-results
        {"ema", {"mi_tema.mp3", "mi tema.mp3"}},
        {"tramo+dos", {"otro tramo dos.mp3"}},
        {"TRAMO+DOS", {"otro tramo dos.mp3"}},
        {"CANCI%D3N+%DANICA", {"Canción Única.mp3"}},
        {"cancion+%DAnica", {}},
        {"u+m", {"tu mama.mp3"}},
        {"uxm", {"luxmore.mp3"}},
        {"LUXMORE.MP3", {"luxmore.mp3"}},
        {"otro+tramo+dos.mp3", {"otro tramo dos.mp3"}},
        // No three letters or digits in a row: every name holds it; the first three in the table's order.
        {".mp", {"Canción Única.mp3", "cancion llana.mp3", "100% Éxito.mp3"}},
    };
    // Before the server's first sample of the files, and after it, when long texts go by their rarest trigrams
    // and common short ones, on PostgreSQL, by the table.
    for (const char* when : {"unsampled", "sampled"}) {
        if (QByteArray(when) == "sampled")
            std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // the upkeep samples every second till then
        for (const auto& c : cases) {
            QByteArrayList expected;
            for (const QByteArray& name : c.names)
                expected << QString::fromUtf8(name).toLatin1();
            EXPECT_EQ(foundNames(post("busca.php", "usuario=sara&cadena=" + c.text)), expected)
                << c.text.constData() << ' ' << when;
        }
    }
}

TEST_P(ServiceFlow, BodiesOverTheirLimitAreRefused) {
    ASSERT_TRUE(startServer({QStringLiteral("--max-upload"), QStringLiteral("40000")}));
    ASSERT_EQ(post("nuevo.php", newUserBody("gil", "pw", "2500")), "Nuevo OK");
    QByteArray files;
    while (files.size() < 50000)
        files += fileLine("relleno.mp3", "1", "t", "a");
    EXPECT_EQ(curlPost("recibedb.php", "Usuario=gil&Contras=pw&Archivos=" + files).status, 413);
    EXPECT_EQ(curlPost("login.php", loginBody("gil", "pw", "2500") + QByteArray(20000, 'x')).status, 413);
    EXPECT_THROW(post("busca.php", "usuario=gil&cadena=" + QByteArray(20000, 'a')), HttpError);
    // Under the limits everything still works.
    // A form body well over 8 KiB under the upload limit, through both clients.
    EXPECT_EQ(curlPost("recibedb.php", "Usuario=gil&Contras=pw&Archivos=" + files.left(30000)).body, "DBRecv OK");
    EXPECT_EQ(post("recibedb.php", "Usuario=gil&Contras=pw&Archivos=" + files.left(30000)), "DBRecv OK");
    EXPECT_EQ(curlPost("login.php", loginBody("gil", "pw", "2500")).body, "Login OK");
}

TEST_P(ServiceFlow, GuessingWaitsButTheRightPasswordFromElsewhereDoesNot) {
    ASSERT_TRUE(startServer());
    ASSERT_EQ(post("nuevo.php", newUserBody("lola", "buena", "2900")), "Nuevo OK");
    const auto timed = [&](const QByteArray& password, const QString& from, qint64& ms) {
        QElapsedTimer clock;
        clock.start();
        const Reply reply = curlPost("login.php", loginBody("lola", password, "2900"), from);
        ms = clock.elapsed();
        return reply.body;
    };
    qint64 ms = 0;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(timed("mala" + QByteArray::number(i), QStringLiteral("127.0.0.1"), ms), "No te la sabes");
    EXPECT_EQ(timed("mala5", QStringLiteral("127.0.0.1"), ms), "No te la sabes");
    EXPECT_GE(ms, 1000) << "the sixth wrong password in ten minutes";
    EXPECT_EQ(timed("buena", QStringLiteral("127.0.0.2"), ms), "Login OK");
    EXPECT_LT(ms, 1000) << "the right password from another address";
    // The member's failures slow a wrong password from a fresh address too.
    EXPECT_EQ(timed("mala6", QStringLiteral("127.0.0.3"), ms), "No te la sabes");
    EXPECT_GE(ms, 1000);
    ASSERT_EQ(server_.stop(), 0);
    EXPECT_FALSE(server_.log().contains("mala"));
}

TEST_P(ServiceFlow, AListOverMaxFilesIsRefusedWholeAndTheEarlierOneStays) {
    ASSERT_TRUE(startServer({QStringLiteral("--max-files"), QStringLiteral("3")}));
    for (const char* nick : {"memo", "nico"}) {
        ASSERT_EQ(post("nuevo.php", newUserBody(nick, "pw", "3000")), "Nuevo OK");
        ASSERT_EQ(post("login.php", loginBody(nick, "pw", "3000")), "Login OK");
    }
    QByteArray files;
    for (int i = 0; i < 3; ++i)
        files += fileLine("antes" + QByteArray::number(i) + ".mp3", "1", "t", "a");
    ASSERT_EQ(post("recibedb.php", "Usuario=memo&Contras=pw&Archivos=" + files), "DBRecv OK");
    files.clear();
    for (int i = 0; i < 4; ++i)
        files += fileLine("despues" + QByteArray::number(i) + ".mp3", "1", "t", "a");
    files += "malo%0D%0A"; // a bad line is not a file
    EXPECT_EQ(post("recibedb.php", "Usuario=memo&Contras=pw&Archivos=" + files),
              "La lista tiene 4 archivos; el m\xE1ximo es 3.");
    EXPECT_EQ(foundNames(post("busca.php", "usuario=nico&cadena=antes")).size(), 3);
    EXPECT_TRUE(foundNames(post("busca.php", "usuario=nico&cadena=despues")).isEmpty());
}

TEST_P(ServiceFlow, ASlowClientHoldsNoRequestThread) {
    ASSERT_TRUE(startServer({QStringLiteral("--threads"), QStringLiteral("1")}));
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, quint16(server_.port()));
    ASSERT_TRUE(slow.waitForConnected(5000));
    slow.write("POST /bintrova/busca.php HTTP/1.0\r\nContent-Length: 100\r\n\r\nusuario=x&cad");
    ASSERT_TRUE(slow.waitForBytesWritten(5000));
    // The one request thread still answers everybody else.
    EXPECT_EQ(post("busca.php", "usuario=x&cadena=nada+de+nada"), "");
    EXPECT_EQ(curlPost("login.php", loginBody("nadie", "pw", "1")).body, "No te conozco mosco");
    EXPECT_EQ(slow.state(), QAbstractSocket::ConnectedState);
}

TEST_P(ServiceFlow, MetricsCountRequestsAndShowTheCommunity) {
    ASSERT_TRUE(startServer({QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:0")}));
    const auto scrape = [&] { return curlRequest(server_.metricsPort(), QStringLiteral("/metrics"), nullptr); };
    const auto value = [](const QByteArray& page, const QByteArray& name) {
        for (const QByteArray& line : page.split('\n'))
            if (line.startsWith(name + ' '))
                return line.mid(name.size() + 1).toDouble();
        return -1.0;
    };
    ASSERT_EQ(post("nuevo.php", newUserBody("olmo", "pw", "3100")), "Nuevo OK");
    ASSERT_EQ(post("login.php", loginBody("olmo", "pw", "3100")), "Login OK");
    ASSERT_EQ(post("recibedb.php", "Usuario=olmo&Contras=pw&Archivos=" + fileLine("uno.mp3", "1", "t", "a") +
                                       fileLine("dos.mp3", "1", "t", "a")),
              "DBRecv OK");
    const Reply first = scrape();
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(value(first.body, "trovamesh_members_online"), 1);
    EXPECT_EQ(value(first.body, "trovamesh_files"), 2);
    EXPECT_EQ(value(first.body, "trovamesh_requests_total{kind=\"login\"}"), 1);
    EXPECT_EQ(value(first.body, "trovamesh_requests_total{kind=\"busca\"}"), -1);
    EXPECT_TRUE(first.body.contains("# TYPE trovamesh_request_seconds histogram"));

    post("busca.php", "usuario=x&cadena=uno");
    post("busca.php", "usuario=x&cadena=dos");
    EXPECT_EQ(curlPost("busca.php", "usuario=x&cadena=" + QByteArray(20000, 'a')).status, 413);
    for (int i = 0; i < 6; ++i)
        post("login.php", loginBody("olmo", "mal", "3100"));
    const Reply second = scrape();
    EXPECT_EQ(value(second.body, "trovamesh_requests_total{kind=\"busca\"}"), 3);
    EXPECT_EQ(value(second.body, "trovamesh_request_failures_total{kind=\"busca\"}"), 1);
    EXPECT_EQ(value(second.body, "trovamesh_request_seconds_count{kind=\"busca\"}"), 3);
    EXPECT_EQ(value(second.body, "trovamesh_request_seconds_bucket{kind=\"busca\",le=\"+Inf\"}"), 3);
    EXPECT_EQ(value(second.body, "trovamesh_requests_total{kind=\"login\"}"), 7);
    EXPECT_EQ(value(second.body, "trovamesh_login_waits_total"), 1);
    EXPECT_GE(value(second.body, "trovamesh_login_wait_seconds_total"), 1);
    EXPECT_EQ(curlRequest(server_.metricsPort(), QStringLiteral("/bintrova/busca.php"), nullptr).status, 404);
}

TEST_P(ServiceFlow, TwoProcessesOverOneStoreAreOneCommunity) {
    QTemporaryDir folder;
    QFile key(folder.filePath(QStringLiteral("key")));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("un secreto compartido");
    key.close();
    const QStringList shared{QStringLiteral("--login-key-file"), key.fileName()};
    ASSERT_TRUE(startServer(shared));
    ServerProcess other;
    ASSERT_TRUE(other.start(QStringList{QStringLiteral("--db"), db_} + shared));
    ASSERT_EQ(post("nuevo.php", newUserBody("pia", "pw", "3200")), "Nuevo OK");
    ASSERT_EQ(postTo(other, "nuevo.php", newUserBody("quim", "pw", "3200")), "Nuevo OK");
    ASSERT_EQ(post("login.php", loginBody("pia", "pw", "3200")), "Login OK");
    ASSERT_EQ(post("recibedb.php", "Usuario=pia&Contras=pw&Archivos=" + fileLine("compartida.mp3", "1", "t", "a")),
              "DBRecv OK");
    EXPECT_EQ(foundNames(postTo(other, "busca.php", "usuario=quim&cadena=compartida")),
              QByteArrayList{"compartida.mp3"});
    // The password that passed in one process is remembered in the other.
    ASSERT_EQ(postTo(other, "login.php", loginBody("pia", "pw", "3200")), "Login OK");
    EXPECT_TRUE(other.log().contains("user=pia online at 127.0.0.1:3200 (remembered)"));
    ASSERT_EQ(postTo(other, "logout.php", loginBody("pia", "pw", "3200")), "Logout OK");
    EXPECT_EQ(post("busca.php", "usuario=quim&cadena=compartida"), "");
    // Guesses through one process slow the next through the other.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(post("login.php", loginBody("quim", "mal", "3200")), "No te la sabes");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(postTo(other, "login.php", loginBody("quim", "mal", "3200")), "No te la sabes");
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(other.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServiceFlow, ::testing::Values(std::string("sqlite"), std::string("postgresql")),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

TEST(ServiceFiles, AStoreWithTheOldIndexTriggersLosesThemAndStaysWhole) {
    ensureApplication();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("old.db"));
    {
        // The search index as earlier versions kept it: one trigger per inserted and per deleted row.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* sql :
             {"CREATE TABLE files (id INTEGER PRIMARY KEY, member_id BIGINT NOT NULL, nombre TEXT NOT NULL, "
              "tamanio BIGINT NOT NULL, titulo TEXT NOT NULL, autor TEXT NOT NULL, tipo TEXT NOT NULL)",
              "CREATE VIRTUAL TABLE files_search USING fts5(nombre, titulo, autor, content='files', "
              "content_rowid='id', tokenize='trigram')",
              "CREATE TRIGGER files_search_add AFTER INSERT ON files BEGIN INSERT INTO files_search(rowid, nombre, "
              "titulo, autor) VALUES (new.id, new.nombre, new.titulo, new.autor); END",
              "CREATE TRIGGER files_search_drop AFTER DELETE ON files BEGIN INSERT INTO files_search(files_search, "
              "rowid, nombre, titulo, autor) VALUES ('delete', old.id, old.nombre, old.titulo, old.autor); END"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--db"), QStringLiteral("sqlite:") + file}));
    const auto post = [&server](const QByteArray& script, const QByteArray& body) {
        return postTo(server, script, body);
    };
    ASSERT_EQ(post("nuevo.php", newUserBody("olga", "pw", "2700")), "Nuevo OK");
    ASSERT_EQ(post("nuevo.php", newUserBody("paco", "pw", "2700")), "Nuevo OK");
    ASSERT_EQ(post("login.php", loginBody("olga", "pw", "2700")), "Login OK");
    ASSERT_EQ(post("login.php", loginBody("paco", "pw", "2700")), "Login OK");
    ASSERT_EQ(post("recibedb.php", "Usuario=olga&Contras=pw&Archivos=" + fileLine("viejo.mp3", "1", "t", "a")),
              "DBRecv OK");
    ASSERT_EQ(post("recibedb.php", "Usuario=olga&Contras=pw&Archivos=" + fileLine("nuevo.mp3", "2", "t", "a")),
              "DBRecv OK");
    EXPECT_EQ(post("busca.php", "usuario=paco&cadena=viejo"), "");
    EXPECT_EQ(post("busca.php", "usuario=paco&cadena=nuevo").count("nombre=nuevo.mp3"), 1);
    ASSERT_EQ(server.stop(), 0);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO files_search(files_search, rank) VALUES ('integrity-check', 1)")))
            << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
}

TEST(ServiceFiles, APostgresqlStoreWithTheOldIndexGainsTheLoweredColumnAndFindsItsFiles) {
    ensureApplication();
    if (!TestStore::available("postgresql"))
        GTEST_SKIP() << "PostgreSQL server binaries are not installed (/usr/lib/postgresql/*/bin)";
    TestStore store;
    QString error;
    ASSERT_TRUE(store.make("postgresql", error)) << error.toStdString();
    {
        // The tables and search index as earlier versions made them, with one member's file in them.
        QSqlQuery q(store.rows());
        for (const char* sql :
             {"CREATE EXTENSION IF NOT EXISTS pg_trgm",
              "CREATE TABLE members (id BIGSERIAL PRIMARY KEY, nick TEXT NOT NULL UNIQUE, pass_hash TEXT NOT "
              "NULL, "
              "email TEXT NOT NULL, nombre TEXT NOT NULL, paterno TEXT NOT NULL, materno TEXT NOT NULL, "
              "ip TEXT NOT NULL, puerto INTEGER NOT NULL, online INTEGER NOT NULL DEFAULT 0, "
              "last_seen BIGINT NOT NULL DEFAULT 0, logins BIGINT NOT NULL DEFAULT 0)",
              "CREATE TABLE files (id BIGSERIAL PRIMARY KEY, member_id BIGINT NOT NULL REFERENCES "
              "members(id) "
              "ON DELETE CASCADE, nombre TEXT NOT NULL, tamanio BIGINT NOT NULL, titulo TEXT NOT NULL, "
              "autor TEXT NOT NULL, tipo TEXT NOT NULL)",
              "CREATE INDEX files_search ON files USING gin "
              "((nombre || chr(1) || titulo || chr(1) || autor) gin_trgm_ops)",
              "INSERT INTO members (nick, pass_hash, email, nombre, paterno, materno, ip, puerto) "
              "VALUES ('olga', 'x', 'o@c.mx', '', '', '', '127.0.0.1', 2700)",
              "INSERT INTO files (member_id, nombre, tamanio, titulo, autor, tipo) "
              "SELECT id, 'Viejo Éxito.mp3', 1, 't', 'a', '0' FROM members"})
            ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << q.lastError().text().toStdString();
    }
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--db"), store.address()}));
    const auto post = [&server](const QByteArray& script, const QByteArray& body) {
        return postTo(server, script, body);
    };
    ASSERT_EQ(post("nuevo.php", newUserBody("paco", "pw", "2700")), "Nuevo OK");
    ASSERT_EQ(post("login.php", loginBody("paco", "pw", "2700")), "Login OK");
    QSqlQuery online(store.rows());
    ASSERT_TRUE(online.exec(
        QStringLiteral("UPDATE members SET online = 1, last_seen = (SELECT last_seen FROM members "
                       "WHERE nick = 'paco') WHERE nick = 'olga'")));
    EXPECT_EQ(post("busca.php", "usuario=paco&cadena=O+%C9X").count("nombre=Viejo \xC9xito.mp3"), 1);
    EXPECT_EQ(post("busca.php", "usuario=paco&cadena=viejo+%C9xito.mp3").count("usuario=olga"), 1);
    ASSERT_EQ(server.stop(), 0);
    QSqlQuery index(store.rows());
    ASSERT_TRUE(index.exec(QStringLiteral("SELECT indexname FROM pg_indexes WHERE tablename = 'files' "
                                          "AND indexname LIKE 'files_s%' OR indexname = 'files_words'")));
    QStringList names;
    while (index.next())
        names << index.value(0).toString();
    EXPECT_EQ(names, QStringList{QStringLiteral("files_words")});
}

TEST(ServiceFiles, TheFilesSampleGivesAFileAfterAGapNoMoreThanItsShare) {
    ensureApplication();
    QTemporaryDir folder;
    ServiceStore store(
        *StoreAddress::parse(QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("s.db"))));
    store.open();
    const auto addMember = [&store](const QString& nick) {
        ServiceStore::NewMember member;
        member.nick = nick;
        member.passHash = "x";
        EXPECT_TRUE(store.addMember(member));
        return store.findMember(nick)->id;
    };
    const auto list = [](const QString& first, const QString& rest) {
        QList<SharedFile> files{{first, 1, QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("mp3")}};
        for (int i = 1; i < 3000; ++i)
            files.append({rest.arg(i), 1, QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("mp3")});
        return files;
    };
    const qint64 ines = addMember(QStringLiteral("ines"));
    const qint64 juan = addMember(QStringLiteral("juan"));
    store.replaceFiles(ines, list(QStringLiteral("viejo.mp3"), QStringLiteral("viejo %1.mp3")));
    store.replaceFiles(juan, list(QStringLiteral("raro.mp3"), QStringLiteral("otro %1.mp3")));
    // Ines's new list takes ids after Juan's, which leaves 3,000 ids without a file before "raro".
    store.replaceFiles(ines, list(QStringLiteral("nuevo.mp3"), QStringLiteral("nuevo %1.mp3")));
    store.upkeep();
    const auto sample = store.trigramCounts();
    ASSERT_TRUE(sample);
    EXPECT_GT(sample->rows(), 1000);
    EXPECT_LT(sample->share({QStringLiteral("raro")}), 0.01); // one file in 6,000
    EXPECT_EQ(sample->share({QStringLiteral("viejo")}), 0);
}

TEST(ServiceFiles, BannerFolderReplacesTheBuiltInFiles) {
    ensureApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir(folder.path()).mkdir(QStringLiteral("banner"));
    QFile gif(folder.filePath(QStringLiteral("banner/dbanner.gif")));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write("GIF89a-our-own");
    gif.close();
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--db"), QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("t.db")),
                              QStringLiteral("--banner-dir"), folder.filePath(QStringLiteral("banner"))}));
    HttpClient client;
    const QString base = QStringLiteral("http://127.0.0.1:%1/trovamesh/").arg(server.port());
    EXPECT_EQ(client.get(QUrl(base + QStringLiteral("dbanner.gif"))), "GIF89a-our-own");
    // No durl.txt in the folder: not served, so a client calls the service unavailable.
    EXPECT_THROW(client.get(QUrl(base + QStringLiteral("durl.txt"))), HttpError);
    EXPECT_EQ(server.stop(), 0);
}

TEST(ServiceFiles, ProbeLetsOnlyAnonymousIn) {
    ensureApplication();
    QTemporaryDir folder;
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--db"), QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("t.db")),
                              QStringLiteral("--probe-port"), QStringLiteral("0")}));
    const auto dialogue = [&](const QByteArray& user) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(server.probePort()));
        QByteArray seen;
        const auto readLine = [&] {
            while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
            }
            seen += socket.readLine().left(3) + ' ';
        };
        readLine();
        for (const QByteArray& line : {"USER " + user, QByteArray("PASS sonaro@trovamesh.mx"), QByteArray("QUIT")}) {
            socket.write(line + "\r\n");
            readLine();
        }
        return seen;
    };
    EXPECT_EQ(dialogue("anonymous"), "220 331 230 221 ");
    EXPECT_EQ(dialogue("ana"), "220 331 530 221 ");
    EXPECT_EQ(server.stop(), 0);
}
} // namespace
