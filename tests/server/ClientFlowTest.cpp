// Our client classes against the real trovamesh-server on loopback, on SQLite and on PostgreSQL: the
// registration window, the interactive login with its upload, a search, the logout; a quoted nickname;
// sonaro-share online from its start to its SIGTERM.
#include "net/FtpClient.h"
#include "net/NetTestSupport.h"
#include "server/ServerProcess.h"
#include "server/TestStore.h"
#include "share/SearchResult.h"
#include "share/SearchText.h"
#include "share/SharedFolders.h"
#include "share/TfNewUser.h"
#include "share/TrovameshClient.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The exact text the registration window reports for a nickname that already exists. It is
// compared whole, so any change to the service's wording breaks these tests.
const QString kTaken =
    QStringLiteral("El nombre de usuario que has elegido ya ha sido tomado por otro usuario, por favor, elige otro.");
// The message a successful registration reports; the tests expect it as the only message.
const QString kWelcome = QStringLiteral("Has sido dado(a) de alta en Trovamesh.");

// Song bytes ending in an ID3v1 block with this title and artist (Windows-1252, as the block holds them).
QByteArray taggedSong(int size, const QByteArray& title, const QByteArray& artist) {
    // leftJustified with truncation makes title and artist exactly 30 bytes each, zero-padded. The
    // 63 bytes so far are padded to 127, and one last byte makes the usual 128-byte block. For
    // size 1234, that gives 1106 filler bytes and then the tag, so the file is exactly size bytes
    // long.
    QByteArray tag = "TAG" + title.leftJustified(30, '\0', true) + artist.leftJustified(30, '\0', true);
    tag = tag.leftJustified(127, '\0') + char(12);
    return QByteArray(size - tag.size(), 'x') + tag;
}

// One member's program: a data folder of its own and the client, with what it tells its user kept.
struct Member {
    // A separate temporary folder per member, used both as data folder and download folder, so two
    // members never share state files.
    TempFolder dir;
    QStringList errors, infos;
    // Declared last, so the client is destroyed before the message lists its hooks write into and
    // before its folder.
    std::unique_ptr<TrovameshClient> client;

    Member(int servicePort, int probePort, const QByteArray& nick, const QByteArray& password) {
        ServiceConfig c;
        c.userName = nick;
        c.password = password;
        c.downloadFolder = QFile::encodeName(dir.path());
        c.pickInterface = true;
        c.interfaceAddress = "127.0.0.1";
        c.serviceHost = QStringLiteral("127.0.0.1:%1").arg(servicePort);
        c.probeHost = QStringLiteral("127.0.0.1:%1").arg(probePort);
        c.dataFolder = dir.path();
        ServiceMessages m;
        m.error = [this](const QString& t) { errors << t; };
        m.info = [this](const QString& t) { infos << t; };
        client = std::make_unique<TrovameshClient>(c, m);
    }

    // Shares a folder of made-up songs and lists it in DirsComp.dat; the login scans it.
    void share(const QList<std::pair<QString, QByteArray>>& songs) {
        // The songs are written before Login scans them. The folder is listed with a trailing
        // slash, encoded with the file-name encoding.
        QDir().mkpath(dir.file(QStringLiteral("musica")));
        for (const auto& [name, bytes] : songs)
            dir.write(QStringLiteral("musica/") + name, bytes);
        writeDirsComp(dirsCompPath(dir.path()), {QFile::encodeName(dir.file(QStringLiteral("musica/")))});
    }

    // Posts the member's own nickname and the text to busca.php. A nonzero status fails the check
    // but the reply is still parsed, which yields an empty list when nothing came back.
    QList<SearchResult> search(const QString& text) {
        const PostResult r = client->post("busca.php", searchBody(client->config().userName, text));
        EXPECT_EQ(r.status, 0) << r.message.toStdString();
        QList<SearchResult> found;
        for (const QByteArray& line : SearchResult::replyLines(r.reply))
            found << SearchResult::fromReplyLine(line);
        return found;
    }

