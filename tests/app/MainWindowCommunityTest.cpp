// Two members on loopback with the real trovamesh-server, one of them the main window: the window searches,
// picks the results and brings them home through its transfer list; and the window shares while the other
// member downloads, its transfer list showing each upload and dropping it.
#include "app/QuietStartup.h"
#include "app/TfMain.h"
#include "common/MessageBoxes.h"
#include "server/ServerProcess.h"
#include "share/CommunityMembers.h"
#include "share/ShareFixture.h"
#include "share/THiloTM.h"
#include "share/TfBusqueda.h"
#include "share/TransferList.h"
#include "share/TrovameshClient.h"
#include "share/TrovameshPage.h"
#include "support/TempFolder.h"
#include "widgets/SkinButton.h"

#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

// Test object for the main window talking with a second member through a real service; boxes_
// gathers every message box text, and the interceptor answers questions Yes.
class MainWindowCommunityTest : public QObject {
    Q_OBJECT

    QStringList boxes_;

    // The window's account on the service; its scheduler ticks every 100 ms instead of every 5 s.
    static void setUpMember(TfMain& main, const QByteArray& nick, const QByteArray& password, int servicePort) {
        main.settings().NombreUsuario = nick;
        main.settings().Contrasenia = password;
        // Downloads land in desc/ inside the window's data folder, the folder the first test reads
        // the songs from.
        main.settings().DirDescargas = QFile::encodeName(main.dataFolder() + QStringLiteral("desc/"));
        main.settings().MostrarComboTCP = true;
        main.settings().InterfazTCP = "127.0.0.1";
        main.settings().ServidorTrovamesh = "127.0.0.1:" + QByteArray::number(servicePort);
        // The window's own listening port, taken free so the two members do not clash.
        main.settings().PuertoServidor = freePort();
        main.service()->timer().setInterval(100);
    }

    static void pressServiceButton(TfMain& main) {
        // The button is found by object name and clicked with the mouse, the path the user takes.
        auto* button = main.findChild<SkinButton*>(QStringLiteral("sbTMusic"));
        QVERIFY(button != nullptr);
        // A failed QVERIFY here returns only from this helper, so the callers check
        // QTest::currentTestFailed right after calling it.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(main.serviceClient() != nullptr);
        QVERIFY(main.serviceClient()->loggedIn());
    }

