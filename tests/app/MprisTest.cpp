/*
 * Drives the real main window's MPRIS service from outside, running playerctl and dbus-send as
 * child processes and checking each answer against the decks' own widgets. Each test writes a
 * sonaro.ini, starts the window with no output device, loads tone files with ID3v1 tags into the
 * playlists and selects them. The run helper keeps the window's event loop going while a client
 * waits, so the window can answer on the bus. The three tests cover play, pause, seek and Detener
 * on deck 1; which deck the bus reports and master volume; and the root object's identity, Raise
 * and Quit.
 */
#include "app/MprisService.h"
#include "app/TfMain.h"
#include "decks/Decks.h"
#include "decks/TDJPlayer.h"
#include "engine/EngineControl.h"
#include "library/AgregaCanciones.h"
#include "library/PlaylistModel.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"
#include "widgets/DJSlider.h"
#include "widgets/SkinButton.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>

// The desktop's player controls through playerctl, on the private session bus this test runs in
// (dbus-run-session), with the real main window and its real engines playing to no device.
class MprisTest : public QObject {
    Q_OBJECT

    static StartupOptions options(const TempFolder& dir) {
        StartupOptions o;
        // No audio check at startup, no output devices, and opening a URL reports success without
        // opening anything.
        o.commandLine = CommandLine::parse({QStringLiteral("-noaudiocheck")});
        o.dataFolder = dir.path();
        o.outputDeviceCount = [] { return 0; };
        o.openUrl = [](const QUrl&) { return true; };
        return o;
    }

    // A minute of tone with an ID3v1 tag.
    static QString song(const TempFolder& dir, const char* name, const char* title, const char* album) {
        ToneSpec spec;
        spec.seconds = 60;
        spec.frequency = 440;
        const QString path = dir.file(QString::fromLatin1(name));
        // qFatal ends the whole run: with no tone file nothing here can be tested.
        if (!writeToneMp3(path, spec))
            qFatal("no tone %s", name);
        QFile file(path);
        // The tag is appended, since an ID3v1 block sits at the very end of the file.
        if (!file.open(QIODevice::Append))
            qFatal("no tag on %s", name);
        file.write(id3v1Block({title, "Prueba", album}));
        return path;
    }

    // A bus client's answer, the window's event loop running meanwhile (the client waits on it).
    static QString run(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.start(program, arguments);
        if (!p.waitForStarted(5000))
            qFatal("%s did not start", qPrintable(program));
        // Up to 1000 waits of 10 ms, about 10 s. qWait keeps the event loop running; a blocking
        // wait would stall the window, and the client would never get its answer.
        for (int i = 0; i < 1000 && p.state() != QProcess::NotRunning; ++i)
            QTest::qWait(10);
        if (p.state() != QProcess::NotRunning)
            qFatal("%s %s did not finish", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))));
        // Trimming drops the newline the client prints after its answer.
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    static QString playerctl(const QStringList& arguments) {
        // -p sonaro makes playerctl talk only to this player.
        return run(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), QStringLiteral("sonaro")} + arguments);
    }
    static QString rootCall(const QString& member, const QStringList& arguments = {}) {
        // The call goes to the root object path, with the reply printed on standard output.
        return run(QStringLiteral("dbus-send"),
                   QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                               QStringLiteral("--dest=org.mpris.MediaPlayer2.sonaro"),
                               QStringLiteral("/org/mpris/MediaPlayer2"), member} +
                       arguments);
    }

    static QString status(const TDJPlayer& d) { return d.lEstado->text(); }

