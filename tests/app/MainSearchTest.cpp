// The main window's search box: "Buscar!" and Enter open the search window, which searches the box's text.
#include "app/QuietStartup.h"
#include "app/TfMain.h"
#include "common/MessageBoxes.h"
#include "share/EnterCounter.h"
#include "share/ScriptedService.h"
#include "share/TfBusqueda.h"
#include "share/TrovameshClient.h"
#include "share/TrovameshPage.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>

class MainSearchTest : public QObject {
    Q_OBJECT

    QStringList boxes_;

    // Brings the main window online against the scripted service.
    void goOnline(TfMain& main, ScriptedService& web) {
        web.reply("/trovamesh/dbanner.gif", {200, "GIF89a", {}});
        web.reply("/trovamesh/durl.txt", {200, "http://comunidad.example.org/", {}});
        web.reply("/bintrova/login.php", {200, "Login OK", {}});
        web.reply("/bintrova/logout.php", {200, "Logout OK", {}});
        main.settings().NombreUsuario = "pepe";
        main.settings().Contrasenia = "clave";
        main.settings().DirDescargas = "/tmp/";
        main.settings().MostrarComboTCP = true;
        main.settings().InterfazTCP = "127.0.0.1";
        main.settings().ServidorTrovamesh = "127.0.0.1:" + QByteArray::number(web.port());
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        main.settings().PuertoServidor = probe.serverPort();
        probe.close();
        main.sbTMusicClick();
        QVERIFY(main.serviceClient() != nullptr && main.serviceClient()->loggedIn());
    }

    qsizetype searches(const ScriptedService& web) const { return web.paths().count("/bintrova/busca.php"); }

private Q_SLOTS:
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); }
    void init() {
        boxes_.clear();
        setMessageInterceptor([this](MessageKind, const QString& text, MessageButtons) {
            boxes_ << text;
            return MessageButton::Ok;
        });
    }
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
        web.reply("/bintrova/busca.php", {200, "nombre=a.mp3,tamanio=2048,usuario=eva", {}});
        TempFolder dir;
        TfMain main(quietStartup(dir));
        main.show();
        goOnline(main, web);
        QVERIFY(main.searchWindow() == nullptr);

        main.trovameshPage()->searchBox()->setText(QStringLiteral("  lobos "));
        main.trovameshPage()->searchButton()->click();
        TfBusqueda* window = main.searchWindow();
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QCOMPARE(window->eTitulo->text(), QStringLiteral("lobos"));
        QTRY_COMPARE(window->lvBusqueda->topLevelItemCount(), 1);
        QTRY_COMPARE(window->lvBusqueda->topLevelItem(0)->text(TfBusqueda::Nombre), QStringLiteral("a.mp3"));
        QCOMPARE(web.requests().last().body, QByteArray("usuario=pepe&cadena=lobos"));

        // Enter in the box: the same window searches again, and the key stops there.
        EnterCounter beyond;
        main.installEventFilter(&beyond);
        main.trovameshPage()->searchBox()->setText(QStringLiteral("otra cosa"));
        QTest::keyClick(main.trovameshPage()->searchBox(), Qt::Key_Return);
        QCOMPARE(main.searchWindow(), window);
        QCOMPARE(window->eTitulo->text(), QStringLiteral("otra cosa"));
        QTRY_COMPARE(searches(web), qsizetype(2));
        QCOMPARE(beyond.count, 0);
        QTRY_VERIFY(!window->searching());

        // A refused text is an information message and sends nothing.
        boxes_.clear(); // the first run's welcome may have shown
        main.trovameshPage()->searchBox()->setText(QStringLiteral("mp3"));
        main.sbBuscarClick();
        QCOMPARE(boxes_, QStringList{QStringLiteral("No puedes buscar eso.")});
        QCOMPARE(searches(web), qsizetype(2));

        // Closing frees the window; the next search makes a new one.
        window->close();
        QTRY_VERIFY(main.searchWindow() == nullptr);
        main.trovameshPage()->searchBox()->setText(QStringLiteral("lobos"));
        main.sbBuscarClick();
        QVERIFY(main.searchWindow() != nullptr);
        QTRY_COMPARE(searches(web), qsizetype(3));
        main.close();
    }
};

QTEST_MAIN(MainSearchTest)
#include "MainSearchTest.moc"
