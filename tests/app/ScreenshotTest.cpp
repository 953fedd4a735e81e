/*
 * Drives the full main window through real playback on both decks and saves a picture of it. It
 * writes a settings file and six short tone MP3s, then gives three to each deck's playlist. It
 * starts both decks and waits until deck 2 reports playing and deck 1's clock passes a mark. After
 * checking the titles, it grabs the window. The message interceptor is set first, so any dialog is
 * answered Ok instead of blocking the run, and it is cleared at the end.
 */
#include "app/SonaroApplication.h"
#include "app/TfMain.h"
#include "common/MessageBoxes.h"
#include "decks/Decks.h"
#include "engine/TXAPlayer.h"
#include "library/AgregaCanciones.h"
#include "library/PlaylistView.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"
#include "widgets/SkinButton.h"

#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

// Runs the real program window with the real engines playing to no device on both decks, and saves a
// picture of it (to $SONARO_SCREENSHOT, or sonaro-playing.png in the working folder).
class ScreenshotTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bothDecksPlaying() {
        setMessageInterceptor([](MessageKind, const QString&, MessageButtons) { return MessageButton::Ok; });
        applySonaroLook();
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nIndPaneles=1\r\nFormato1=2\r\nFormato2=2\r\n");
        QStringList songs1, songs2;
        const char* titles[] = {"Noche de Luna", "Calle Ocho", "Marea Alta", "Sol de Verano", "Ritmo Azul",
                                "Cielo Rojo"};
        for (int i = 0; i < 6; ++i) {
            ToneSpec spec;
            spec.seconds = 6;
            // Each song gets its own pitch: 220 Hz times its index plus one, so 220 Hz for song0
            // up to 1320 Hz for song5. Artists alternate by index.
            spec.frequency = 220.0 * (i + 1);
            spec.title = titles[i];
            spec.artist = i % 2 ? "Los Tonos" : "DJ Prueba";
            const QString path = dir.file(QStringLiteral("song%1.mp3").arg(i));
            QVERIFY(writeToneMp3(path, spec));
            (i < 3 ? songs1 : songs2) << path;
        }
        StartupOptions options;
        options.commandLine = CommandLine::parse({QStringLiteral("-noaudiocheck")});
        options.dataFolder = dir.path();
        // No output devices are reported, and "-noaudiocheck" is passed, so startup goes on
        // without a sound card.
        options.outputDeviceCount = [] { return 0; };
        TfMain main(options);
        main.show();
        AgregaCanciones(main.playlist(1), songs1, &main);
        AgregaCanciones(main.playlist(2), songs2, &main);
        // Deck 2's list holds song3 to song5, so its row 1 is song4, "Ritmo Azul". That is the
        // name the window title check expects.
        main.playlist(1).select(0);
        main.playlist(2).select(1);
        main.deck(1).sbPlay->click();
        main.deck(2).sbPlay->click();
        QTRY_COMPARE_WITH_TIMEOUT(main.deck(2).lEstado->text(), QStringLiteral("Reproduciendo"), 5000);
        // The clock is compared as text. This works because every field is zero-padded to the same
        // width.
        QTRY_VERIFY_WITH_TIMEOUT(main.deck(1).Tiempo >= QStringLiteral("00:00:01:50"), 8000);
        QCOMPARE(main.deck(1).lTitulo->text(), QStringLiteral("Noche de Luna"));
        QCOMPARE(main.windowTitle(), QStringLiteral("Sonaro - 1:Noche de Luna - 2:Ritmo Azul"));
        // The window is activated and events get a short pause before the grab, so the picture
        // shows it drawn as the focused window.
        main.activateWindow();
        QTest::qWait(100);
        const QString out = qEnvironmentVariable("SONARO_SCREENSHOT", QStringLiteral("sonaro-playing.png"));
        QVERIFY(main.grab().save(out));
        main.close();
        setMessageInterceptor(nullptr);
    }
};

QTEST_MAIN(ScreenshotTest)
#include "ScreenshotTest.moc"