    // The logout job the service thread runs at closing, run here; answers what it left to show.
    ServiceNotice logout() {
        // The notice is shared so the job can fill it in. An empty job fails the check, and the
        // default notice is answered.
        auto notice = std::make_shared<ServiceNotice>();
        const auto job = client->beginLogout(notice);
        EXPECT_TRUE(bool(job));
        if (job)
            job();
        return *notice;
    }
};

// Parameterised by store kind. Each test gets a fresh store and a server on it; probe port 0 lets
// the server pick its probe port.
class ClientFlow : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ensureApplication();
        // The PostgreSQL instance is skipped when its binaries are absent, so the suite still
        // passes on SQLite alone.
        if (!TestStore::available(GetParam()))
            GTEST_SKIP() << "PostgreSQL server binaries are not installed (/usr/lib/postgresql/*/bin)";
        QString error;
        ASSERT_TRUE(store_.make(GetParam(), error)) << error.toStdString();
        ASSERT_TRUE(server_.start({QStringLiteral("--db"), store_.address(), QStringLiteral("--probe-port"),
                                   QStringLiteral("0")}))
            << server_.log().constData();
    }

    std::unique_ptr<Member> member(const QByteArray& nick, const QByteArray& password) {
        return std::make_unique<Member>(server_.port(), server_.probePort(), nick, password);
    }

    // Fills in and confirms the registration window, which first finds the interface through the
    // service's FTP probe; answers the window's messages.
    QStringList registerThroughWindow(const QString& nick, const QString& password, bool* closed = nullptr,
                                      QStringList* registered = nullptr) {
        // A throwaway Member with an empty nick and password supplies the client the window
        // drives. With pickInterface turned off, the window must find the interface through the
        // probe, which the check after the click confirms.
        Member m(server_.port(), server_.probePort(), {}, {});
        m.client->config().pickInterface = false;
        FtpClient worker;
        QStringList errors;
        TfNewUser::Hooks hooks;
        hooks.error = [&](const QString& t) { errors << t; };
        hooks.registered = [&](const QString& n, const QString& p) {
            if (registered != nullptr)
                *registered << n << p;
        };
        TfNewUser form(*m.client, worker, hooks);
        form.show();
        form.eNombre->setText(QStringLiteral("María"));
        form.ePaterno->setText(QStringLiteral("Núñez"));
        form.eMaterno->setText(QString());
        form.eNick->setText(nick);
        form.eContra->setText(password);
        form.eReContra->setText(password);
        form.eMail->setText(nick + QStringLiteral("@correo.mx"));
        // The messages and the window's visibility are read right after the click, so registration
        // must have finished by then.
        form.sbOK->click();
        EXPECT_FALSE(m.client->config().interfaceAddress.isEmpty()) << "the probe found no interface";
        // The window closes only on success, so closed tells a welcome apart from a refusal shown
        // in the still-open window.
        if (closed != nullptr)
            *closed = !form.isVisible();
        return errors;
    }

    // Whether the service counts the member as online, read from its own table.
    bool onlineInStore(const QString& nick) {
        // A failed query, a missing row and a value other than 1 all read as offline.
        QSqlQuery query(store_.rows());
        query.prepare(QStringLiteral("SELECT online FROM members WHERE nick = ?"));
        query.addBindValue(nick);
        return query.exec() && query.next() && query.value(0).toInt() == 1;
    }

    TestStore store_;
    ServerProcess server_;
};

