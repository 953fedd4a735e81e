// The community client: form encoding, the requests on the wire, the replies of login, upload, relogin and
// logout, the banner check, the remembered service address and the logout at closing.
#include "ScriptedService.h"
#include "net/FtpClient.h"
#include "net/FtpServer.h"
#include "net/NetError.h"
#include "net/NetTestSupport.h"
#include "share/FormEncode.h"
#include "share/SharedFolders.h"
#include "share/THiloTM.h"
#include "share/TrovameshClient.h"
#include "share/TrovameshConnect.h"
#include "support/TempFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// One message the client gave its user, with kind "error" or "info". The defaulted == lets whole
// vectors of them be compared.
struct Said {
    QString kind, text;
    bool operator==(const Said&) const = default;
};
// GoogleTest finds this PrintTo overload through argument-dependent lookup and uses it to show
// Said values in failure messages.
void PrintTo(const Said& s, std::ostream* os) { *os << s.kind.toStdString() << ": " << s.text.toStdString(); }

// A client of the scripted service, with what it tells its user recorded.
struct Session {
    TempFolder dir;
    ScriptedService web;
    std::vector<Said> said;
    QList<QUrl> opened;
    std::unique_ptr<TrovameshClient> client;

    explicit Session(bool silent = false) : web(silent) {
        ensureApplication();
        ServiceConfig c;
        c.userName = "pepe";
        // A password holding &, = and a space makes the encoding visible in every body, as
        // a%26b%3Dc+d.
        c.password = "a&b=c d";
        c.downloadFolder = "/tmp/";
        c.pickInterface = true;
        c.interfaceAddress = "127.0.0.1";
        c.serviceHost = QStringLiteral("localhost:%1").arg(web.port());
        c.dataFolder = dir.path();
        ServiceMessages m;
        m.error = [this](const QString& t) { said.push_back({QStringLiteral("error"), t}); };
        m.info = [this](const QString& t) { said.push_back({QStringLiteral("info"), t}); };
        m.openUrl = [this](const QUrl& u) { opened << u; };
        client = std::make_unique<TrovameshClient>(c, m);
        // This port is sent as Puerto in the login and logout bodies.
        client->setServerPort(2121);
    }
    void answer(const QByteArray& script, const QByteArray& body) { web.reply("/bintrova/" + script, {200, body, {}}); }
    // Returns the body of the first request to script. "(not sent)" can never be a real body, so a
    // comparison against it fails with readable text.
    QByteArray bodyOf(const QByteArray& script) const {
        for (const auto& r : web.requests())
            if (r.path == "/bintrova/" + script)
                return r.body;
        return "(not sent)";
    }
};

// The expected login body starts with '&'. The dots of the address are %2E because FormEncode
// keeps only letters, digits and the space.
const QByteArray kLoginBody = "&Usuario=pepe&Contras=a%26b%3Dc+d&Version=2.65&IPLocal=127%2E0%2E0%2E1&Puerto=2121";

} // namespace

