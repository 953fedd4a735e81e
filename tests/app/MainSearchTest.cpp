// The main window's search box: "Buscar!" and Enter open the search window, which searches the box's text.
#include "app/ScriptedAccount.h"
#include "app/QuietStartup.h"
#include "app/TfMain.h"
#include "common/MessageBoxes.h"
#include "share/EnterCounter.h"
#include "share/ScriptedService.h"
#include "share/SharedFolders.h"
#include "share/TfBusqueda.h"
#include "share/TrovameshClient.h"
#include "share/TrovameshPage.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>

// Test object for the main window's search box; boxes_ gathers the text of every message box the
// window shows, so a test can check what the user was told instead of a dialog waiting on the
// screen.
class MainSearchTest : public QObject {
    Q_OBJECT

    QStringList boxes_;

    // Brings the main window online against the scripted service.
    void goOnline(TfMain& main, ScriptedService& web) {
        // The login and logout replies are scripted before the account is pointed at the service
        // and the button is pressed.
        answerLoginAndLogout(web);
        pointAccountAt(main, web, "pepe", "/tmp/");
        main.sbTMusicClick();
        // Checked right after sbTMusicClick returns, so the login has to be over by the time the
        // click handler finishes.
        QVERIFY(main.serviceClient() != nullptr && main.serviceClient()->loggedIn());
    }