// Registers ana_1 and beto, and checks that a second ana_1 is refused. beto then shares and logs
// in, ana_1 searches his files, and beto logs out. The test ends by checking that no password
// reached the store or the log.
TEST_P(ClientFlow, RegisterLogInUploadSearchAndLogOut) {
    bool closed = false;
    QStringList registered;
    EXPECT_EQ(registerThroughWindow(QStringLiteral("ana_1"), QStringLiteral("clave_ana"), &closed, &registered),
              QStringList{kWelcome});
    EXPECT_TRUE(closed);
    EXPECT_EQ(registered, (QStringList{QStringLiteral("ana_1"), QStringLiteral("clave_ana")}));
    EXPECT_EQ(registerThroughWindow(QStringLiteral("ana_1"), QStringLiteral("otra"), &closed),
              QStringList{kTaken});
    EXPECT_FALSE(closed);
    ASSERT_EQ(registerThroughWindow(QStringLiteral("beto"), QStringLiteral("clave_beto")), QStringList{kWelcome});

    auto beto = member("beto", "clave_beto");
    beto->share({{QStringLiteral("Los Lobos - La Bamba.mp3"), QByteArray(3000, 'x')},
                 {QStringLiteral("cuna.mp3"), taggedSong(1234, "Canci\xF3n de cuna", "Brahms")},
                 {QStringLiteral("notas.txt"), QByteArray(10, 'x')}});
    // The file port beto announces; ana's results must report it back as puerto.
    beto->client->setServerPort(2122);
    beto->client->Login();
    EXPECT_TRUE(beto->errors.isEmpty() && beto->infos.isEmpty()) << beto->errors.join('|').toStdString()
                                                                 << beto->infos.join('|').toStdString();
    ASSERT_TRUE(beto->client->loggedIn());
    // A non-empty file list shows the login's scan found something to upload.
    EXPECT_EQ(QFile(srdFilesPath(beto->dir.path())).size() > 0, true);
    // After the first answer the client talks to the address that answered.
    EXPECT_EQ(beto->client->serviceBase().toString(), QStringLiteral("http://127.0.0.1:%1/bintrova/").arg(server_.port()));

    auto ana = member("ana_1", "clave_ana");
    ana->client->Login(); // no shared folders: nothing to upload
    ASSERT_TRUE(ana->client->loggedIn()) << ana->errors.join('|').toStdString() << ana->infos.join('|').toStdString();

    const QList<SearchResult> lobos = ana->search(QStringLiteral("LOBOS"));
    ASSERT_EQ(lobos.size(), 1);
    EXPECT_EQ(lobos[0].nombre, QStringLiteral("Los Lobos - La Bamba.mp3"));
    EXPECT_EQ(lobos[0].bytes, QStringLiteral("3000"));
    EXPECT_EQ(lobos[0].usuario, QStringLiteral("beto"));
    EXPECT_EQ(lobos[0].ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(lobos[0].puerto, QStringLiteral("2122"));
    EXPECT_EQ(lobos[0].tipo, QStringLiteral("mp3"));
    // Found through the ID3 title, not the file name: "cuna.mp3" does not contain "ción de".
    const QList<SearchResult> cuna = ana->search(QStringLiteral("ción de"));
    ASSERT_EQ(cuna.size(), 1);
    EXPECT_EQ(cuna[0].nombre, QStringLiteral("cuna.mp3"));
    EXPECT_EQ(cuna[0].titulo, QStringLiteral("Canción de cuna"));
    EXPECT_EQ(cuna[0].autor, QStringLiteral("Brahms"));
    EXPECT_TRUE(ana->search(QStringLiteral("notas")).isEmpty()); // not a song: never shared
    EXPECT_TRUE(beto->search(QStringLiteral("lobos")).isEmpty()); // one's own files are left out

    // The relogin of every 30 minutes goes through silently.
    EXPECT_NO_THROW(beto->client->Relogin());

    // After logout, beto is offline in the store, ana_1 stays online and beto's files drop out of
    // searches.
    const ServiceNotice bye = beto->logout();
    EXPECT_EQ(bye.kind, ServiceNotice::Kind::None) << bye.text.toStdString();
    EXPECT_FALSE(beto->client->loggedIn());
    EXPECT_FALSE(onlineInStore(QStringLiteral("beto")));
    EXPECT_TRUE(onlineInStore(QStringLiteral("ana_1")));
    EXPECT_TRUE(ana->search(QStringLiteral("lobos")).isEmpty());

    // Neither password is anywhere in the members' rows.
    QSqlQuery rows(store_.rows());
    // Reads every column of every row as text and looks for the passwords' shared prefix. There
    // are two rows, one per accepted registration, since the repeated ana_1 was refused.
    ASSERT_TRUE(rows.exec(QStringLiteral("SELECT * FROM members")));
    int count = 0;
    while (rows.next()) {
        ++count;
        for (int i = 0; i < rows.record().count(); ++i) {
            EXPECT_FALSE(rows.value(i).toString().contains(QStringLiteral("clave_")));
        }
    }
    EXPECT_EQ(count, 2);
    // stop answers the server's exit code. The log is then checked for the passwords and for store
    // upkeep failures.
    EXPECT_EQ(server_.stop(), 0);
    EXPECT_FALSE(server_.log().contains("clave_"));
    // The index upkeep ran beside the requests without a failure.
    EXPECT_FALSE(server_.log().contains("store upkeep")) << server_.log().constData();
}

// A second server on the same store limits each member to two files. eva's one-file list is
// accepted, and a later login as eva with three files is refused with the service's message. fede
// then still finds the first list. strict is started without a probe port, so members keep the
// first server's probe.
TEST_P(ClientFlow, AListOverTheServicesLimitIsShownAndTheEarlierOneStays) {
    ASSERT_EQ(registerThroughWindow(QStringLiteral("eva"), QStringLiteral("clave_eva")), QStringList{kWelcome});
    ASSERT_EQ(registerThroughWindow(QStringLiteral("fede"), QStringLiteral("clave_fede")), QStringList{kWelcome});
    ServerProcess strict; // the same community, allowing two files a member
    ASSERT_TRUE(strict.start({QStringLiteral("--db"), store_.address(), QStringLiteral("--max-files"), QStringLiteral("2")}));
    auto eva = std::make_unique<Member>(strict.port(), server_.probePort(), "eva", "clave_eva");
    eva->share({{QStringLiteral("primera.mp3"), QByteArray(100, 'x')}});
    eva->client->Login();
    ASSERT_TRUE(eva->client->loggedIn());

    auto later = std::make_unique<Member>(strict.port(), server_.probePort(), "eva", "clave_eva");
    later->share({{QStringLiteral("uno.mp3"), QByteArray(100, 'x')},
                  {QStringLiteral("dos.mp3"), QByteArray(100, 'x')},
                  {QStringLiteral("tres.mp3"), QByteArray(100, 'x')}});
    // Login throws when the list is refused, so reaching ADD_FAILURE means it went through.
    try {
        later->client->Login();
        ADD_FAILURE() << "the login went through";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("El servidor ha rechazado la base de datos: \"La lista tiene 3 archivos; el máximo "
                                 "es 2.\""));
    }
    EXPECT_FALSE(later->client->loggedIn());
    auto fede = std::make_unique<Member>(strict.port(), server_.probePort(), "fede", "clave_fede");
    fede->client->Login();
    ASSERT_TRUE(fede->client->loggedIn());
    EXPECT_EQ(fede->search(QStringLiteral("primera")).size(), 1);
    // tres.mp3 was never indexed, while primera.mp3 still is.
    EXPECT_TRUE(fede->search(QStringLiteral("tres")).isEmpty());
}

