/*
 * Qt Test cases that drive TfMain's two decks with generated tone files: the status line after a
 * sound drop, Enter keys that close boxes, the AutoMix layout of playlist 1, titles outside
 * Windows-1252 and the first place of the effects window. options() skips the audio check, reports
 * zero output devices and answers help URLs with helpOpens_, so a test can make help fail to open.
 * Helpers wait for modal windows through a polling timer and measure how much of a widget is
 * actually shown.
 */
#include "app/ShellControls.h"
#include "app/TfMain.h"
#include "common/MessageBoxes.h"
#include "decks/TDJPlayer.h"
#include "engine/EngineControl.h"
#include "dsp/TfFX.h"
#include "library/AgregaCanciones.h"
#include "library/PlaylistModel.h"
#include "library/PlaylistView.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"
#include "widgets/SkinButton.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <sndfile.h>

// The decks in the real main window, with the real engines playing to no device.
class DeckWindowTest : public QObject {
    Q_OBJECT

    bool helpOpens_ = true;

    // openUrl answers with helpOpens_, so setting it false makes opening help fail; the callback
    // captures this, so the options must not outlive the test object.
    StartupOptions options(const TempFolder& dir) {
        StartupOptions o;
        o.commandLine = CommandLine::parse({QStringLiteral("-noaudiocheck")});
        o.dataFolder = dir.path();
        o.outputDeviceCount = [] { return 0; };
        o.openUrl = [this](const QUrl&) { return helpOpens_; };
        return o;
    }

    static QString tone(const TempFolder& dir, const char* name, const char* title, double seconds = 30) {
        ToneSpec spec;
        spec.seconds = seconds;
        spec.frequency = 440;
        spec.title = title;
        spec.artist = "Prueba";
        const QString path = dir.file(QString::fromLatin1(name));
        // qFatal ends the whole run, as no later check makes sense without the file.
        if (!writeToneMp3(path, spec))
            qFatal("no tone %s", name);
        return path;
    }

    // Deck 1 plays the first song of playlist 1; the second is selected, and the list has the keyboard.
    static void playFirstSelectSecond(TfMain& main) {
        main.playlist(1).select(0);
        main.deck(1).sbPlay->click();
        // Starting playback with real engines can take a while, hence the 5-second wait; callers
        // must give the first song the title "Al aire".
        QTRY_COMPARE_WITH_TIMEOUT(main.deck(1).lEstado->text(), QStringLiteral("Reproduciendo"), 5000);
        QTRY_COMPARE(main.deck(1).lTitulo->text(), QStringLiteral("Al aire"));
        main.playlist(1).select(1);
        main.activateWindow();
        main.deck(1).lvLista->setFocus();
    }

    // Opens a window or box with open, presses Enter on it as soon as it shows (which closes it), and
    // releases Enter over the playlist that has the keyboard again, as the user's finger does.
    static void enterClosesWhatOpens(QWidget* list, const std::function<void()>& open,
                                     const std::function<void(QWidget*)>& seen = {}) {
        bool pressed = false;
        // Every 20 ms the timer looks for the active modal widget, else the first visible
        // top-level QMessageBox or QDialog, and presses Return on it; pressed keeps later ticks
        // from pressing again.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (box == nullptr && w->isVisible() && (qobject_cast<QMessageBox*>(w) || qobject_cast<QDialog*>(w)))
                    box = w;
            if (box == nullptr || pressed)
                return;
            pressed = true;
            if (seen)
                seen(box);
            QTest::keyPress(box, Qt::Key_Return);
        });
        poll.start();
        // open() can block in a modal event loop until the box closes, so the timer must already
        // be running to press Return from inside it.
        open();
        QTRY_VERIFY(pressed);
        poll.stop();
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        // Only the release reaches the list, after the box is gone, and it must not play the
        // selection.
        QTest::keyRelease(list, Qt::Key_Return);
    }

    // What of w and its parts shows on the window, in w's coordinates (its lists paint through their parts).
    static QRect shownArea(QWidget* w) {
        // findChildren is recursive and each part's region is mapped into w's coordinates, so
        // nested parts count too; the bounding rectangle covers any gaps between them.
        QRegion shown = w->visibleRegion();
        for (QWidget* part : w->findChildren<QWidget*>())
            if (part->isVisible())
                shown += part->visibleRegion().translated(part->mapTo(w, QPoint(0, 0)));
        return shown.boundingRect();
    }

