// The search window against a scripted service and against the real trovamesh-server: the checks, the
// request on the wire, the rows and the one-row messages, "Alto!", and "Bajar Archivos".
#include "EnterCounter.h"
#include "ScriptedService.h"
#include "net/HttpClient.h"
#include "net/NetTestSupport.h"
#include "server/ServerProcess.h"
#include "share/TfBusqueda.h"
#include "share/TrovameshClient.h"
#include "support/TempFolder.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Two reply lines split by CRLF. The second puts its keys in another order, spells NOMBRE in
// capitals and has no titulo. The rows therefore show that fields are found by key rather than by
// place, and that a missing key gives an empty cell.
const QByteArray kTwoLines =
    "\"nombre=Uno Dos.mp3\",tamanio=4000000,usuario=beto,ip=127.0.0.1,puerto=2122,conexiones=1,"
    "\"titulo=Uno Dos\",\"autor=Los Lobos\",tipo=mp3\r\n"
    "tipo=wav,NOMBRE=tres.wav,tamanio=1234,usuario=eva,ip=10.0.0.9,puerto=21,conexiones=2,autor=Eva";

// A logged-in client and its search window; what the window shows and starts is recorded.
struct Search {
    TempFolder data;
    std::unique_ptr<TrovameshClient> client;
    // Members are destroyed in reverse order, so the window, which is built from *client, goes
    // before the client and its data folder.
    std::unique_ptr<TfBusqueda> window;
    // information collects the texts passed to the information hook; errors collects what() of
    // each exception passed to generalError.
    QStringList information, errors;
    // The startDownload hook appends each result here before it runs onDownload. A row whose
    // onDownload throws is therefore still recorded.
    QList<SearchResult> downloads;
    // An optional extra step run for each started download; one test sets it to throw for a chosen
    // file.
    std::function<void(const SearchResult&)> onDownload;

    // Logs in as user at host (host:port), unless logIn is false.
    Search(const QString& host, const QByteArray& user = "ana", const QByteArray& password = "clave",
           bool logIn = true) {
        ensureApplication();
        ServiceConfig c;
        c.userName = user;
        c.password = password;
        c.pickInterface = true;
        c.interfaceAddress = "127.0.0.1";
        c.serviceHost = host;
        c.dataFolder = data.path();
        // Default ServiceMessages: this struct records only what the window reports through its
        // hooks, not what the client says about its own login.
        client = std::make_unique<TrovameshClient>(c, ServiceMessages{});
        // Login posts to login.php and then to recibedb.php, and Scripted answers both with
        // success. With logIn false nothing at all is sent, as
        // NotLoggedInSendsNothingAndSaysNothing checks.
        if (logIn)
            client->Login();
        TfBusqueda::Hooks hooks;
        hooks.information = [this](const QString& text) { information << text; };
        hooks.generalError = [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); };
        hooks.startDownload = [this](const SearchResult& r) {
            downloads << r;
            if (onDownload)
                onDownload(r);
        };
        window = std::make_unique<TfBusqueda>(*client, hooks);
        window->setAttribute(Qt::WA_DeleteOnClose, false); // the test owns it
        window->show();
    }

    // Types text and presses "Buscar!".
    void press(const QString& text) {
        window->eTitulo->setText(text);
        window->bBuscar->click();
    }
    // The same, waiting for the search to end.
    void search(const QString& text) {
        press(text);
        // Waits at most 20000 ms. A timeout fails this check, but the test goes on with whatever
        // rows are there.
        EXPECT_TRUE(waitUntil([&] { return !window->searching(); }, 20000));
    }
    // Reads only the Nombre column of each top-level row; the one-row messages such as "no
    // results" or "Buscando..." appear there too.
    QStringList captions() const {
        QStringList out;
        for (int i = 0; i < window->lvBusqueda->topLevelItemCount(); ++i)
            out << window->lvBusqueda->topLevelItem(i)->text(TfBusqueda::Nombre);
        return out;
    }
    // Qt returns null for an index past the last row, so callers check the row count first.
    QTreeWidgetItem* row(int i) const { return window->lvBusqueda->topLevelItem(i); }
    // Idle: inputs usable, the caption back.
    void expectIdle() const {
        EXPECT_TRUE(window->eTitulo->isEnabled());
        EXPECT_TRUE(window->bBuscar->isEnabled());
        EXPECT_EQ(window->bNewBusq->text(), QStringLiteral("Nueva busqueda"));
    }
};