    // How many requests the scripted service has taken on the search path; a test compares this
    // count before and after an action to tell whether a search went out.
    qsizetype searches(const ScriptedService& web) const { return web.paths().count("/bintrova/busca.php"); }

private Q_SLOTS:
    // The session bus address names a socket that does not exist, so the window reaches no desktop
    // bus during these tests.
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); }
    void init() {
        boxes_.clear();
        // Each message is recorded and answered Ok straight away, so no box stops the test waiting
        // for a click.
        setMessageInterceptor([this](MessageKind, const QString& text, MessageButtons) {
            boxes_ << text;
            return MessageButton::Ok;
        });
    }
    // The interceptor is removed so the next test starts without this one's list.
    void cleanup() { setMessageInterceptor(nullptr); }

    void searchBoxLooksAsTheUserExpects() {
        TempFolder dir;
        TfMain main(quietStartup(dir));
        QLineEdit* box = main.trovameshPage()->searchBox();
        QCOMPARE(box->maxLength(), 255);
        QCOMPARE(box->toolTip(), QStringLiteral("Escribe aquí el autor o titulo de una canción que quieras buscar"));
        QCOMPARE(main.trovameshPage()->searchButton()->toolTip(), QStringLiteral("Haz click aquí para realizar la busqueda"));
    }

    void buscarOpensOneWindowThatSearchesTheBoxText() {
        ScriptedService web;
        // One result row in the reply: file name, size in bytes and the sharing user.
        web.reply("/bintrova/busca.php", {200, "nombre=a.mp3,tamanio=2048,usuario=eva", {}});
        TempFolder dir;
        TfMain main(quietStartup(dir));
        main.show();
        goOnline(main, web);
        // No search window exists until the first search asks for one.
        QVERIFY(main.searchWindow() == nullptr);

        // The spaces around the word are there to show the search trims them: the window's title
        // and the request body both carry plain "lobos".
        main.trovameshPage()->searchBox()->setText(QStringLiteral("  lobos "));
        main.trovameshPage()->searchButton()->click();
        TfBusqueda* window = main.searchWindow();
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QCOMPARE(window->eTitulo->text(), QStringLiteral("lobos"));
        // The results come back asynchronously, so these comparisons retry until the reply has
        // been shown.
        QTRY_COMPARE(window->lvBusqueda->topLevelItemCount(), 1);
        QTRY_COMPARE(window->lvBusqueda->topLevelItem(0)->text(TfBusqueda::Nombre), QStringLiteral("a.mp3"));
        // The request body pairs the account's nick with the trimmed text.
        QCOMPARE(web.requests().last().body, QByteArray("usuario=pepe&cadena=lobos"));

        // Enter in the box: the same window searches again, and the key stops there.
        EnterCounter beyond;
        // The counter, installed as a filter on the main window, counts Enter presses that reach
        // it; at the end it must still be 0, which shows the search box kept the key.
        main.installEventFilter(&beyond);
        main.trovameshPage()->searchBox()->setText(QStringLiteral("otra cosa"));
        QTest::keyClick(main.trovameshPage()->searchBox(), Qt::Key_Return);
        // Same pointer as before: Enter reuses the open window instead of opening a second one.
        QCOMPARE(main.searchWindow(), window);
        QCOMPARE(window->eTitulo->text(), QStringLiteral("otra cosa"));
        QTRY_COMPARE(searches(web), qsizetype(2));
        QCOMPARE(beyond.count, 0);
        // The second search has to be over before the refused text is tried.
        QTRY_VERIFY(!window->searching());

        // A refused text is an information message and sends nothing.
        boxes_.clear(); // the first run's welcome may have shown
        main.trovameshPage()->searchBox()->setText(QStringLiteral("mp3"));
        main.sbBuscarClick();
        // Exactly one box, with this text and nothing else.
        QCOMPARE(boxes_, QStringList{QStringLiteral("No puedes buscar eso.")});
        // Still two: the refused text never reached the service.
        QCOMPARE(searches(web), qsizetype(2));

        // Closing frees the window; the next search makes a new one.
        window->close();
        // The pointer goes back to null only once the event loop has run after the close.
        QTRY_VERIFY(main.searchWindow() == nullptr);
        main.trovameshPage()->searchBox()->setText(QStringLiteral("lobos"));
        main.sbBuscarClick();
        QVERIFY(main.searchWindow() != nullptr);
        // A third request, sent by the new window.
        QTRY_COMPARE(searches(web), qsizetype(3));
        main.close();
    }

    // The account as sonaro.ini holds it (Windows-1252) and a shared folder with one name Windows-1252 can
    // write and one it cannot: login, upload, search and logout all carry the code page's bytes, and the
    // status line tells what was left out.
    void accentsTravelAsTheSavedSettingsHoldThem() {
        ScriptedService web;
        // Every path the window asks for on its way online, on the search and on logout is given a
        // scripted answer.
        web.reply("/trovamesh/dbanner.gif", {200, "GIF89a", {}});
        web.reply("/trovamesh/durl.txt", {200, "http://comunidad.example.org/", {}});
        web.reply("/bintrova/login.php", {200, "Login OK", {}});
        web.reply("/bintrova/recibedb.php", {200, "DBRecv OK", {}});
        // The reply is in Windows-1252 bytes; the name and user checked further down show them
        // read back as ó and é.
        web.reply("/bintrova/busca.php", {200, "nombre=Canci\xF3n.mp3,tamanio=5,usuario=Jos\xE9", {}});
        web.reply("/bintrova/logout.php", {200, "Logout OK", {}});
        TempFolder dir;
        // Two shared files: the first name fits Windows-1252, the Japanese one does not.
        dir.write(QStringLiteral("música/Canción.mp3"), "12345");
        dir.write(QStringLiteral("música/日本の歌.mp3"), "123");
        // The music folder is recorded as shared, its path in the local 8-bit file name encoding.
        writeDirsComp(dirsCompPath(dir.path()), {QFile::encodeName(dir.file(QStringLiteral("música/")))});
        // The probe takes a free loopback port and lets it go again, so the window's own server
        // can listen on it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QByteArray port = QByteArray::number(probe.serverPort());
        probe.close();
        // The hex escape is split from the following "a" because the compiler would otherwise read
        // that letter as another hex digit of the escape.
        dir.write(QStringLiteral("sonaro.ini"),
                  "NombreUsuario=Pe\xF1" "a\r\nContrasenia=contrase\xF1" "a\r\nDirDescargas=/tmp/\r\n"
                  "MostrarComboTCP=si\r\nInterfazTCP=127.0.0.1\r\nPuertoServidor=" + port +
                  "\r\nServidorTrovamesh=127.0.0.1:" + QByteArray::number(web.port()) + "\r\n");

        TfMain main(quietStartup(dir));
        main.show();
        main.sbTMusicClick();
        QVERIFY(main.serviceClient() != nullptr && main.serviceClient()->loggedIn());
        // Only the Japanese name is left out, hence 1.
        QCOMPARE(main.trovameshPage()->statusLine()->text(),
                 QStringLiteral("1 archivos no se comparten: su nombre no cabe en Windows-1252"));
        main.trovameshPage()->searchBox()->setText(QStringLiteral("canción"));
        main.sbBuscarClick();
        QVERIFY(main.searchWindow() != nullptr);
        QTRY_COMPARE(main.searchWindow()->lvBusqueda->topLevelItemCount(), 1);
        QTRY_COMPARE(main.searchWindow()->lvBusqueda->topLevelItem(0)->text(TfBusqueda::Nombre),
                     QStringLiteral("Canción.mp3"));
        QCOMPARE(main.searchWindow()->lvBusqueda->topLevelItem(0)->text(TfBusqueda::Usuario), QStringLiteral("José"));
        main.close();

        // Bodies are keyed by the last path segment; a later request to the same script overwrites
        // the earlier one.
        QHash<QByteArray, QByteArray> bodies;
        for (const ScriptedService::Request& r : web.requests())
            bodies.insert(r.path.mid(r.path.lastIndexOf('/') + 1), r.body);
        const QByteArray account = "Usuario=Pe%F1a&Contras=contrase%F1a";
        // Even the dots of the local address are percent-encoded, as %2E.
        QCOMPARE(bodies.value("login.php"), "&" + account + "&Version=2.65&IPLocal=127%2E0%2E0%2E1&Puerto=" + port);
        QCOMPARE(bodies.value("recibedb.php"),
                 account + "&Archivos=Canci%F3n%2Emp3%075%07Canci%F3n%07Artista+desconocido%070%0D%0A");
        QCOMPARE(bodies.value("busca.php"), QByteArray("usuario=Pe%F1a&cadena=canci%F3n"));
        // Logout sends the same body as login.
        QCOMPARE(bodies.value("logout.php"), bodies.value("login.php"));
        // Saved as they were read.
        QVERIFY(dir.read(QStringLiteral("sonaro.ini")).contains("NombreUsuario=Pe\xF1" "a\r\n"));
    }
};

QTEST_MAIN(MainSearchTest)
#include "MainSearchTest.moc"