private Q_SLOTS:
    // Pointing D-Bus at a path that does not exist keeps the run off the user's session bus.
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); }

    void aDropOutShowsInTheStatusLineForASecond() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=0\r\nY=0\r\n");
        TfMain main(options(dir));
        main.show();
        AgregaCanciones(main.playlist(1), {tone(dir, "uno.mp3", "Al aire")}, &main);
        main.playlist(1).select(0);
        main.deck(1).sbPlay->click();
        QLabel* status = main.deck(1).lEstado;
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Reproduciendo"), 5000);
        const QString other = main.deck(2).lEstado->text();

        // A drop shows the message for a second; the second drop 600 ms later restarts that
        // second, so at 1300 ms the message is still there, and it gives way to the state within
        // the next second, around 1600 ms.
        Q_EMIT main.deck(1).xp->soundDropped();
        QCOMPARE(status->text(), QStringLiteral("Corte de sonido"));
        QTest::qWait(600);
        Q_EMIT main.deck(1).xp->soundDropped(); // another drop: a second from this one
        QTest::qWait(700);
        QCOMPARE(status->text(), QStringLiteral("Corte de sonido"));
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Reproduciendo"), 1000);
        // Deck 2's status line is untouched by deck 1's drop.
        QCOMPARE(main.deck(2).lEstado->text(), other);
        main.close();
    }

    void enterThatClosesABoxNeverPlaysTheSelection() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=0\r\nY=0\r\n");
        TfMain main(options(dir));
        main.show();
        const QString next = tone(dir, "dos.mp3", "Siguiente");
        AgregaCanciones(main.playlist(1), {tone(dir, "uno.mp3", "Al aire"), next}, &main);
        playFirstSelectSecond(main);
        PlaylistView* list = main.deck(1).lvLista;

        // The tag editor's "Grabar" is its default button: Enter writes the tag and closes it.
        QRect editorPlace;
        enterClosesWhatOpens(list, [list] { list->propiedades(); },
                             [&](QWidget* editor) { editorPlace = editor->frameGeometry(); });
        // The pause leaves time for any playback the stray Enter might have started to show in the
        // title.
        QTest::qWait(300);
        QCOMPARE(main.deck(1).lTitulo->text(), QStringLiteral("Al aire"));
        QCOMPARE(main.deck(1).lEstado->text(), QStringLiteral("Reproduciendo"));
        // It opened whole on the main window's screen, centred there.
        const QRect screen = main.screen()->availableGeometry();
        QVERIFY2(screen.contains(editorPlace),
                 qPrintable(QStringLiteral("%1,%2").arg(editorPlace.x()).arg(editorPlace.y())));
        // The editor's centre must lie within 40 pixels of the screen's centre vertically.
        QVERIFY(std::abs(editorPlace.center().y() - screen.center().y()) <= 40);

        // The help's error box: Enter on its OK button.
        helpOpens_ = false;
        SkinButton* help = main.findChild<SkinButton*>(QStringLiteral("sbHelp"));
        QVERIFY(help != nullptr);
        // The list gets the keyboard back before the second box, as it had before the first.
        main.deck(1).lvLista->setFocus();
        enterClosesWhatOpens(list, [help] { help->click(); });
        QTest::qWait(300);
        QCOMPARE(main.deck(1).lTitulo->text(), QStringLiteral("Al aire"));
        QCOMPARE(main.deck(1).lEstado->text(), QStringLiteral("Reproduciendo"));

        // Enter pressed and released on the playlist itself still plays the selection.
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(main.deck(1).lTitulo->text(), QStringLiteral("Siguiente"), 5000);
        main.close();
    }

    void autoMixDownCoversPlaylist2AndUpPutsItBack() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nIndPaneles=1\r\n");
        TfMain main(options(dir));
        main.show();
        // Geometries are read only once the window is exposed and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        TDJPlayer& one = main.deck(1);
        TDJPlayer& two = main.deck(2);
        QWidget* list1 = one.lvLista;
        const QRect before1 = list1->geometry();
        const QList<SkinButton*> buttons1 = {one.sbAgregar, one.sbEliminar, one.sbArriba, one.sbAbajo};
        QList<QRect> placesOf1;
        for (SkinButton* b : buttons1)
            placesOf1 << b->geometry();
        auto* autoMix = main.findChild<SkinButton*>(QStringLiteral("sbAutoMix"));
        // mapTo gives each widget's rectangle in the window's coordinates however deeply it is
        // nested.
        auto onWindow = [&main](QWidget* w) { return QRect(w->mapTo(&main, QPoint(0, 0)), w->size()); };
        const QRect area2 = onWindow(two.lvLista);

        // Latching AutoMix widens list 1 to 586 shown pixels over playlist 2's place, keeping its
        // height, hides list 2 and its buttons, and keeps deck 1's four buttons visible, clear of
        // the list and unclipped, since their shown size equals their size.
        QTest::mouseClick(autoMix, Qt::LeftButton);
        QVERIFY(autoMix->isChecked());
        QCOMPARE(shownArea(list1).width(), 586);
        QCOMPARE(shownArea(list1).height(), before1.height());
        QCOMPARE(onWindow(list1).right(), area2.right()); // over the whole of playlist 2's place
        QVERIFY(!two.lvLista->isVisible());
        // Deck 1's list buttons stay reachable at the list's new right edge, clear of it.
        for (SkinButton* b : buttons1) {
            QVERIFY(b->isVisible());
            QVERIFY(!onWindow(b).intersects(onWindow(list1)));
            QCOMPARE(shownArea(b).size(), b->size());
        }
        for (SkinButton* b : {two.sbAgregar, two.sbEliminar, two.sbArriba, two.sbAbajo})
            QVERIFY(!b->isVisible());

        // Unlatching must put the list and its buttons back under pnPlayer1 at their recorded
        // geometries and show deck 2's parts again.
        QTest::mouseClick(autoMix, Qt::LeftButton);
        QVERIFY(!autoMix->isChecked());
        QCOMPARE(list1->geometry(), before1);
        QCOMPARE(list1->parentWidget()->objectName(), QStringLiteral("pnPlayer1"));
        QVERIFY(two.lvLista->isVisible());
        for (int i = 0; i < buttons1.size(); ++i) {
            QCOMPARE(buttons1[i]->parentWidget()->objectName(), QStringLiteral("pnPlayer1"));
            QCOMPARE(buttons1[i]->geometry(), placesOf1[i]);
        }
        for (SkinButton* b : {two.sbAgregar, two.sbEliminar, two.sbArriba, two.sbAbajo})
            QVERIFY(b->isVisible());
        main.close();
    }

    void titlesBeyondWindows1252ShowInFull() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\n");
        const QString title = QStringLiteral("日本の歌");
        const QString path = dir.file(QStringLiteral("cancion.ogg"));
        {
            // libsndfile writes an Ogg Vorbis file whose title tag holds UTF-8 characters outside
            // Windows-1252, 5 seconds of 440 Hz stereo at 44.1 kHz.
            SF_INFO info{};
            info.samplerate = 44100;
            info.channels = 2;
            info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
            SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
            QVERIFY(f != nullptr);
            sf_set_string(f, SF_STR_TITLE, title.toUtf8().constData());
            sf_set_string(f, SF_STR_ARTIST, "Grupo");
            const std::vector<std::int16_t> samples = toneSamples(44100, 2, 5, 440);
            // sf_writef_short counts frames, so the interleaved stereo sample count is halved.
            sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
            sf_close(f);
        }
        TfMain main(options(dir));
        main.show();
        AgregaCanciones(main.playlist(1), {path}, &main);
        main.playlist(1).select(0);
        main.deck(1).sbPlay->click();
        QTRY_COMPARE_WITH_TIMEOUT(main.deck(1).lTitulo->text(), title, 5000);
        // The window title carries the full title and the tray tool-tip repeats the window title.
        QCOMPARE(main.windowTitle(), QStringLiteral("Sonaro - 1:") + title);
        QCOMPARE(main.shell()->tray()->toolTip(), main.windowTitle());
        main.close();
    }

    void effectsWindowFirstOpensClearOfTheDecks() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nFXShow=si\r\n");
        TfMain main(options(dir));
        main.show();
        TfFX* fx = main.effectsWindow();
        // FXShow=si opens the effects window at start; none of the listed deck controls may lie
        // under its frame on screen.
        QTRY_VERIFY(fx->isVisible());
        const QRect placed = fx->frameGeometry();
        for (const char* name : {"sbStop1", "sbPlay1", "sbStop2", "lvLista1", "lvLista2", "sPitch2"}) {
            auto* control = main.findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY(control != nullptr);
            const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
            QVERIFY2(!placed.intersects(onScreen), name);
        }
        main.close();
        // A place of the user's is kept.
        QVERIFY(dir.read("sonaro.ini").contains("FXX="));
        // With FXX and FXY stored, the window opens at exactly that place.
        dir.write("sonaro.ini", "1stRun=no\r\nFXShow=si\r\nFXX=100\r\nFXY=100\r\n");
        TfMain again(options(dir));
        again.show();
        QCOMPARE(again.effectsWindow()->pos(), QPoint(100, 100));
        again.close();
    }
};

QTEST_MAIN(DeckWindowTest)
#include "DeckWindowTest.moc"