    static void startService(ServerProcess& service, const TempFolder& folder) {
        // The service keeps its data in a SQLite file inside the temp folder; if it fails to
        // start, its log is the failure message.
        QVERIFY2(service.start({QStringLiteral("--db"), QStringLiteral("sqlite:") + folder.file(QStringLiteral("t.db"))}),
                 service.log().constData());
        // Both accounts are created up front; the service answers "Nuevo OK" to each sign-up.
        QCOMPARE(signUp(service.port(), "ana", "clave1"), QByteArray("Nuevo OK"));
        QCOMPARE(signUp(service.port(), "beto", "clave2"), QByteArray("Nuevo OK"));
    }

private Q_SLOTS:
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); }
    void init() {
        boxes_.clear();
        setMessageInterceptor([this](MessageKind kind, const QString& text, MessageButtons) {
            boxes_ << text;
            // Confirmations are answered Yes and every other box Ok, so nothing the window asks
            // about holds it up.
            return kind == MessageKind::Confirmation ? MessageButton::Yes : MessageButton::Ok;
        });
    }
    void cleanup() { setMessageInterceptor(nullptr); }

    void theWindowFindsThreeSongsAndBringsThemHome() {
        TempFolder folder;
        ServerProcess service;
        startService(service, folder);
        // startService's own checks end only that helper, so the test stops here if one of them
        // failed.
        if (QTest::currentTestFailed())
            return;

        // Member A shares three songs with sonaro-share online.
        const QString a = member(folder, QStringLiteral("a"),
                                 memberIni("ana", folder.file(QStringLiteral("a/desc/")), quint16(service.port())));
        // The returned list holds the contents of the three shared songs, compared later against
        // the downloaded files.
        const QList<QByteArray> songs = shareTrovadorSongs(folder.file(QStringLiteral("a/music/")), a);
        QCOMPARE(songs.size(), 3);
        OnlineMember online;
        QVERIFY2(online.start(a, "ana", "clave1"), online.output() + online.errors());

        // Member B is the window: online through the service button, then a search from the search box.
        TempFolder home;
        TfMain main(quietStartup(home));
        main.show();
        setUpMember(main, "beto", "clave2", service.port());
        pressServiceButton(main);
        if (QTest::currentTestFailed())
            return;
        QLineEdit* box = main.trovameshPage()->searchBox();
        // The word is typed key by key and sent with Enter, as the user would.
        QTest::keyClicks(box, QStringLiteral("trovador"));
        QTest::keyClick(box, Qt::Key_Return);

        TfBusqueda* window = main.searchWindow();
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        // The download button is enabled only once the results are in; the wait allows up to 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(window->bBajar->isEnabled(), 30000);
        QTreeWidget* results = window->lvBusqueda;
        QCOMPARE(results->topLevelItemCount(), 3);
        QSet<QString> found;
        // The rows come in no fixed order, so the names are gathered into a set and each row is
        // checked for the user and the address.
        for (int i = 0; i < 3; ++i) {
            const QTreeWidgetItem* row = results->topLevelItem(i);
            found << row->text(TfBusqueda::Nombre);
            QCOMPARE(row->text(TfBusqueda::Usuario), QStringLiteral("ana"));
            QCOMPARE(row->text(TfBusqueda::IP), QStringLiteral("127.0.0.1"));
        }
        QCOMPARE(found, (QSet<QString>{QStringLiteral("trovador 0.mp3"), QStringLiteral("trovador 1.mp3"),
                                       QStringLiteral("trovador 2.mp3")}));

        // The user picks the three rows and presses "Bajar Archivos".
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
                          results->visualItemRect(results->topLevelItem(0)).center());
        // Shift-click from the first row to the third selects all three.
        QTest::mouseClick(results->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          results->visualItemRect(results->topLevelItem(2)).center());
        QCOMPARE(results->selectedItems().size(), 3);
        QTest::mouseClick(window->bBajar, Qt::LeftButton);

        TransferList* list = main.trovameshPage()->transfers();
        // One transfer row per picked result, added at once and in the same order as the results.
        QCOMPARE(list->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(list->topLevelItem(i)->text(TransferList::ColArchivo), results->topLevelItem(i)->text(TfBusqueda::Nombre));
            QCOMPARE(list->topLevelItem(i)->text(TransferList::ColEstado), QStringLiteral("Procesando..."));
            QCOMPARE(list->topLevelItem(i)->text(TransferList::ColUsuario), QStringLiteral("ana"));
        }
        // Rows leave the list as their transfers end; all three must be gone within 60 s.
        QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 0, 60000);
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("trovador %1.mp3").arg(i);
            // Each downloaded file must match byte for byte the song member A shares under that
            // name.
            QVERIFY2(home.read(QStringLiteral("desc/") + name) == songs[i], qPrintable(name));
            QVERIFY2(boxes_.contains(QStringLiteral("Descarga de %1 completa.").arg(name)), qPrintable(boxes_.join('\n')));
        }
        // A served each of them and dropped it from its list.
        QVERIFY2(online.waitForOutput([](const QByteArray& out) { return out.count("Fin de trovador") == 3; }),
                 online.output().constData());

        main.close();
        // On close the download list is saved with only its header line, since no transfer is left
        // pending.
        QCOMPARE(home.read(QStringLiteral("DownLst.dat")), QByteArray("TERVALIS_UNIDATA:DLIST 2.65\r\n"));
        // Member A's process must end with exit code 0.
        QCOMPARE(online.stop(), 0);
    }

    void theWindowShowsItsUploadsAndDropsThem() {
        TempFolder folder;
        ServerProcess service;
        startService(service, folder);
        if (QTest::currentTestFailed())
            return;

        // Member A is the window, sharing three songs.
        TempFolder home;
        // This time the window's own home folder holds the shared music.
        const QList<QByteArray> songs = shareTrovadorSongs(home.file(QStringLiteral("music/")), home.path());
        QCOMPARE(songs.size(), 3);
        TfMain main(quietStartup(home));
        main.show();
        setUpMember(main, "ana", "clave1", service.port());
        TransferList* list = main.trovameshPage()->transfers();
        // Every row that ever shows "Transmitiendo", however short its life, and who fetched it.
        QHash<QString, QString> uploads;
        // An upload row can appear and vanish between two polls, so every data change is watched
        // and any row that shows "Transmitiendo" is recorded with its user.
        connect(list->model(), &QAbstractItemModel::dataChanged, list, [&](const QModelIndex& from, const QModelIndex& to) {
            for (int row = from.row(); row <= to.row(); ++row) {
                const QTreeWidgetItem* item = list->topLevelItem(row);
                // A row in the changed range may already be gone, hence the null check.
                if (item != nullptr && item->text(TransferList::ColEstado) == QStringLiteral("Transmitiendo"))
                    uploads.insert(item->text(TransferList::ColArchivo), item->text(TransferList::ColUsuario));
            }
        });
        pressServiceButton(main);
        if (QTest::currentTestFailed())
            return;

        // Member B downloads them with sonaro-share get while the window serves.
        const QString b = member(folder, QStringLiteral("b"),
                                 memberIni("beto", folder.file(QStringLiteral("b/desc/")), quint16(service.port())));
        // The download tool runs as a child process with a 200 ms tick; the call returns once it
        // exits.
        const ProcessResult got = shareTool(b, {QStringLiteral("get"), QStringLiteral("trovador"),
                                                QStringLiteral("--tick-ms"), QStringLiteral("200")});
        QVERIFY2(got.exitCode == 0, got.out + got.err);
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("trovador %1.mp3").arg(i);
            QVERIFY2(folder.read(QStringLiteral("b/desc/") + name) == songs[i], qPrintable(name));
        }
        const QString beto = QStringLiteral("beto");
        // All three files, each fetched by beto.
        QCOMPARE(uploads, (QHash<QString, QString>{{QStringLiteral("trovador 0.mp3"), beto},
                                                   {QStringLiteral("trovador 1.mp3"), beto},
                                                   {QStringLiteral("trovador 2.mp3"), beto}}));
        // Every upload row is dropped once it is over.
        QTRY_COMPARE(list->topLevelItemCount(), 0);
        main.close();
    }
};

QTEST_MAIN(MainWindowCommunityTest)
#include "MainWindowCommunityTest.moc"