private Q_SLOTS:
    void initTestCase() {
        // These tests need a session bus of their own; without one they fail at once.
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "runs under dbus-run-session");
    }

    void playerctlPlaysPausesSeeksAndFollowsDetener() {
        TempFolder dir;
        // The ini sets 1stRun=no and a window position.
        dir.write("sonaro.ini", "1stRun=no\r\nX=0\r\nY=0\r\n");
        TfMain main(options(dir));
        main.show();
        QVERIFY(main.mprisService() != nullptr);
        QCOMPARE(main.mprisService()->serviceName(), QStringLiteral("org.mpris.MediaPlayer2.sonaro"));
        AgregaCanciones(main.playlist(1), {song(dir, "uno.mp3", "Al aire", "Pruebas")}, &main);
        main.playlist(1).select(0);
        TDJPlayer& one = main.deck(1);
        // Nothing has played yet, so the bus reports Stopped.
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));

        playerctl({QStringLiteral("play-pause")});
        QTRY_COMPARE_WITH_TIMEOUT(status(one), QStringLiteral("Reproduciendo"), 5000);
        QTRY_COMPARE(one.lTitulo->text(), QStringLiteral("Al aire"));
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
        // The title as deck 1's title format makes it ("%002 - %001"), and the rest of the tag.
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}), QStringLiteral("Prueba - Al aire"));
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("artist")}), QStringLiteral("Prueba"));
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("album")}), QStringLiteral("Pruebas"));
        // The length is in microseconds: 60 s × 1,000,000 = 60000000.
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}), QStringLiteral("60000000"));
        // Deck 2 was never loaded and keeps an empty title.
        QVERIFY(main.deck(2).lTitulo->text().isEmpty());

        playerctl({QStringLiteral("position"), QStringLiteral("30")});
        // An absolute seek to 30 s; the deck's played time must land within 1 s of it, and the
        // position the bus reports within 1.5 s.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(one.xp->playedSeconds() - 30.0) < 1.0, 5000);
        const double reported = playerctl({QStringLiteral("position")}).toDouble();
        QVERIFY2(std::abs(reported - 30.0) < 1.5, qPrintable(QString::number(reported)));
        // "10-" seeks 10 s back from the current position: 30 − 10 = 20.
        playerctl({QStringLiteral("position"), QStringLiteral("10-")});
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(one.xp->playedSeconds() - 20.0) < 1.5, 5000);

        playerctl({QStringLiteral("play-pause")});
        QTRY_COMPARE_WITH_TIMEOUT(status(one), QStringLiteral("Pausa"), 5000);
        QVERIFY(one.sbPausa->isChecked()); // as a click on the pause button leaves it
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
        playerctl({QStringLiteral("play-pause")});
        QTRY_COMPARE_WITH_TIMEOUT(status(one), QStringLiteral("Reproduciendo"), 5000);
        QVERIFY(!one.sbPausa->isChecked());

        // A watcher of the player's signals sees the click on Detener.
        QProcess follow;
        follow.start(QStringLiteral("playerctl"),
                     {QStringLiteral("-p"), QStringLiteral("sonaro"), QStringLiteral("--follow"), QStringLiteral("status")});
        QVERIFY(follow.waitForStarted(5000));
        QByteArray seen;
        // Each retry appends whatever the watcher has printed since the last one, so output that
        // arrives in pieces is not lost.
        QTRY_VERIFY_WITH_TIMEOUT((seen += follow.readAllStandardOutput()).contains("Playing"), 5000);
        QTest::mouseClick(one.sbStop, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT((seen += follow.readAllStandardOutput()).contains("Stopped"), 5000);
        // A --follow watcher never exits on its own, so it is killed.
        follow.kill();
        follow.waitForFinished(5000);
        // After Detener the deck is "Listo" and the bus reports Stopped.
        QCOMPARE(status(one), QStringLiteral("Listo"));
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
        main.close();
    }

    void theLouderDeckSpeaksAndVolumeIsTheMasterVolume() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=0\r\nY=0\r\n");
        TfMain main(options(dir));
        main.show();
        QVERIFY(main.mprisService() != nullptr);
        AgregaCanciones(main.playlist(1), {song(dir, "uno.mp3", "Uno", "A")}, &main);
        AgregaCanciones(main.playlist(2), {song(dir, "dos.mp3", "Dos", "B")}, &main);
        main.playlist(1).select(0);
        main.playlist(2).select(0);
        // The reported title, fetched anew on each call.
        const auto title = [] { return playerctl({QStringLiteral("metadata"), QStringLiteral("title")}); };

        // Deck 2 alone plays: it speaks, and Pause pauses it, not deck 1.
        QTest::mouseClick(main.deck(2).sbPlay, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(status(main.deck(2)), QStringLiteral("Reproduciendo"), 5000);
        QTRY_COMPARE(title(), QStringLiteral("Prueba - Dos"));
        // Pause goes to deck 2, the only deck playing.
        playerctl({QStringLiteral("pause")});
        QTRY_COMPARE_WITH_TIMEOUT(status(main.deck(2)), QStringLiteral("Pausa"), 5000);
        // Neither plays: deck 1, whose Play starts its song.
        QTRY_COMPARE(title(), QString());
        // Play starts deck 1 and leaves deck 2 paused.
        playerctl({QStringLiteral("play")});
        QTRY_COMPARE_WITH_TIMEOUT(status(main.deck(1)), QStringLiteral("Reproduciendo"), 5000);
        QCOMPARE(status(main.deck(2)), QStringLiteral("Pausa"));
        QTRY_COMPARE(title(), QStringLiteral("Prueba - Uno"));

        // Both play: the crossfader decides.
        QTest::mouseClick(main.deck(2).sbPausa, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(status(main.deck(2)), QStringLiteral("Reproduciendo"), 5000);
        auto* mix = main.findChild<DJSlider*>(QStringLiteral("sMix"));
        QVERIFY(mix != nullptr);
        mix->setValue(60); // towards deck 2
        // Both decks are playing, so the crossfader side decides which deck the bus reports.
        QTRY_COMPARE(title(), QStringLiteral("Prueba - Dos"));
        mix->setValue(-60);
        QTRY_COMPARE(title(), QStringLiteral("Prueba - Uno"));

        // Volume is the master volume slider, both ways (put back afterwards: it may be the machine's own).
        DJSlider* master = main.decks()->mixer().sMasterVol;
        const int before = master->value();
        // The bus volume is the master slider's value over 65535; a slider at 65535 reads as 1.0.
        QCOMPARE(playerctl({QStringLiteral("volume")}).toDouble(), before / 65535.0);
        playerctl({QStringLiteral("volume"), QStringLiteral("0.25")});
        // 0.25 × 65535 = 16383.75, so the slider ends at 16384.
        QTRY_COMPARE(master->value(), 16384);
        master->setValue(before);
        main.close();
    }

    void theRootNamesSonaroRaisesItsWindowAndQuitsAsTheCloseButton() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=0\r\nY=0\r\n");
        TfMain main(options(dir));
        main.show();
        QVERIFY(main.mprisService() != nullptr);
        const QString root = rootCall(QStringLiteral("org.freedesktop.DBus.Properties.GetAll"),
                                      {QStringLiteral("string:org.mpris.MediaPlayer2")});
        // The substrings include the spacing dbus-send puts in its printed reply.
        for (const char* expected : {R"("Identity")", R"(variant             string "Sonaro")", R"("DesktopEntry")",
                                     R"(variant             string "sonaro")"})
            QVERIFY2(root.contains(QLatin1String(expected)), qPrintable(root));

        main.hide();
        // Raise shows the window again after it was hidden.
        rootCall(QStringLiteral("org.mpris.MediaPlayer2.Raise"));
        QTRY_VERIFY(main.isVisible());

        rootCall(QStringLiteral("org.mpris.MediaPlayer2.Quit"));
        // Quit closes the window the same way the close button does.
        QTRY_VERIFY(!main.isVisible());
        // The shutdown save ran, as after the close button.
        QVERIFY(dir.read("sonaro.ini").contains("IndPaneles="));
    }
};

QTEST_MAIN(MprisTest)
#include "MprisTest.moc"