// Every other byte becomes %XX in uppercase hex, including "-._@", and the space becomes '+'. An
// empty input gives an empty output.
TEST(FormEncode, EncodesEveryByteButLettersDigitsAndSpace) {
    const struct {
        QByteArray in, out;
    } cases[] = {
        {"&", "%26"}, {"=", "%3D"}, {" ", "+"}, {"\x07", "%07"}, {"\r\n", "%0D%0A"}, {"aZ09", "aZ09"},
        {"-._@", "%2D%2E%5F%40"}, {"\xE1", "%E1"}, {"\xFF", "%FF"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormEncode(c.in), c.out) << c.in.toHex().toStdString();
    // A QString is encoded one byte per character, so á is sent as the single byte %E1.
    EXPECT_EQ(FormEncode(QStringLiteral("á")), "%E1");
    EXPECT_EQ(FormEncode(QStringLiteral("canción ñ")), "canci%F3n+%F1");
}

TEST(ServiceRequest, IsHttp10WithTheFiveHeadersInOrderAndTheBodyAsIs) {
    Session s;
    s.answer("login.php", "whatever");
    // A 200 answer gives status 0 and the message "OK", and returns the reply body unchanged.
    const PostResult r = s.client->post("login.php", s.client->loginBody());
    ASSERT_EQ(r.status, 0) << r.message.toStdString();
    EXPECT_EQ(r.message, QStringLiteral("OK"));
    EXPECT_EQ(r.reply, "whatever");
    const auto requests = s.web.requests();
    ASSERT_EQ(requests.size(), 1);
    // Host still carries localhost, because the first request goes to the configured name.
    const QByteArray expected = "POST /bintrova/login.php HTTP/1.0\r\n"
                                "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "User-Agent: Mozilla/3.0 (compatible)\r\n"
                                "Host: localhost:" + QByteArray::number(s.web.port()) + "\r\n"
                                "Content-Length: " + QByteArray::number(kLoginBody.size()) + "\r\n\r\n" + kLoginBody;
    EXPECT_EQ(requests[0].bytes, expected);
}

TEST(ServiceRequest, TheNextRequestGoesToTheAddressAndPortThatAnswered) {
    Session s;
    s.answer("login.php", "x");
    // Before any answer, the base uses the configured name.
    const QUrl before = s.client->serviceBase();
    EXPECT_EQ(before.host(), QStringLiteral("localhost"));
    ASSERT_EQ(s.client->post("login.php", "a").status, 0);
    const QUrl after = s.client->serviceBase();
    // After an answer, the base becomes the IP address and port that answered.
    EXPECT_EQ(after.toString(), QStringLiteral("http://127.0.0.1:%1/bintrova/").arg(s.web.port()));
    ASSERT_EQ(s.client->post("login.php", "b").status, 0);
    const auto requests = s.web.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[1].head.contains("\r\nHost: 127.0.0.1:" + QByteArray::number(s.web.port()) + "\r\n"))
        << requests[1].head.toStdString();
}

TEST(ServiceRequest, AFailureGivesTheTransportCodeAndText) {
    Session s;
    // Only a failing answer is tested here: a 404 gives its code as status and a message starting
    // with that code.
    const PostResult r = s.client->post("nada.php", "a"); // the scripted service answers 404
    EXPECT_EQ(r.status, 404);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("404")));
    // A failed request leaves the configured name in place.
    EXPECT_EQ(s.client->serviceBase().host(), QStringLiteral("localhost")); // nothing remembered
}

TEST(Login, EachReplyGivesItsMessage) {
    // The too-old message ends with the service's root URL, the same URL that is opened.
    const QString tooOld = QStringLiteral("Truco dice:\r\n  \"No eres actual\"\r\n\r\nRazón: Esta versión de Sonaro es muy "
                                          "vieja para poder usar Trovamesh, puedes encontrar una nueva versión en ");
    const struct {
        QByteArray reply;
        QString kind, text;
    } cases[] = {
        {"No te conozco mosco", "error", "El nombre de usuario pepe! es invalido, por favor revisalo."},
        {"No te la sabes", "error",
         "La contraseña que has especificado es incorrecta, intenta escribiendola de nuevo."},
        {"No eres actual", "info", tooOld + "http://localhost:PORT/"},
        {"Login OK\r\n", "info", "Login OK\r\n"},
        {"Servicio en mantenimiento", "info", "Servicio en mantenimiento"},
    };
    for (const auto& c : cases) {
        Session s;
        s.answer("login.php", c.reply);
        s.client->Login();
        // PORT in the expected text stands for the scripted service's port, known only at run
        // time.
        const QString text = QString(c.text).replace(QStringLiteral("PORT"), QString::number(s.web.port()));
        EXPECT_EQ(s.said, (std::vector<Said>{{c.kind, text}})) << c.reply.toStdString();
        EXPECT_FALSE(s.client->loggedIn());
        // In every case only login.php is requested, so no upload follows a failed login.
        EXPECT_EQ(s.web.paths(), QByteArrayList{"/bintrova/login.php"});
        EXPECT_EQ(s.bodyOf("login.php"), kLoginBody);
        // Only the version reply opens a URL.
        const QList<QUrl> opened = c.reply == "No eres actual"
                                       ? QList<QUrl>{QUrl(QStringLiteral("http://localhost:%1/").arg(s.web.port()))}
                                       : QList<QUrl>{};
        EXPECT_EQ(s.opened, opened);
    }
}