// Nicknames and passwords containing quotes must be refused as an invalid nickname or a wrong
// password and must never log in as dora. Both Login and Relogin are checked, and at the end no
// member at all is online.
TEST_P(ClientFlow, AQuotedNicknameLogsNobodyIn) {
    ASSERT_EQ(registerThroughWindow(QStringLiteral("dora"), QStringLiteral("secreto")), QStringList{kWelcome});
    const QByteArray quote = "a' OR '1'='1";
    const struct {
        QByteArray nick, password;
        QString error, relogin;
    } cases[] = {
        {quote, quote, QStringLiteral("El nombre de usuario a' OR '1'='1! es invalido, por favor revisalo."),
         QStringLiteral("Nombre de usuario invalido.")},
        {"dora", quote,
         QStringLiteral("La contraseña que has especificado es incorrecta, intenta escribiendola de nuevo."),
         QStringLiteral("Contraseña incorrecta.")},
        {"dora' --", "secreto", QStringLiteral("El nombre de usuario dora' --! es invalido, por favor revisalo."),
         QStringLiteral("Nombre de usuario invalido.")},
    };
    for (const auto& c : cases) {
        auto m = member(c.nick, c.password);
        m->client->Login();
        // Login reports through the error hook and leaves the member logged out, while Relogin
        // throws with its own wording; each case checks both.
        EXPECT_EQ(m->errors, QStringList{c.error}) << c.nick.constData();
        EXPECT_FALSE(m->client->loggedIn());
        try {
            m->client->Relogin();
            ADD_FAILURE() << "relogin went through for " << c.nick.constData();
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Ha ocurrido un error al comunicarme con el servidor: ") + c.relogin);
        }
    }
    EXPECT_FALSE(onlineInStore(QStringLiteral("dora")));
    QSqlQuery online(store_.rows());
    ASSERT_TRUE(online.exec(QStringLiteral("SELECT COUNT(*) FROM members WHERE online <> 0")));
    ASSERT_TRUE(online.next());
    EXPECT_EQ(online.value(0).toInt(), 0);
}

