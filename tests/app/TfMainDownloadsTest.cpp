// The main window's downloads: online through the service button, three songs from another member's file server
// into DirDescargas with the completion notices, DownLst.dat at the first press and at closing, the transfer
// list's popup and double-click.
#include "app/ScriptedAccount.h"
#include "app/QuietStartup.h"
#include "app/SonaroApplication.h"
#include "app/TfMain.h"
#include "common/MessageBoxes.h"
#include "share/DownloadEntry.h"
#include "share/Downloads.h"
#include "share/ScriptedService.h"
#include "share/SearchResult.h"
#include "share/ShareFixture.h"
#include "share/THiloTM.h"
#include "share/TransferList.h"
#include "share/TrovameshClient.h"
#include "share/TrovameshPage.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

namespace {
// One message box the interceptor caught: its kind and its text, kept in the order shown so a test
// can check what the user would have met.
struct Shown {
    MessageKind kind;
    QString text;
};
} // namespace

// Each test slot builds its own TfMain on a TempFolder data folder and its own member file server,
// so nothing carries over between slots except boxes_, which init empties.
class TfMainDownloadsTest : public QObject {
    Q_OBJECT

    std::vector<Shown> boxes_;

    // Scans every recorded box for an exact text match and ignores the kind, so a box of any kind
    // with that text counts.
    bool shown(const QString& text) const {
        for (const Shown& b : boxes_)
            if (b.text == text)
                return true;
        return false;
    }

private Q_SLOTS:
    // Set once before any slot, so no test reaches the desktop session of the machine it runs on.
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); }
    // Runs before each slot: an empty record, and an interceptor that answers Yes to
    // confirmations, so a delete goes ahead, and Ok to every other box.
    void init() {
        boxes_.clear();
        setMessageInterceptor([this](MessageKind kind, const QString& text, MessageButtons) {
            boxes_.push_back({kind, text});
            return kind == MessageKind::Confirmation ? MessageButton::Yes : MessageButton::Ok;
        });
    }
    // Drops the interceptor after each slot, so the slots that want real boxes start from none, as
    // they do with their own setMessageInterceptor(nullptr).
    void cleanup() { setMessageInterceptor(nullptr); }

    // Three songs from one member, downloaded through the main window, land byte for byte in the
    // download folder, each with its completion notice.
    void threeSongsFromAnotherMember() {
        ShareFixture sharer;
        QList<QByteArray> songs;
        for (int i = 0; i < 3; ++i)
            songs.append(sharer.addSong(QStringLiteral("music/s%1.mp3").arg(i), 500'000 + i, quint32(i + 1)));
        sharer.shareAndScan();
        // The port the member's file server listens on becomes the puerto field of each reply line
        // below.
        const quint16 sharerPort = sharer.startServer();

        ScriptedService web;
        answerLoginAndLogout(web);
        TempFolder dir;
        TfMain main(quietStartup(dir));
        main.show();
        // The download folder ends in a slash and lies inside the temp folder, so
        // dir.read("desc/...") sees the downloaded files.
        pointAccountAt(main, web, "juan", QFile::encodeName(dir.file(QStringLiteral("desc/"))));
        // With the account complete, the service button logs in, and only then does
        // main.downloads() exist.
        main.sbTMusicClick();
        QVERIFY(main.serviceClient()->loggedIn());
        QVERIFY(main.downloads() != nullptr);
        // At 100 ms the scheduler ticks often enough for three downloads to finish well inside the
        // 30 s wait below.
        main.service()->timer().setInterval(100);

        // The titulo value is quoted and holds a comma; the list's title column must show it whole
        // as "Uno, dos", not cut at the comma.
        for (int i = 0; i < 3; ++i)
            QVERIFY(main.downloads()->StartDownload(SearchResult::fromReplyLine(
                "nombre=s" + QByteArray::number(i) + ".mp3,tamanio=" + QByteArray::number(songs[i].size()) +
                ",usuario=pepe,ip=127.0.0.1,puerto=" + QByteArray::number(sharerPort) + ",titulo=\"Uno, dos\"")));
        TransferList* list = main.trovameshPage()->transfers();
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(TransferList::ColTitulo), QStringLiteral("Uno, dos"));
        // Finished downloads leave the list, so an empty list means all three are done.
        QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 0, 30000);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(dir.read(QStringLiteral("desc/s%1.mp3").arg(i)), songs[i]);
            QVERIFY(shown(QStringLiteral("Descarga de s%1.mp3 completa.").arg(i)));
        }
        // The member's own transfer list empties as well once its uploads are served.
        QTRY_COMPARE(sharer.list->topLevelItemCount(), 0);

        // Closing logs out, so the last request is logout.php, and it writes DownLst.dat with only
        // its header line because the list is empty.
        main.close();
        QCOMPARE(web.paths().last(), QByteArray("/bintrova/logout.php"));
        QCOMPARE(dir.read(QStringLiteral("DownLst.dat")), QByteArray("TERVALIS_UNIDATA:DLIST 2.65\r\n"));
    }

    // The completion box as the user meets it, with no stand-in: it stays open while the workers and the
    // timer go on, and closing it leaves the program running. With "Mensaje al terminar alguna descarga" off
    // in sonaro.ini there is no box.
    void completionBoxLeavesTheProgramRunning_data() {
        // avisame is the AvisameTermino value written into sonaro.ini; boxExpected says whether
        // the completion box should appear.
        QTest::addColumn<QByteArray>("avisame");
        QTest::addColumn<bool>("boxExpected");
        QTest::newRow("AvisameTermino=si") << QByteArray("si") << true;
        QTest::newRow("AvisameTermino=no") << QByteArray("no") << false;
    }
    void completionBoxLeavesTheProgramRunning() {
        QFETCH(QByteArray, avisame);
        QFETCH(bool, boxExpected);
        // No interceptor: the real QMessageBox appears and is found among the top-level widgets.
        setMessageInterceptor(nullptr);
        ShareFixture sharer;
        const QByteArray song = sharer.addSong(QStringLiteral("music/uno.mp3"), 300'000, 7);
        const QByteArray other = sharer.addSong(QStringLiteral("music/dos.mp3"), 200'000, 8);
        sharer.shareAndScan();
        const quint16 sharerPort = sharer.startServer();

        ScriptedService web;
        answerLoginAndLogout(web);
        // Takes a free loopback port from the system and releases it, so the window's own server
        // can listen there as PuertoServidor.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 ownPort = probe.serverPort();
        probe.close();
        TempFolder dir;
        const QByteArrayList ini = {
            "1stRun=no", "AvisameTermino=" + avisame, "NombreUsuario=juan", "Contrasenia=clave",
            "DirDescargas=" + QFile::encodeName(dir.file(QStringLiteral("desc/"))), "MostrarComboTCP=si",
            "InterfazTCP=127.0.0.1", "PuertoServidor=" + QByteArray::number(ownPort),
            "ServidorTrovamesh=127.0.0.1:" + QByteArray::number(web.port())};
        // The settings are written with CRLF line ends, and ServidorTrovamesh points at the
        // scripted service, so the button logs in with no further setup.
        dir.write(QStringLiteral("sonaro.ini"), ini.join("\r\n") + "\r\n");
        TfMain main(quietStartup(dir));
        main.show();
        main.sbTMusicClick();
        QVERIFY(main.serviceClient()->loggedIn());
        main.service()->timer().setInterval(100);
        TransferList* list = main.trovameshPage()->transfers();
        // Builds a reply line from the file name, its size, user pepe, loopback and the member's
        // port, and answers what StartDownload returned.
        const auto download = [&](const char* name, const QByteArray& bytes) {
            return main.downloads()->StartDownload(SearchResult::fromReplyLine(
                QByteArray("nombre=") + name + ",tamanio=" + QByteArray::number(bytes.size()) +
                ",usuario=pepe,ip=127.0.0.1,puerto=" + QByteArray::number(sharerPort)));
        };
        // Finds a visible message box among the top-level widgets by exact text, or null when none
        // is open.
        const auto openBox = [](const QString& text) -> QMessageBox* {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box != nullptr && box->isVisible() && box->text() == text)
                    return box;
            }
            return nullptr;
        };

        QVERIFY(download("uno.mp3", song));
        QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 0, 30000);
        QCOMPARE(dir.read(QStringLiteral("desc/uno.mp3")), song);
        // When notices are off, half a second gives a late box time to show before the test checks
        // that there is none.
        if (!boxExpected) {
            QTest::qWait(500);
            QVERIFY(openBox(QStringLiteral("Descarga de uno.mp3 completa.")) == nullptr);
            main.close();
            return;
        }
        QTRY_VERIFY(openBox(QStringLiteral("Descarga de uno.mp3 completa.")) != nullptr);
        // The QPointer turns null if the box is deleted, so the check after the second download
        // also catches a box closed behind the test's back.
        QPointer<QMessageBox> box = openBox(QStringLiteral("Descarga de uno.mp3 completa."));

        // Thirty ticks and a second download while the box stays open.
        QVERIFY(download("dos.mp3", other));
        QTest::qWait(3000);
        // The second notice opens while the first is still up, so the first box holds no loop that
        // would stop the scheduler.
        QTRY_VERIFY_WITH_TIMEOUT(openBox(QStringLiteral("Descarga de dos.mp3 completa.")) != nullptr, 30000);
        QCOMPARE(dir.read(QStringLiteral("desc/dos.mp3")), other);
        QVERIFY(box != nullptr && box->isVisible());

        for (const QString& text : {QStringLiteral("Descarga de uno.mp3 completa."),
                                    QStringLiteral("Descarga de dos.mp3 completa.")}) {
            QMessageBox* open = openBox(text);
            QVERIFY(open != nullptr);
            // Clicks each box's first button; each box must then leave the top-level widgets.
            QTest::mouseClick(open->buttons().constFirst(), Qt::LeftButton);
            QTRY_VERIFY(openBox(text) == nullptr);
        }
        QTest::qWait(1000); // more ticks, with the boxes gone
        // After both boxes are closed the window is still shown and still online, and the list is
        // empty.
        QVERIFY(main.isVisible());
        QVERIFY(main.serviceClient()->loggedIn());
        QCOMPARE(list->topLevelItemCount(), 0);
        main.close();
        QCOMPARE(web.paths().last(), QByteArray("/bintrova/logout.php"));
    }

    // The scheduler's tick asks about a local file larger than its entry without holding a message loop: the
    // box waits while the timer goes on, and "No" deletes the file and fetches the song from byte 0.
    void theTicksQuestionWaitsWithoutStoppingTheTimer() {
        // Real boxes, so the question stays open and waits for a click.
        setMessageInterceptor(nullptr);
        ShareFixture sharer;
        const QByteArray song = sharer.addSong(QStringLiteral("music/tres.mp3"), 100'000, 9);
        sharer.shareAndScan();
        const quint16 sharerPort = sharer.startServer();
        ScriptedService web;
        answerLoginAndLogout(web);
        TempFolder dir;
        // AvisameTermino=no keeps a completion box from joining the question.
        dir.write(QStringLiteral("sonaro.ini"), "1stRun=no\r\nAvisameTermino=no\r\n");
        // A 150000-byte local file, larger than the 100000-byte song, is what makes the tick ask
        // its question.
        dir.write(QStringLiteral("desc/tres.mp3"), QByteArray(150'000, 'x'));
        TfMain main(quietStartup(dir));
        main.show();
        pointAccountAt(main, web, "juan", QFile::encodeName(dir.file(QStringLiteral("desc/"))));
        main.sbTMusicClick();
        QVERIFY(main.serviceClient()->loggedIn());
        int ticks = 0;
        // Counts the service timer's timeouts from here on, so the test can tell whether the timer
        // keeps running while the question is open.
        connect(&main.service()->timer(), &QTimer::timeout, this, [&ticks] { ++ticks; });
        main.service()->timer().setInterval(100);
        // An entry like one from a saved list, appended straight to the list so the scheduler
        // meets the existing local file rather than starting a fresh download.
        DownloadEntry e;
        e.nombre = QStringLiteral("tres.mp3");
        e.pctaje = QStringLiteral("0%");
        e.estado = QStringLiteral("Procesando...");
        e.user = QStringLiteral("pepe");
        e.ip = QStringLiteral("127.0.0.1");
        e.puerto = QString::number(sharerPort);
        e.size = QString::number(song.size());
        main.trovameshPage()->transfers()->appendEntry(e);

        // Finds the open question by the words "más grande" in its text.
        const auto question = []() -> QMessageBox* {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box != nullptr && box->isVisible() && box->text().contains(QStringLiteral("más grande")))
                    return box;
            }
            return nullptr;
        };
        QTRY_VERIFY(question() != nullptr);
        const int ticksBefore = ticks;
        QTest::qWait(1000);
        // One second at 100 ms is about ten ticks; five leaves slack for a loaded machine.
        QVERIFY(ticks >= ticksBefore + 5); // the timer goes on while the box waits
        QMessageBox* box = question();
        QVERIFY(box != nullptr);
        // Picks the No button by its text; the box's button order is not relied on.
        QAbstractButton* no = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("No"))
                no = b;
        QVERIFY(no != nullptr);
        QTest::mouseClick(no, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(main.trovameshPage()->transfers()->topLevelItemCount(), 0, 30000);
        // The file now holds exactly the song's 100000 bytes: the 150000-byte file was deleted and
        // fetched again from byte 0, not appended to.
        QCOMPARE(dir.read(QStringLiteral("desc/tres.mp3")), song);
        main.close();
    }

    // A saved DownLst.dat comes back into the transfer list at the first press of the service
    // button, even when the window stays offline.
    void theListFileComesBackAtTheFirstPress() {
        TempFolder dir;
        // One header line and one entry; the fields that hold a comma are quoted.
        const QByteArray saved = "TERVALIS_UNIDATA:DLIST 2.65\r\nID=0,nombre=a.mp3,pctaje=50%,sizekb=\"3,375KB\","
                                 "estado=Bajando,user=usuario1,ip=10.0.0.5,puerto=21,size=3456000,titulo=\"My Song\","
                                 "autor=,tipo=,ips=\r\n";
        dir.write(QStringLiteral("DownLst.dat"), saved);
        TfMain main(quietStartup(dir));
        main.show();
        main.settings().Contrasenia.clear(); // stays offline
        TransferList* list = main.trovameshPage()->transfers();
        // The delete action is off while the list is empty.
        QVERIFY(!list->deleteAction()->isEnabled());
        main.sbTMusicClick();
        QCOMPARE(list->topLevelItemCount(), 1);
        // The saved state "Bajando" is not restored, while the percentage is.
        QCOMPARE(list->topLevelItem(0)->text(TransferList::ColEstado), QString());
        QCOMPARE(list->topLevelItem(0)->text(TransferList::ColPct), QStringLiteral("50%"));
        QVERIFY(list->deleteAction()->isEnabled());

        boxes_.clear();
        // A double-click shows one box with the file name and the percentage on two CRLF-separated
        // lines.
        Q_EMIT list->itemDoubleClicked(list->topLevelItem(0), 1);
        QCOMPARE(boxes_.size(), size_t(1));
        QCOMPARE(boxes_[0].text, QStringLiteral("Archivo: a.mp3\r\n% transferido: 50%"));

        list->setCurrentItem(list->topLevelItem(0));
        // The delete asks for confirmation; the interceptor answers Yes, so the row goes and the
        // action turns off again.
        list->deleteAction()->trigger();
        QVERIFY(shown(QStringLiteral("¿En verdad deseas eliminar esta descarga?")));
        QCOMPARE(list->topLevelItemCount(), 0);
        QVERIFY(!list->deleteAction()->isEnabled());

        main.close();
        QCOMPARE(dir.read(QStringLiteral("DownLst.dat")), saved); // not logged in this run: not saved
    }
};

// Runs initTestCase once, then init, the slot and cleanup for each slot in declaration order, with
// each data row of a _data slot counted as its own run.
QTEST_MAIN(TfMainDownloadsTest)
#include "TfMainDownloadsTest.moc"