TEST(Login, LoginOkUploadsTheFileLinesAndGoesOnline) {
    Session s;
    s.answer("login.php", "Login OK");
    s.answer("recibedb.php", "DBRecv OK");
    // Without DirsComp.dat the scan leaves this SrdFiles.dat as it is.
    s.dir.write(QStringLiteral("SrdFiles.dat"), "*/musica/\r\na b.mp3\x07" "12\x07t\x07" "a\x07" "0\r\n*/otra/\r\n");
    // onLoggedIn must run exactly once, and only after a successful upload.
    int online = 0;
    s.client->onLoggedIn = [&] { ++online; };
    s.client->Login();
    EXPECT_TRUE(s.said.empty());
    EXPECT_TRUE(s.client->loggedIn());
    EXPECT_EQ(online, 1);
    // Folder lines starting with '*' are left out. The file line is form-encoded: the space
    // becomes '+', the dot %2E, each separator byte %07 and CRLF %0D%0A.
    EXPECT_EQ(s.bodyOf("recibedb.php"),
              "Usuario=pepe&Contras=a%26b%3Dc+d&Archivos=a+b%2Emp3%0712%07t%07a%070%0D%0A");
}

TEST(Login, FolderLinesOnlyUploadAnEmptyList) {
    Session s;
    s.answer("login.php", "Login OK");
    s.answer("recibedb.php", "DBRecv OK");
    s.dir.write(QStringLiteral("SrdFiles.dat"), "*/musica/\r\n*/otra/\r\n");
    s.client->Login();
    // With only folder lines the upload is still sent, with an empty Archivos, and the login
    // succeeds.
    EXPECT_EQ(s.bodyOf("recibedb.php"), "Usuario=pepe&Contras=a%26b%3Dc+d&Archivos=");
    EXPECT_TRUE(s.client->loggedIn());
}

TEST(Login, ARejectedUploadKeepsTheUserOffline) {
    Session s;
    s.answer("login.php", "Login OK");
    s.answer("recibedb.php", "Muy grande");
    s.dir.write(QStringLiteral("SrdFiles.dat"), "*/m/\r\n");
    // A rejected upload throws rather than being shown as a message, and the exception text quotes
    // the reply.
    try {
        s.client->Login();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("El servidor ha rechazado la base de datos: \"Muy grande\""));
    }
    EXPECT_FALSE(s.client->loggedIn());
}

TEST(Login, NoServiceIsAnErrorMessage) {
    Session s;
    // A port from freePort, where the test starts no service.
    s.client->config().serviceHost = QStringLiteral("127.0.0.1:%1").arg(freePort());
    s.client->Login();
    ASSERT_EQ(s.said.size(), 1u);
    EXPECT_EQ(s.said[0].kind, QStringLiteral("error"));
    // Such an error is shown once, as an error message starting with the login-failure prefix.
    EXPECT_TRUE(s.said[0].text.startsWith(QStringLiteral("Error al entrar a Trovamesh:"))) << s.said[0].text.toStdString();
}