// A scripted service that already answers login and upload with success, so Search can log in;
// each test adds its own busca.php reply.
struct Scripted {
    ScriptedService web;
    Scripted() {
        web.reply("/bintrova/login.php", {200, "Login OK", {}});
        web.reply("/bintrova/recibedb.php", {200, "DBRecv OK", {}});
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(web.port()); }
    // Keeps only the search requests and leaves out the login and upload requests that every
    // Search sends first.
    QList<ScriptedService::Request> searches() const {
        QList<ScriptedService::Request> out;
        for (const auto& r : web.requests())
            if (r.path.endsWith("busca.php"))
                out << r;
        return out;
    }
};

} // namespace

TEST(SearchWindow, LooksAsTheUserExpects) {
    Scripted s;
    Search w(s.host());
    TfBusqueda& f = *w.window;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Resultados de la busqueda"));
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The window must sit centred on the primary screen's available area. A Manhattan distance of
    // at most 2 pixels allows for rounding when the sizes are odd.
    EXPECT_LE((QRect(f.pos(), f.size()).center() - middle).manhattanLength(), 2);
    EXPECT_EQ(f.eTitulo->maxLength(), 255);
    EXPECT_TRUE(f.bBuscar->font().bold());
    EXPECT_FALSE(f.bBajar->isEnabled());
    EXPECT_EQ(f.bNewBusq->text(), QStringLiteral("Nueva busqueda"));
    EXPECT_EQ(f.lvBusqueda->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The expected header in column order. A width of 0 marks a hidden column, and widths are
    // checked only for visible columns.
    const struct {
        const char* caption;
        int width; // 0: hidden
        bool centred;
    } columns[] = {{"Nombre", 220, false}, {"Tamaño", 70, true},    {"Usuario", 60, true}, {"Ping", 0, true},
                   {"IP", 0, false},       {"Puerto", 0, false},    {"Conexiones", 0, false}, {"Bytes", 0, false},
                   {"Titulo", 130, false}, {"Autor", 140, false},   {"Tipo", 0, false}};
    ASSERT_EQ(f.lvBusqueda->columnCount(), 11);
    for (int c = 0; c < 11; ++c) {
        EXPECT_EQ(f.lvBusqueda->headerItem()->text(c), QString::fromUtf8(columns[c].caption));
        EXPECT_EQ(f.lvBusqueda->isColumnHidden(c), columns[c].width == 0) << columns[c].caption;
        if (columns[c].width > 0) {
            EXPECT_EQ(f.lvBusqueda->columnWidth(c), columns[c].width) << columns[c].caption;
        }
    }
    // Tooltips are compared as one list in this widget order, so a failure shows every hint at
    // once.
    const QStringList hints{f.eTitulo->toolTip(), f.bBuscar->toolTip(), f.bNewBusq->toolTip(), f.bBajar->toolTip(),
                            f.lvBusqueda->toolTip()};
    EXPECT_EQ(hints, (QStringList{"Escribe aquí lo que deseas buscar", "Realiza la busqueda",
                                  "Limpia el dialogo de busqueda", "Inicia la descarga de los archivos seleccionados",
                                  "Resultados de la busqueda"}));
}

TEST(SearchWindow, ChecksTheTextBeforeSendingAnything) {
    const QString tooShort = QStringLiteral("El texto de busqueda es muy corto, deben ser por lo menos 3 caracteres.");
    // Leading and trailing blanks are trimmed before the length check, so "  ab  " is kept as "ab"
    // (2 characters) and refused. Lowercase "mp3" and ".wa" are refused while "MP3" passes, so
    // that check is case-sensitive. Accented letters go out as single %XX bytes.
    const struct {
        QString typed, kept, message;
        QByteArray body; // empty: nothing is sent
    } cases[] = {
        {"  ab  ", "ab", tooShort, {}},
        {" abc\t", "abc", {}, "usuario=ana&cadena=abc"},
        {"MP3", "MP3", {}, "usuario=ana&cadena=MP3"},
        {"mp3", "mp3", "No puedes buscar eso.", {}},
        {"a/b c", "a/b c", "El texto de busqueda no puede contener estos caracteres: \\ / : * ? \" < > |", {}},
        {".wa", ".wa", "No puedes buscar eso.", {}},
        {"Canción de á", "Canción de á", {}, "usuario=ana&cadena=Canci%F3n+de+%E1"},
    };
    for (const auto& c : cases) {
        // A fresh service and window for each case, so no request, message or row carries over
        // from the previous case.
        Scripted s;
        // An empty 200 reply, so every search that is sent ends with the no-results row.
        s.web.reply("/bintrova/busca.php", {200, "", {}});
        Search w(s.host());
        w.search(c.typed);
        EXPECT_EQ(w.window->eTitulo->text(), c.kept);
        // A case expects at most one information message, and a refused text yields exactly one.
        EXPECT_EQ(w.information, c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << c.typed.toStdString();
        const auto sent = s.searches();
        if (c.body.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty()) << c.typed.toStdString();
            EXPECT_TRUE(w.captions().isEmpty());
        } else {
            ASSERT_EQ(sent.size(), 1) << c.typed.toStdString();
            EXPECT_EQ(sent[0].body, c.body);
            EXPECT_EQ(w.captions(), QStringList{" La busqueda no produjo resultados."});
        }
        w.expectIdle();
    }
}

TEST(SearchWindow, RequestOnTheWireGoesToTheRememberedAddress) {
    Scripted s;
    s.web.reply("/bintrova/busca.php", {200, "", {}});
    // The service is configured by name here, while the Host header below must carry 127.0.0.1.
    Search w(QStringLiteral("localhost:%1").arg(s.web.port()));
    ASSERT_TRUE(w.client->loggedIn());
    w.search(QStringLiteral("los lobos"));
    const auto sent = s.searches();
    ASSERT_EQ(sent.size(), 1);
    // After the login the service is addressed by the IP address that answered, not by its name.
    const QByteArray body = "usuario=ana&cadena=los+lobos";
    // The exact bytes: HTTP/1.0, five headers in a fixed order, then the body. Content-Length
    // counts the body bytes, for example "usuario=ana&cadena=los+lobos" is 28.
    EXPECT_EQ(sent[0].bytes, "POST /bintrova/busca.php HTTP/1.0\r\n"
                             "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n"
                             "User-Agent: Mozilla/3.0 (compatible)\r\n"
                             "Host: 127.0.0.1:" + QByteArray::number(s.web.port()) + "\r\n"
                             "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

TEST(SearchWindow, SearchGoesThroughTheHttpProxy) {
    Scripted s;
    ScriptedService proxy;
    // Through a proxy, the request line carries the absolute URL, and that URL is the path the
    // proxy service records and answers.
    const QByteArray target = "http://127.0.0.1:" + QByteArray::number(s.web.port()) + "/bintrova/busca.php";
    proxy.reply(target, {200, kTwoLines, {}});
    Search w(s.host());
    // The proxy is set after login, so only the search goes through it.
    w.client->config().httpProxyHost = QStringLiteral("127.0.0.1");
    w.client->config().httpProxyPort = proxy.port();
    w.search(QStringLiteral("lobos"));
    // The service itself receives no search; the two rows come from the proxy's reply.
    EXPECT_TRUE(s.searches().isEmpty());
    ASSERT_EQ(proxy.paths(), QByteArrayList{target});
    EXPECT_EQ(w.captions(), (QStringList{"Uno Dos.mp3", "tres.wav"}));
}

TEST(SearchWindow, ReplyLinesBecomeRows) {
    Scripted s;
    s.web.reply("/bintrova/busca.php", {200, kTwoLines, {}});
    Search w(s.host());
    w.search(QStringLiteral("lobos"));
    ASSERT_EQ(w.captions(), (QStringList{"Uno Dos.mp3", "tres.wav"}));
    // Tamaño is shown in whole kilobytes: 4000000 / 1024 = 3906.25 appears as "3,906KB", and 1234
    // / 1024 ≈ 1.2 appears as "1KB". Bytes keeps the raw size, and Ping shows "?".
    const QStringList first{"Uno Dos.mp3", "3,906KB", "beto", "?", "127.0.0.1", "2122", "1", "4000000",
                            "Uno Dos",     "Los Lobos", "mp3"};
    const QStringList second{"tres.wav", "1KB", "eva", "?", "10.0.0.9", "21", "2", "1234", "", "Eva", "wav"};
    for (int c = 0; c < TfBusqueda::ColumnCount; ++c) {
        EXPECT_EQ(w.row(0)->text(c), first[c]) << c;
        EXPECT_EQ(w.row(1)->text(c), second[c]) << c; // no titulo: an empty title
    }
    EXPECT_EQ(w.row(0)->textAlignment(TfBusqueda::Tamanio), int(Qt::AlignCenter));
    EXPECT_EQ(w.row(0)->textAlignment(TfBusqueda::Usuario), int(Qt::AlignCenter));
    // Once there is a real result row, Bajar becomes usable.
    EXPECT_TRUE(w.window->bBajar->isEnabled());
    w.expectIdle();
    EXPECT_TRUE(w.errors.isEmpty());
}

TEST(SearchWindow, EveryOtherEndIsOneMessageRow) {
    const struct {
        const char* what;
        ScriptedService::Reply reply;
        QString row;
    } cases[] = {
        {"empty", {200, "", {}}, " La busqueda no produjo resultados."},
        {"only line ends", {200, "\r\n\r\n", {}}, " La busqueda no produjo resultados."},
        {"redirected", {302, "", "/otra.html"}, " El archivo busca.php no se encontró."},
        {"not found", {404, "no", {}}, " Error:404 Not Found"},
    };
    for (const auto& c : cases) {
        Scripted s;
        s.web.reply("/bintrova/busca.php", c.reply);
        // A reply for the redirect target is set in every case, so a window that followed the
        // redirect would show that page instead.
        s.web.reply("/otra.html", {200, "<html>otra página</html>", {}});
        Search w(s.host());
        w.search(QStringLiteral("lobos"));
        EXPECT_EQ(w.captions(), QStringList{c.row}) << c.what;
        EXPECT_FALSE(w.window->bBajar->isEnabled()) << c.what;
        w.expectIdle();
    }
}

TEST(SearchWindow, ServiceGoneIsAnErrorRow) {
    Scripted s;
    Search w(s.host());
    // The service is closed after login, so only the search connection fails.
    s.web.close();
    w.search(QStringLiteral("lobos"));
    ASSERT_EQ(w.captions().size(), 1);
    // " Error:" is 7 characters, so a row longer than 7 means some error text follows the prefix.
    EXPECT_TRUE(w.captions()[0].startsWith(QStringLiteral(" Error:"))) << w.captions()[0].toStdString();
    EXPECT_GT(w.captions()[0].size(), 7);
    w.expectIdle();
}

TEST(SearchWindow, ARowWhoseSizeIsNoNumberIsLeftOutAlone) {
    Scripted s;
    // The sizes "diez", "-3" and the empty one are dropped without any error; only b.mp3 (20) and
    // e.mp3 (50) remain.
    s.web.reply("/bintrova/busca.php",
                {200, "nombre=a.mp3,tamanio=diez\nnombre=b.mp3,tamanio=20\nnombre=c.mp3,tamanio=-3\n"
                      "nombre=d.mp3,tamanio=\nnombre=e.mp3,tamanio=50",
                 {}});
    Search w(s.host());
    w.search(QStringLiteral("lobos"));
    EXPECT_EQ(w.captions(), (QStringList{"b.mp3", "e.mp3"}));
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join('\n').toStdString();
    ASSERT_TRUE(w.window->bBajar->isEnabled());
    w.window->lvBusqueda->selectAll();
    // Bajar with every row selected starts both remaining rows; the second one carries e.mp3's raw
    // size "50".
    w.window->bBajar->click();
    ASSERT_EQ(w.downloads.size(), 2);
    EXPECT_EQ(w.downloads[1].bytes, QStringLiteral("50"));
    w.expectIdle();

    // When no row has a size, nothing is there to download.
    s.web.reply("/bintrova/busca.php", {200, "nombre=a.mp3,tamanio=diez", {}});
    // A new search on the same window replaces the previous rows.
    w.search(QStringLiteral("lobos"));
    EXPECT_EQ(w.captions(), QStringList{" La busqueda no produjo resultados."});
    EXPECT_FALSE(w.window->bBajar->isEnabled());
}

TEST(SearchWindow, AltoAbortsAndNuevaBusquedaClears) {
    Scripted s;
    Search w(s.host());
    // From here the service gives the search no answer, so the search stays pending until the
    // window ends it.
    s.web.goSilent();
    w.press(QStringLiteral("lobos"));
    // The click returns at once: the window keeps working while the service says nothing.
    ASSERT_TRUE(w.window->searching());
    EXPECT_EQ(w.captions(), QStringList{"Buscando..."});
    EXPECT_EQ(w.window->bNewBusq->text(), QStringLiteral("Alto!"));
    EXPECT_FALSE(w.window->eTitulo->isEnabled());
    EXPECT_FALSE(w.window->bBuscar->isEnabled());
    EXPECT_FALSE(w.window->bBajar->isEnabled());
    // After 200 ms of event processing the search is still running, so nothing ended it on its
    // own.
    QTest::qWait(200);
    EXPECT_TRUE(w.window->searching());

    // While searching, the button reads "Alto!" and aborts the search; the typed text stays.
    w.window->bNewBusq->click();
    EXPECT_FALSE(w.window->searching());
    EXPECT_EQ(w.captions(), QStringList{" Busqueda abortada!"});
    EXPECT_EQ(w.window->eTitulo->text(), QStringLiteral("lobos"));
    w.expectIdle();

    // Labelled "Nueva busqueda" again, the same button now clears the text and the rows and leaves
    // Bajar disabled.
    w.window->bNewBusq->click();
    EXPECT_TRUE(w.window->eTitulo->text().isEmpty());
    EXPECT_TRUE(w.captions().isEmpty());
    EXPECT_FALSE(w.window->bBajar->isEnabled());
}

TEST(SearchWindow, NotLoggedInSendsNothingAndSaysNothing) {
    Scripted s;
    // Built without logging in (logIn false).
    Search w(s.host(), "ana", "clave", false);
    w.search(QStringLiteral("lobos"));
    // Not even a login request is sent: a search while logged out does nothing and shows nothing.
    EXPECT_TRUE(s.web.requests().isEmpty());
    EXPECT_TRUE(w.information.isEmpty());
    EXPECT_TRUE(w.captions().isEmpty());
    w.expectIdle();
}

TEST(SearchWindow, EnterInTheTextSearchesAndGoesNoFurther) {
    Scripted s;
    s.web.reply("/bintrova/busca.php", {200, kTwoLines, {}});
    Search w(s.host());
    EnterCounter beyond;
    // The filter on the window counts the Return key events that reach the window itself.
    w.window->installEventFilter(&beyond);
    w.window->eTitulo->setText(QStringLiteral("lobos"));
    QTest::keyClick(w.window->eTitulo, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return w.captions().size() == 2; }));
    // Return pressed in the text starts one search and is not passed on to the window.
    EXPECT_EQ(beyond.count, 0);
    EXPECT_EQ(s.searches().size(), 1);
}

TEST(SearchWindow, BajarArchivosStartsTheSelectedRowsInListOrder) {
    Scripted s;
    s.web.reply("/bintrova/busca.php",
                {200, "nombre=a.mp3,tamanio=1\nnombre=b.mp3,tamanio=2\nnombre=c.mp3,tamanio=3\nnombre=d.mp3,tamanio=4",
                 {}});
    Search w(s.host());
    w.search(QStringLiteral("lobos"));
    ASSERT_EQ(w.captions().size(), 4);

    // Clicking with no selection starts nothing.
    w.window->bBajar->click(); // nothing selected: nothing starts
    EXPECT_TRUE(w.downloads.isEmpty());

    // Rows are selected out of order, 3 then 1, yet the downloads come in list order: b.mp3 first,
    // then d.mp3.
    w.row(3)->setSelected(true);
    w.row(1)->setSelected(true);
    w.window->bBajar->click();
    ASSERT_EQ(w.downloads.size(), 2);
    EXPECT_EQ(w.downloads[0].nombre, QStringLiteral("b.mp3"));
    EXPECT_EQ(w.downloads[0].bytes, QStringLiteral("2"));
    EXPECT_EQ(w.downloads[0].ping, QStringLiteral("?"));
    EXPECT_EQ(w.downloads[1].nombre, QStringLiteral("d.mp3"));

    // A download that cannot start ends the run and is reported once.
    w.downloads.clear();
    w.window->lvBusqueda->selectAll();
    // With all four selected, the hook throws at b.mp3. a.mp3 and b.mp3 are already recorded by
    // then, and c.mp3 and d.mp3 never start.
    w.onDownload = [](const SearchResult& r) {
        if (r.nombre == QStringLiteral("b.mp3"))
            throw std::runtime_error("No se pudo iniciar b.mp3");
    };
    w.window->bBajar->click();
    EXPECT_EQ(w.downloads.size(), 2);
    // The failure reaches generalError exactly once, carrying the exception's text.
    EXPECT_EQ(w.errors, QStringList{"No se pudo iniciar b.mp3"});
}

TEST(SearchWindow, ClosingDuringASearchEndsItQuietly) {
    Scripted s;
    Search w(s.host());
    s.web.goSilent();
    w.press(QStringLiteral("lobos"));
    ASSERT_TRUE(w.window->searching());
    // Closing ends the search at once, even though the service never answered.
    w.window->close();
    EXPECT_FALSE(w.window->searching());
    EXPECT_EQ(w.captions(), QStringList{"Buscando..."}); // no completion reaches a closed window
}

// The real service: beto shares two songs, ana finds them through the window; curl asking the same server
// the same question gets the same files.
TEST(SearchWindow, RealServiceFindsAnotherMembersSongs) {
    ensureApplication();
    QTemporaryDir db;
    ServerProcess server;
    // The server runs on a SQLite file in a temporary folder; its log is printed if it fails to
    // start.
    ASSERT_TRUE(server.start({QStringLiteral("--db"), QStringLiteral("sqlite:") + db.filePath(QStringLiteral("t.db"))}))
        << server.log().constData();
    const QString base = QStringLiteral("http://127.0.0.1:%1/bintrova/").arg(server.port());
    auto post = [&](const char* script, const QByteArray& body) {
        HttpClient http;
        return http.post(QUrl(base + QLatin1String(script)), body);
    };
    // Both members are registered, but only beto logs in and uploads; ana logs in later through
    // the window.
    for (const QByteArray nick : {"ana", "beto"})
        ASSERT_EQ(post("nuevo.php", "Nick=" + nick + "&Pass=clave&Email=" + nick +
                                        "%40x.mx&Nombre=&Paterno=&Materno=&IP=127.0.0.1&Puerto=2122"),
                  "Nuevo OK");
    ASSERT_EQ(post("login.php", "&Usuario=beto&Contras=clave&Version=2.65&IPLocal=127.0.0.1&Puerto=2122"), "Login OK");
    // beto's upload: two file lines, each ending in an encoded CRLF, with Los Lobos as the author
    // of both.
    ASSERT_EQ(post("recibedb.php", "Usuario=beto&Contras=clave&Archivos="
                                   "Uno+Dos.mp3%074000000%07Uno+Dos%07Los+Lobos%070%0D%0A"
                                   "tres.wav%071234%07Canci%F3n%2C+tres%07Los+Lobos%070%0D%0A"),
              "DBRecv OK");

    // The window logs in as the default user, ana.
    Search w(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    ASSERT_TRUE(w.client->loggedIn());
    // The uppercase "LOBOS" finds both of beto's songs.
    w.search(QStringLiteral("LOBOS"));
    ASSERT_EQ(w.captions().size(), 2) << w.captions().join('|').toStdString();
    QStringList titles;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(w.row(i)->text(TfBusqueda::Usuario), QStringLiteral("beto"));
        EXPECT_EQ(w.row(i)->text(TfBusqueda::IP), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(w.row(i)->text(TfBusqueda::Puerto), QStringLiteral("2122"));
        titles << w.row(i)->text(TfBusqueda::Nombre) + '/' + w.row(i)->text(TfBusqueda::Titulo) + '/' +
                      w.row(i)->text(TfBusqueda::Bytes);
    }
    // The rows are sorted before comparing, so the test does not depend on the order the server
    // returns them in.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Uno Dos.mp3/Uno Dos/4000000", "tres.wav/Canción, tres/1234"}));
    EXPECT_TRUE(w.window->bBajar->isEnabled());

    // A character beyond ASCII travels in the service's code page and finds the same song.
    w.search(QStringLiteral("CIÓN"));
    EXPECT_EQ(w.captions(), QStringList{"tres.wav"});
    w.search(QStringLiteral("nadie tiene esto"));
    EXPECT_EQ(w.captions(), QStringList{" La busqueda no produjo resultados."});

    // The same form body sent by curl over HTTP/1.0 must list the same files. The reply is split
    // and parsed with SearchResult's own functions.
    const ProcessResult curl = runWhileServing(
        QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--http1.0"), QStringLiteral("--data-binary"),
                                 QStringLiteral("usuario=ana&cadena=LOBOS"), base + QStringLiteral("busca.php")});
    ASSERT_EQ(curl.exitCode, 0);
    const QList<QByteArray> lines = SearchResult::replyLines(curl.out);
    ASSERT_EQ(lines.size(), 2);
    QStringList names;
    for (const QByteArray& line : lines)
        names << SearchResult::fromReplyLine(line).nombre;
    names.sort();
    EXPECT_EQ(names, (QStringList{"Uno Dos.mp3", "tres.wav"}));
    // The server must stop with exit code 0.
    EXPECT_EQ(server.stop(), 0);
}
