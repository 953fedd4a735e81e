/*
 * Drives both decks through a DeckRig, which records each engine's calls as strings, collects
 * status messages, saves, the window title and effect resends, and lets a test emit the engine's
 * signals by hand. Each test selects list rows or clicks deck buttons. It then compares the
 * recorded calls with the deck's widgets: its status label, which transport buttons are enabled,
 * and playingFlag. Engine events such as playerState, streamDuration, engineError and inputName
 * are emitted directly, to check how a deck reacts to results it did not ask for in that step.
 * Songs are real files written into the rig's folder, so tag reading works on real data.
 */
#include "DeckRig.h"
#include "decks/THiloLCD.h"

#include "library/PlaylistView.h"
#include "support/TaggedFiles.h"
#include "support/ToneFiles.h"
#include "widgets/DJSlider.h"
#include "widgets/SkinButton.h"

#include <QLabel>
#include <QTest>
#include <sndfile.h>

class TransportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // fill with its last argument true lists an entry whose file is absent. Pressing play must
    // stop at the not-found message, send the engine nothing and leave stop and pause disabled.
    void missingFileShowsMessageAndLeavesButtons() {
        DeckRig rig;
        rig.fill(rig.list1, 1, /*missing=*/true);
        rig.list1.select(0);
        rig.deck1.sbPlay->click();
        QCOMPARE(rig.deck1.lEstado->text(), QStringLiteral("Archivo no encontrado"));
        QVERIFY(rig.engine1.calls.isEmpty());
        QVERIFY(!rig.deck1.sbStop->isEnabled());
        QVERIFY(!rig.deck1.sbPausa->isEnabled());
        QCOMPARE(rig.deck1.playingFlag, 0);
    }

    // fill names its entries a.mp3, b.mp3 and so on, so row 1 of two opens b.mp3 ahead of the
    // other three calls. engine2 staying empty shows that a deck drives only its own engine.
    void playOpensPlaysAndEnablesTransport() {
        DeckRig rig;
        rig.fill(rig.list1, 2);
        rig.list1.select(1);
        rig.deck1.sbPlay->click();
        // The deck's level and mute go with the stream before it plays.
        QCOMPARE(rig.engine1.calls, (QStringList{"8 " + rig.dir.file("b.mp3"), "57 100", "21", "4"}));
        QCOMPARE(rig.deck1.lEstado->text(), QStringLiteral("Reproduciendo"));
        QVERIFY(rig.deck1.sbStop->isEnabled() && rig.deck1.sbPausa->isEnabled() && rig.deck1.sbFF->isEnabled());
        QCOMPARE(rig.deck1.playingFlag, 1);
        QVERIFY(rig.engine2.calls.isEmpty());
    }

    // No song is loaded, and Seek is given the slider value moved by 5. 97 + 5 = 102 is clamped to
    // 100 and 3 - 5 = -2 to 0. Each recorded call carries the clamped value followed by 100.
    void rewindAndFastForwardClampToTheSong() {
        DeckRig rig;
        rig.deck1.sPos->setValue(97);
        rig.decks->Seek(rig.deck1, rig.deck1.sPos->value() + 5);
        rig.deck1.sPos->setValue(3);
        rig.decks->Seek(rig.deck1, rig.deck1.sPos->value() - 5);
        QCOMPARE(rig.engine1.calls, (QStringList{"7 100 100", "7 0 100"}));
    }

    // From row 0, the previous button neither moves the selection nor calls the engine. From row
    // 2, it selects row 1 and opens b.mp3 as its first call.
    void previousOnFirstEntryDoesNothing() {
        DeckRig rig;
        rig.fill(rig.list1, 3);
        rig.list1.select(0);
        rig.deck1.sbPrior->click();
        QVERIFY(rig.engine1.calls.isEmpty());
        QCOMPARE(rig.list1.selectedRow(), 0);
        rig.list1.select(2);
        rig.deck1.sbPrior->click();
        QCOMPARE(rig.list1.selectedRow(), 1);
        QCOMPARE(rig.engine1.calls.first(), "8 " + rig.dir.file("b.mp3"));
    }

    // A selected value of -1 means no row is selected, and selectedAfter -1 means none is selected
    // afterwards. With nothing selected, next behaves as from row 0 and opens b.mp3 at row 1. From
    // the last row it wraps to a.mp3 only when sbRepetir is checked. An empty list, or a single
    // unselected entry without repeat, opens nothing.
    void nextCases_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("repetir");
        QTest::addColumn<QString>("played"); // empty: nothing plays
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("middle") << 3 << 0 << false << "b.mp3" << 1;
        QTest::newRow("last, no repeat") << 3 << 2 << false << "" << -1;
        QTest::newRow("last, repeat") << 3 << 2 << true << "a.mp3" << 0;
        QTest::newRow("empty") << 0 << -1 << true << "" << -1;
        QTest::newRow("nothing selected") << 3 << -1 << false << "b.mp3" << 1;
        QTest::newRow("single, no repeat") << 1 << -1 << false << "" << -1;
    }
    void nextCases() {
        QFETCH(int, count);
        QFETCH(int, selected);
        QFETCH(bool, repetir);
        QFETCH(QString, played);
        QFETCH(int, selectedAfter);
        DeckRig rig;
        rig.fill(rig.list1, count);
        rig.list1.select(selected);
        rig.deck1.sbRepetir->setChecked(repetir);
        rig.deck1.sbNext->click();
        // Only calls that start with "8 " and carry a file path are compared, so the case does not
        // depend on what else next sends.
        const QStringList opened = rig.engine1.callsStartingWith("8 ");
        if (played.isEmpty())
            QVERIFY(opened.isEmpty());
        else
            QCOMPARE(opened, QStringList{"8 " + rig.dir.file(played)});
        QCOMPARE(rig.list1.selectedRow(), selectedAfter);
        // Whatever the case, MezclaEnCurso must report false once next has finished.
        QVERIFY(!rig.decks->MezclaEnCurso());
    }

    // After play, sbPiloto is unchecked and sbRepetir checked, and emitting playerState(3) then
    // stands for the song ending. The deck seeks back to 0 and plays again without opening a file.
    // It shows Listo with sPos disabled yet stop enabled, and saves once.
    void endOfSongWithPilotoUpAndRepeatDownPlaysAgain() {
        DeckRig rig;
        rig.fill(rig.list1, 2);
        rig.list1.select(0);
        rig.deck1.sbPlay->click();
        rig.deck1.sbPiloto->setChecked(false);
        rig.deck1.sbRepetir->setChecked(true);
        // Clearing drops the calls of the first play, so only what the end of song triggers is
        // compared.
        rig.engine1.clear();
        Q_EMIT rig.engine1.playerState(3);
        QCOMPARE(rig.deck1.lEstado->text(), QStringLiteral("Listo"));
        QVERIFY(rig.deck1.sbStop->isEnabled());
        QVERIFY(!rig.deck1.sPos->isEnabled());
        QCOMPARE(rig.engine1.calls, (QStringList{"7 0 100", "4"}));
        QCOMPARE(rig.saves, 1); // IntelliConfig saves after every song
    }

    // With sbPiloto and sbRepetir left as the rig sets them, the same end of song opens the next
    // entry, b.mp3, instead of replaying a.mp3.
    void endOfSongWithPilotoDownGoesToNext() {
        DeckRig rig;
        rig.fill(rig.list1, 2);
        rig.list1.select(0);
        rig.deck1.sbPlay->click();
        rig.engine1.clear();
        Q_EMIT rig.engine1.playerState(3);
        QCOMPARE(rig.engine1.callsStartingWith("8 "), QStringList{"8 " + rig.dir.file("b.mp3")});
    }

    // Both decks play, then deck1's pause button is used as a toggle. engine2 is cleared first, so
    // any call reaching it would show.
    void pausingDeck1LeavesDeck2Alone() {
        DeckRig rig;
        rig.fill(rig.list1, 1);
        rig.fill(rig.list2, 1);
        rig.list1.select(0);
        rig.list2.select(0);
        rig.deck1.sbPlay->click();
        rig.deck2.sbPlay->click();
        rig.engine2.clear();
        rig.deck1.sbPausa->click(); // down
        // The first click sends "5" and clears playingFlag straight away.
        QCOMPARE(rig.engine1.calls.last(), QStringLiteral("5"));
        QCOMPARE(rig.deck1.playingFlag, 0);
        QCOMPARE(rig.deck1.lEstado->text(), QStringLiteral("Reproduciendo")); // "Pausa" only when the engine says so
        Q_EMIT rig.engine1.playerState(2);
        QCOMPARE(rig.deck1.lEstado->text(), QStringLiteral("Pausa"));
        rig.deck1.sbMute->setChecked(true);
        rig.deck1.sbPausa->click(); // up: resume with the deck's level and mute
        // The resume sends "4" and then the level and mute. With sbMute now checked, the last call
        // is "20", where the unmuted play in playOpensPlaysAndEnablesTransport sent "21".
        QCOMPARE(rig.engine1.calls.mid(rig.engine1.calls.size() - 3), (QStringList{"4", "57 100", "20"}));
        QVERIFY(rig.engine2.calls.isEmpty());
        // deck2 kept playing through deck1's pause and resume.
        QCOMPARE(rig.deck2.playingFlag, 1);
    }

    // Each list plays on its own deck. A double click in deck2's list opens one file on engine2
    // only. Return in deck1's list opens one on engine1 without adding another open on engine2.
    void doubleClickAndEnterPlayOnTheirOwnDeck() {
        DeckRig rig;
        rig.fill(rig.list1, 1);
        rig.fill(rig.list2, 1);
        // The window is shown so the list has real geometry for visualRect and the mouse events
        // reach its viewport.
        rig.window.show();
        rig.list2.select(0);
        const QRect r2 = rig.deck2.lvLista->visualRect(rig.list2.index(0, 0));
        // A real double click: press, release, then the double-click event.
        QTest::mouseClick(rig.deck2.lvLista->viewport(), Qt::LeftButton, {}, r2.center());
        QTest::mouseDClick(rig.deck2.lvLista->viewport(), Qt::LeftButton, {}, r2.center());
        QCOMPARE(rig.engine2.callsStartingWith("8 ").size(), 1);
        QVERIFY(rig.engine1.calls.isEmpty());
        rig.list1.select(0);
        rig.deck1.lvLista->setFocus();
        QTest::keyClick(rig.deck1.lvLista, Qt::Key_Return);
        QCOMPARE(rig.engine1.callsStartingWith("8 ").size(), 1);
        QCOMPARE(rig.engine2.callsStartingWith("8 ").size(), 1);
    }

    // PlayFromExplorer bypasses the lists. An absent path shows the not-found message and sends
    // nothing, while an existing file plays on deck1 with the same four calls as the play button.
    void explorerPlaysOnDeck1WithoutItsAutopilot() {
        DeckRig rig;
        rig.decks->PlayFromExplorer(rig.dir.file(QStringLiteral("gone.mp3")));
        QCOMPARE(rig.deck1.lEstado->text(), QStringLiteral("Archivo no encontrado"));
        QVERIFY(rig.engine1.calls.isEmpty());
        const QString song = rig.song(QStringLiteral("x.mp3"));
        rig.decks->PlayFromExplorer(song);
        QCOMPARE(rig.engine1.calls, (QStringList{"8 " + song, "57 100", "21", "4"}));
        QCOMPARE(rig.deck1.lEstado->text(), QStringLiteral("Reproduciendo"));
        QVERIFY(rig.deck1.sbPausa->isEnabled() && rig.deck1.sbStop->isEnabled());
        // Unlike the play button path, sbPiloto ends unchecked and playingFlag stays 0.
        QVERIFY(!rig.deck1.sbPiloto->isChecked());
        QCOMPARE(rig.deck1.playingFlag, 0);
        QVERIFY(rig.engine2.calls.isEmpty());
    }

    // Stop sends "6", puts sPos back to 0, and disables sPos, pause and stop.
    void stopDisablesTheTransport() {
        DeckRig rig;
        rig.fill(rig.list1, 1);
        rig.list1.select(0);
        rig.deck1.sbPlay->click();
        // The test engine emits nothing on its own, so sPos is enabled and moved by hand to see
        // stop reset it.
        rig.deck1.sPos->setEnabled(true);
        rig.deck1.sPos->setValue(40);
        rig.deck1.sbStop->click();
        QCOMPARE(rig.engine1.calls.last(), QStringLiteral("6"));
        QCOMPARE(rig.deck1.sPos->value(), 0);
        QVERIFY(!rig.deck1.sPos->isEnabled() && !rig.deck1.sbPausa->isEnabled() && !rig.deck1.sbStop->isEnabled());
    }

    void aSongThatCannotOpenDoesNotStopTheSet() {
        DeckRig rig;
        rig.fill(rig.list1, 3);
        rig.list1.select(0);
        rig.deck1.sbPlay->click();
        // streamDuration(100) and playerState(1) take the first song to a playing state before the
        // autopilot moves on.
        Q_EMIT rig.engine1.streamDuration(100);
        Q_EMIT rig.engine1.playerState(1);
        rig.engine1.clear();
        // The autopilot reaches a broken song: the deck shows it stopped and goes on to the next entry.
        Q_EMIT rig.engine1.playerState(3);
        QCOMPARE(rig.engine1.callsStartingWith("8 "), QStringList{"8 " + rig.dir.file("b.mp3")});
        // The error for command 8 is reported word for word through the rig's messages. The deck
        // then opens the next entry, c.mp3, and moves the selection to row 2.
        Q_EMIT rig.engine1.engineError(8, -3, QStringLiteral("No es un archivo de audio MPEG"));
        QCOMPARE(rig.messages.last(), QStringLiteral("Error en comando 8. Codigo -3. \"No es un archivo de audio MPEG\""));
        QCOMPARE(rig.engine1.callsStartingWith("8 ").last(), "8 " + rig.dir.file("c.mp3"));
        QCOMPARE(rig.list1.selectedRow(), 2);
        // Only the new song's duration report sets playingFlag back to 1.
        Q_EMIT rig.engine1.streamDuration(90);
        QCOMPARE(rig.deck1.playingFlag, 1);

        // Nothing plays: the deck looks stopped, never "Reproduciendo".
        Q_EMIT rig.engine1.engineError(8, -3, QStringLiteral("x"));
        // With c.mp3 last and sbRepetir unchecked, its failure leaves nothing to try. The deck
        // shows Listo, disables its transport, clears playingFlag and empties the title.
        QCOMPARE(rig.deck1.lEstado->text(), QStringLiteral("Listo"));
        QVERIFY(!rig.deck1.sbStop->isEnabled() && !rig.deck1.sPos->isEnabled() && !rig.deck1.sbPausa->isEnabled());
        QCOMPARE(rig.deck1.playingFlag, 0);
        QVERIFY(rig.deck1.lTitulo->text().isEmpty());
    }

    // With sbRepetir checked, each open error moves on to the next of the three entries. The loop
    // answers every open with an error and stops once an error brings no new open, capped at 10
    // rounds.
    void aWholeRoundOfBrokenSongsEndsTheSet() {
        DeckRig rig;
        rig.fill(rig.list2, 3);
        rig.deck2.sbRepetir->setChecked(true);
        rig.list2.select(0);
        rig.deck2.sbPlay->click();
        for (int i = 0; i < 10 && !rig.engine2.callsStartingWith("8 ").isEmpty(); ++i) {
            rig.engine2.clear();
            Q_EMIT rig.engine2.engineError(8, -3, QStringLiteral("x"));
        }
        // After three failures in a row no further open is sent, even though repeat would wrap
        // back to a.mp3.
        QVERIFY(rig.engine2.callsStartingWith("8 ").isEmpty());
        QCOMPARE(rig.messages.size(), 3); // each song tried once
        QCOMPARE(rig.deck2.lEstado->text(), QStringLiteral("Listo"));
    }

    // For both decks, every status text must fit lEstado's contents width in its own font, and the
    // widest duration must fit lDur. The two labels must not overlap, and a failure prints the
    // text, its width and the room available.
    void everyStatusTextFitsItsLabel() {
        DeckRig rig;
        for (TDJPlayer* d : {&rig.deck1, &rig.deck2}) {
            const QFontMetrics metrics(d->lEstado->font());
            for (const char* text : {"Listo", "Abriendo...", "Reproduciendo", "Pausa", "Archivo no encontrado"})
                QVERIFY2(metrics.horizontalAdvance(QString::fromUtf8(text)) <= d->lEstado->contentsRect().width(),
                         qPrintable(QStringLiteral("%1: %2 > %3").arg(QString::fromUtf8(text))
                                        .arg(metrics.horizontalAdvance(QString::fromUtf8(text)))
                                        .arg(d->lEstado->contentsRect().width())));
            const int durationWidth = QFontMetrics(d->lDur->font()).horizontalAdvance(QStringLiteral("00:00:00"));
            QVERIFY2(durationWidth <= d->lDur->contentsRect().width(), qPrintable(QString::number(durationWidth)));
            QVERIFY(!d->lEstado->geometry().intersects(d->lDur->geometry()));
        }
    }

    // THiloLCD calls its callback once for each round in which a time was marked changed. The
    // first round draws the start-up times, and a rig time change hooked to markChanged brings
    // exactly one more round.
    void timeDisplaysAreDrawnOnlyWhenATimeChanges() {
        int rounds = 0;
        THiloLCD lcd([&] { ++rounds; });
        lcd.start();
        QTRY_COMPARE(rounds, 1); // the first round draws the start-up times
        QTest::qWait(200);       // a dozen idle rounds: nothing handed over
        QCOMPARE(rounds, 1);
        DeckRig rig;
        // onTimeChanged is assigned after the rig is built, so the counter moves only on the
        // timecode emitted below.
        rig.onTimeChanged = [&] { lcd.markChanged(); };
        Q_EMIT rig.engine1.inputTimecode(0, 0, 1, 0);
        QTRY_COMPARE(rounds, 2);
        // requestStop then wait ends the thread before lcd and the captured rounds go out of
        // scope.
        lcd.requestStop();
        lcd.wait();
    }

    // Songs tagged only in ID3v2 or in FLAC comments show their titles as the engine opens them.
    void newerTagsShowOnTheDeck() {
        DeckRig rig;
        NewerTagTexts texts;
        // The texts carry non-ASCII letters, so a wrong encoding would change what the labels
        // show.
        texts.title = QStringLiteral("Canción de prueba");
        texts.artist = QStringLiteral("Artista ñandú");
        // The MP3 holds only an ID3v2.2 tag followed by 400 zero bytes, so the title can only come
        // from the tag and not from the file name.
        const QString mp3 = rig.dir.write(QStringLiteral("v2.mp3"), id3v22Tag(texts) + QByteArray(400, '\0'));
        const QString flac = rig.dir.file(QStringLiteral("tono.flac"));
        // The FLAC file holds a short 440 Hz stereo tone at 44100 Hz, which gives
        // writeFlacComments a real stream to add its comments to.
        writeSamples(QFile::encodeName(flac).toStdString(), toneSamples(44100, 2, 0.2, 440), 44100, 2,
                     SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        QVERIFY(writeFlacComments(flac, texts));
        for (const QString& song : {mp3, flac}) {
            // No engine call is needed, because inputName alone makes the deck read the file's
            // tags.
            Q_EMIT rig.engine1.inputName(song);
            QCOMPARE(rig.deck1.lTitulo->text(), texts.title);
            QCOMPARE(rig.deck1.lArtista->text(), texts.artist);
        }
    }

    // Emits engine events by hand and checks each display they feed: title and artist labels,
    // window title, duration, slider, timecode and the error message.
    void displaysFollowEngineEvents() {
        DeckRig rig;
        const QString untagged = rig.song(QStringLiteral("plain.mp3"));
        const QString tagged = rig.song(QStringLiteral("t.mp3"), "A", "Somebody");
        Q_EMIT rig.engine2.inputName(untagged);
        // Without tags, the title falls back to the file name and the artist to Artista
        // desconocido.
        QCOMPARE(rig.deck2.lTitulo->text(), QStringLiteral("plain.mp3"));
        QCOMPARE(rig.deck2.lArtista->text(), QStringLiteral("Artista desconocido"));
        Q_EMIT rig.engine2.playerState(0);
        Q_EMIT rig.engine1.inputName(tagged);
        // The window title carries the deck number and the tagged title A, and the artist also
        // goes into lArtista's tooltip.
        QCOMPARE(rig.title, QStringLiteral("Sonaro - 1:A"));
        QCOMPARE(rig.deck1.lArtista->toolTip(), QStringLiteral("Somebody"));
        // 3725 s is 1 h 2 min 5 s, shown as 01:02:05. The duration also marks the deck Cargado,
        // enables sPos and triggers exactly one resend of the effects.
        Q_EMIT rig.engine1.streamDuration(3725);
        QCOMPARE(rig.deck1.lDur->text(), QStringLiteral("01:02:05"));
        QVERIFY(rig.deck1.Cargado && rig.deck1.sPos->isEnabled());
        QCOMPARE(rig.effectResends, 1);
        // inputPosition(42, 100) puts the slider at 42. The timecode's four parts are then written
        // into Tiempo, two digits each.
        Q_EMIT rig.engine1.inputPosition(42, 100);
        QCOMPARE(rig.deck1.sPos->value(), 42);
        Q_EMIT rig.engine1.inputTimecode(0, 1, 2, 3);
        QCOMPARE(rig.deck1.Tiempo, QStringLiteral("00:01:02:03"));
        Q_EMIT rig.engine1.engineError(8, -2, QStringLiteral("no such file"));
        QCOMPARE(rig.messages.last(), QStringLiteral("Error en comando 8. Codigo -2. \"no such file\""));
    }
};

// QTEST_MAIN supplies main: it creates the application object the widgets need and runs every
// private slot of TransportTest as a test.
QTEST_MAIN(TransportTest)
#include "TransportTest.moc"