TEST(Relogin, RaisesEachRejection) {
    const QString prefix = QStringLiteral("Ha ocurrido un error al comunicarme con el servidor: ");
    const struct {
        QByteArray reply;
        QString error;
    } cases[] = {
        {"Login OK", {}},
        {"No te conozco mosco", prefix + "Nombre de usuario invalido."},
        {"No te la sabes", prefix + "Contraseña incorrecta."},
        {"No eres actual", prefix + "Version antigua de Sonaro."},
        {"Otra cosa", "Otra cosa"},
    };
    for (const auto& c : cases) {
        Session s;
        s.answer("login.php", c.reply);
        QString raised;
        // Relogin raises where Login shows messages. "Login OK" raises nothing, and an unknown
        // reply is raised as it is, without the prefix.
        try {
            s.client->Relogin();
        } catch (const std::exception& e) {
            raised = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(raised, c.error);
        EXPECT_EQ(s.web.paths(), QByteArrayList{"/bintrova/login.php"}); // no upload
    }
}

TEST(ServiceButton, MissingSettingsShowTheLastOneMissing) {
    ServiceConfig c;
    c.downloadFolder = "/tmp/";
    // With both user name and password missing, the password message is the one shown.
    EXPECT_EQ(missingServiceSettings(c), QStringLiteral("No has definido una contraseña para Trovamesh."));
    c.password = "x";
    EXPECT_EQ(missingServiceSettings(c), QStringLiteral("No has definido un nombre de usuario para Trovamesh."));
    c.userName = "u";
    c.downloadFolder.clear();
    // With user and password set, an empty download folder gives its own message; with all three
    // set, the result is an empty string.
    EXPECT_EQ(missingServiceSettings(c), QStringLiteral("No has definido un directorio de descargas."));
    c.downloadFolder = "/tmp/";
    EXPECT_EQ(missingServiceSettings(c), QString());
}

namespace {
struct Connect {
    QStringList errors, general, statuses;
    QString banner;
    // Records what each hook reports: errors, general errors, status texts and the saved banner
    // path.
    ConnectHooks hooks() {
        ConnectHooks h;
        h.error = [this](const QString& t) { errors << t; };
        h.generalError = [this](const QString& t) { general << t; };
        h.status = [this](const QString& t) { statuses << t; };
        h.bannerLoaded = [this](const QString& p) { banner = p; };
        return h;
    }
};

THiloTM::Setup serverSetup(const TempFolder& dir) {
    THiloTM::Setup setup;
    setup.dataFolder = dir.path();
    // Each THiloTM server takes its first port from freePort.
    setup.firstPort = [] { return int(freePort()); };
    return setup;
}
} // namespace

TEST(ServiceButton, GoesOnlineWithBannerServerAndLogin) {
    Session s;
    // The banner and the link file come from /trovamesh/; only the first line of durl.txt becomes
    // the banner link.
    s.web.reply("/trovamesh/dbanner.gif", {200, "GIF89a-banner", {}});
    s.web.reply("/trovamesh/durl.txt", {200, "http://comunidad.example.org/\r\nsegunda\r\n", {}});
    s.answer("login.php", "Login OK");
    THiloTM service(serverSetup(s.dir));
    Connect c;
    EXPECT_TRUE(connectToService(*s.client, service, c.hooks()));
    EXPECT_TRUE(c.errors.isEmpty() && c.general.isEmpty()) << c.errors.join(QLatin1Char('|')).toStdString()
                                                             << c.general.join(QLatin1Char('|')).toStdString();
    // The status texts begin with the connecting message and end empty.
    EXPECT_EQ(c.statuses.first(), QStringLiteral("Conectando a la red..."));
    EXPECT_EQ(c.statuses.last(), QString());
    // The banner is saved as Banner.gif in the data folder, and no dURL.txt is left behind.
    EXPECT_EQ(c.banner, s.dir.file(QStringLiteral("Banner.gif")));
    EXPECT_EQ(s.dir.read(QStringLiteral("Banner.gif")), "GIF89a-banner");
    EXPECT_FALSE(QFile::exists(s.dir.file(QStringLiteral("dURL.txt"))));
    EXPECT_EQ(s.client->bannerLink(), QUrl(QStringLiteral("http://comunidad.example.org/")));
    EXPECT_TRUE(service.server().isListening());
    // The client takes the listening server's port and sends it as Puerto in the login body.
    EXPECT_EQ(s.client->serverPort(), service.server().port());
    EXPECT_TRUE(s.bodyOf("login.php").endsWith("&Puerto=" + QByteArray::number(service.server().port())));
}

TEST(ServiceButton, AMissingOrRedirectedBannerMeansNoService) {
    const QString noBanner = QStringLiteral("No se encontró el archivo dbanner.gif, servicio no disponible.");
    const QString noLink = QStringLiteral("No se encontró el archivo dURL.txt, servicio no disponible.");
    const struct {
        ScriptedService::Reply banner, link, elsewhere;
        QString general;
    } cases[] = {
        {{302, {}, "/otra.html"}, {200, "http://x/", {}}, {200, "<html>", {}}, noBanner},
        {{200, {}, {}}, {200, "http://x/", {}}, {}, noBanner},
        {{200, "GIF89a", {}}, {301, {}, "/otra.html"}, {200, "<html>", {}}, noLink},
        {{200, "GIF89a", {}}, {200, {}, {}}, {}, noLink},
    };
    for (const auto& k : cases) {
        Session s;
        s.web.reply("/trovamesh/dbanner.gif", k.banner);
        s.web.reply("/trovamesh/durl.txt", k.link);
        s.web.reply("/otra.html", k.elsewhere);
        s.answer("login.php", "Login OK");
        THiloTM service(serverSetup(s.dir));
        Connect c;
        EXPECT_FALSE(connectToService(*s.client, service, c.hooks()));
        EXPECT_EQ(c.general, QStringList{k.general});
        // A missing file stops everything before the login, and no server is left listening.
        EXPECT_FALSE(s.web.paths().contains("/bintrova/login.php"));
        EXPECT_FALSE(service.server().isListening());
    }
}

TEST(ServiceButton, NoServiceAtAllIsTheConnectionMessage) {
    Session s;
    s.client->config().serviceHost = QStringLiteral("127.0.0.1:%1").arg(freePort());
    THiloTM service(serverSetup(s.dir));
    Connect c;
    EXPECT_FALSE(connectToService(*s.client, service, c.hooks()));
    ASSERT_EQ(c.errors.size(), 1);
    // When nothing answers at all, the connection message is followed by the error text.
    EXPECT_TRUE(c.errors[0].startsWith(QStringLiteral(
        "No me pude conectar a la red, es probable que no estes conectado(a) a Internet\r\n\r\nError: ")));
}

TEST(DetectInterface, NoProbeServerMeansTheSystemCannotBeReached) {
    Session s;
    s.client->config().probeHost = QStringLiteral("127.0.0.1:%1").arg(freePort());
    // Starts from an address that is not this machine's; the test expects it to be cleared.
    s.client->config().interfaceAddress = "10.255.255.254"; // not this machine's: cleared
    FtpClient worker;
    try {
        s.client->DetectInterface(worker);
        FAIL() << "no error";
    } catch (const HttpError& e) {
        // The failure is an HttpError with code 255 and a fixed text.
        EXPECT_EQ(e.code(), 255);
        EXPECT_EQ(e.text(), QStringLiteral("No se puede alcanzar el sistema."));
    }
    EXPECT_TRUE(s.client->config().interfaceAddress.isEmpty());
}

TEST(DetectInterface, TheFirstAddressThatLogsInIsKept) {
    Session s;
    FtpServer probe;
    probe.setListenAddress(QHostAddress::LocalHost);
    probe.setPort(freePort());
    probe.setBanner("220 prueba");
    FtpServerHooks hooks;
    QByteArrayList users;
    // The probe accepts only "anonymous" and records every user that tries to log in.
    hooks.authenticate = [&](FtpSession&, const QByteArray& user, const QByteArray&) {
        users << user;
        return user == "anonymous";
    };
    probe.setHooks(hooks);
    ASSERT_TRUE(probe.start());
    s.client->config().probeHost = QStringLiteral("127.0.0.1:%1").arg(probe.port());
    s.client->config().interfaceAddress = "127.0.0.1"; // tried first
    FtpClient worker;
    s.client->DetectInterface(worker);
    EXPECT_EQ(s.client->config().interfaceAddress, "127.0.0.1");
    // One attempt only: the configured address is tried first, succeeds and is kept.
    EXPECT_EQ(users, QByteArrayList{"anonymous"});
}

TEST(Shutdown, ClosingWhileOnlineLogsOutOnTheServiceThread) {
    Session s;
    s.answer("login.php", "Login OK");
    s.answer("logout.php", "Logout OK");
    s.client->Login();
    ASSERT_TRUE(s.client->loggedIn());
    THiloTM service(serverSetup(s.dir));
    auto notice = std::make_shared<ServiceNotice>();
    // beginLogout's result is handed to Stop, which must succeed. The logout body equals the login
    // body.
    EXPECT_TRUE(service.Stop(s.client->beginLogout(notice)));
    EXPECT_FALSE(s.client->loggedIn());
    EXPECT_EQ(s.web.paths().last(), "/bintrova/logout.php");
    EXPECT_EQ(s.bodyOf("logout.php"), kLoginBody);
    // "Logout OK" leaves the notice empty.
    EXPECT_EQ(notice->kind, ServiceNotice::Kind::None);
    // Logged out already: nothing more is sent.
    EXPECT_FALSE(s.client->beginLogout(notice));
}

TEST(Shutdown, LogoutRepliesBecomeMessages) {
    const struct {
        QByteArray reply;
        ServiceNotice::Kind kind;
        QString text;
    } cases[] = {
        {"No te conozco mosco", ServiceNotice::Kind::Error, "El nombre de usuario pepe! es invalido, por favor revisalo."},
        {"No te la sabes", ServiceNotice::Kind::Error,
         "La contraseña que has especificado es incorrecta, intenta escribiendola de nuevo."},
        {"Adios", ServiceNotice::Kind::Info, "Adios"},
    };
    for (const auto& c : cases) {
        Session s;
        s.answer("login.php", "Login OK");
        s.answer("logout.php", c.reply);
        s.client->Login();
        THiloTM service(serverSetup(s.dir));
        auto notice = std::make_shared<ServiceNotice>();
        EXPECT_TRUE(service.Stop(s.client->beginLogout(notice)));
        EXPECT_EQ(notice->kind, c.kind);
        EXPECT_EQ(notice->text, c.text);
    }
}

TEST(Shutdown, AServiceThatNeverAnswersOrIsGoneDoesNotHoldTheClosing) {
    for (const bool gone : {false, true}) {
        Session s;
        s.answer("login.php", "Login OK");
        s.client->Login();
        ASSERT_TRUE(s.client->loggedIn());
        if (gone)
            s.web.close();
        else
            s.web.goSilent();
        THiloTM service(serverSetup(s.dir));
        auto notice = std::make_shared<ServiceNotice>();
        QElapsedTimer clock;
        clock.start();
        // Whether the service is silent or gone, stopping takes less than 8000 ms and leaves an
        // error notice with the logout-failure prefix.
        EXPECT_TRUE(service.Stop(s.client->beginLogout(notice)));
        EXPECT_LT(clock.elapsed(), 8000) << (gone ? "gone" : "silent");
        EXPECT_EQ(notice->kind, ServiceNotice::Kind::Error);
        EXPECT_TRUE(notice->text.startsWith(QStringLiteral("Error al salir de Trovamesh:"))) << notice->text.toStdString();
    }
}