// Runs the sonaro-share tool as a child with its own home holding sonaro.ini and DirsComp.dat. The
// password goes on standard input, and closing the write channel lets the tool see its end.
TEST_P(ClientFlow, ShareToolGoesOnlineServesAndLogsOutOnSigterm) {
    ASSERT_EQ(registerThroughWindow(QStringLiteral("pepe"), QStringLiteral("s3creto")), QStringList{kWelcome});
    ASSERT_EQ(registerThroughWindow(QStringLiteral("ana"), QStringLiteral("clave")), QStringList{kWelcome});

    TempFolder folder;
    QDir().mkpath(folder.file(QStringLiteral("home")));
    QDir().mkpath(folder.file(QStringLiteral("musica")));
    folder.write(QStringLiteral("musica/Tema del tool.mp3"), QByteArray(4321, 'y'));
    const QString data = folder.file(QStringLiteral("home/"));
    writeDirsComp(dirsCompPath(data), {QFile::encodeName(folder.file(QStringLiteral("musica/")))});
    // The file port the tool announces; ana's search must report it back.
    const quint16 filePort = freePort();
    folder.write(QStringLiteral("home/sonaro.ini"),
                 "NombreUsuario=pepe\r\nDirDescargas=/tmp/\r\nMostrarComboTCP=si\r\nInterfazTCP=127.0.0.1\r\n"
                 "PuertoServidor=" + QByteArray::number(filePort) + "\r\nServidorTrovamesh=127.0.0.1:" +
                     QByteArray::number(server_.port()) + "\r\n");

    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SONARO_HOME"), data);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(SONARO_SHARE_TOOL), {QStringLiteral("online"), QStringLiteral("--password-stdin")});
    tool.write("s3creto\n");
    tool.closeWriteChannel();
    QByteArray out;
    // Standard output is gathered on every poll. The wait also stops if the tool exits early, and
    // the next assertion then shows its output and errors.
    ASSERT_TRUE(waitUntil([&] {
        out += tool.readAllStandardOutput();
        return out.contains("En Trovamesh como pepe") || tool.state() == QProcess::NotRunning;
    }, 60000));
    ASSERT_TRUE(out.contains("En Trovamesh como pepe")) << out.constData() << tool.readAllStandardError().constData();
    EXPECT_TRUE(onlineInStore(QStringLiteral("pepe")));

    auto ana = member("ana", "clave");
    ana->client->Login();
    ASSERT_TRUE(ana->client->loggedIn());
    const QList<SearchResult> found = ana->search(QStringLiteral("del tool"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].usuario, QStringLiteral("pepe"));
    EXPECT_EQ(found[0].puerto, QString::number(filePort));
    EXPECT_EQ(found[0].bytes, QStringLiteral("4321"));

    // terminate sends SIGTERM on Unix. The tool must log out and exit with 0, which the store, a
    // new search and the server's log each confirm.
    tool.terminate();
    ASSERT_TRUE(tool.waitForFinished(15000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    EXPECT_FALSE(onlineInStore(QStringLiteral("pepe")));
    EXPECT_TRUE(ana->search(QStringLiteral("del tool")).isEmpty());
    EXPECT_TRUE(server_.log().contains("user=pepe offline"));
}

// Names each instance after its backend, e.g.
// Backends/ClientFlow.RegisterLogInUploadSearchAndLogOut/sqlite.
INSTANTIATE_TEST_SUITE_P(Backends, ClientFlow, ::testing::Values(std::string("sqlite"), std::string("postgresql")),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

} // namespace
