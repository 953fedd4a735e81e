/*
 * Drives the mixer and AutoMix through DeckRig: buttons and sliders are operated directly, and
 * engine signals such as stream duration, timecodes and player state are emitted by hand. The
 * tests then check slider values, playlist selection and the calls each engine recorded.
 * startDeck1 leaves deck 1 playing a song of known length with both call logs empty, so later
 * assertions see only what the test's own timecodes cause. AutoMix fades use the rig's lapsoMix of
 * 20 seconds.
 */
#include "DeckRig.h"

#include "library/PlaylistView.h"
#include "widgets/DJSlider.h"
#include "widgets/SkinButton.h"

#include <QHeaderView>
#include <QLabel>
#include <QTest>

namespace {

// Deck 1 plays entry 0 of playlist 1, a song of the given length.
void startDeck1(DeckRig& rig, int seconds) {
    // Three songs a.mp3, b.mp3 and c.mp3, so a chain can move on to b and then c.
    rig.fill(rig.list1, 3);
    rig.list1.select(0);
    rig.deck1.sbPlay->click();
    Q_EMIT rig.engine1.streamDuration(seconds);
    // Clearing after the duration drops the calls that starting the song produced.
    rig.engine1.clear();
    rig.engine2.clear();
}

// Splits seconds into minutes and seconds: 161 becomes 2:41, with hours and frames zero.
void timecode(RecordingEngine& engine, int seconds) { Q_EMIT engine.inputTimecode(0, seconds / 60, seconds % 60, 0); }

} // namespace

class MixingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void crossfaderDrivesBothVolumes() {
        DeckRig rig;
        // The crossfader lowers only the deck it moves away from: at 40 deck 1 falls to 100 - 40 =
        // 60 while deck 2 stays at 100, and at -100 deck 2 falls to 0.
        rig.mixer.sMix->setValue(40);
        QCOMPARE(rig.deck1.sVol->value(), 60);
        QCOMPARE(rig.deck2.sVol->value(), 100);
        rig.mixer.sMix->setValue(-100);
        QCOMPARE(rig.deck1.sVol->value(), 100);
        QCOMPARE(rig.deck2.sVol->value(), 0);
        rig.mixer.sbMixC->click();
        QCOMPARE(rig.mixer.sMix->value(), 0);
        QCOMPARE(rig.deck2.sVol->value(), 100);
    }

    void stoppedDeckVolumeSendsNothing() {
        DeckRig rig;
        rig.deck2.sVol->setValue(30);
        rig.deck2.sbMute->click();
        // On a stopped deck neither the volume change nor the mute records any call.
        QVERIFY(rig.engine2.calls.isEmpty());
        rig.fill(rig.list2, 1);
        rig.list2.select(0);
        rig.deck2.sbPlay->click();
        rig.engine2.clear();
        rig.deck2.sVol->setValue(20);
        QCOMPARE(rig.engine2.calls, (QStringList{"57 20", "20"})); // the mute is still down
    }

    void pitchSendsSpeedAndLabel() {
        DeckRig rig;
        // The slider stops at -500; the label shows that clamped value and the recorded call
        // carries it with its sign turned.
        rig.deck1.sPitch->setValue(-600); // clamped
        QCOMPARE(rig.deck1.lPitch->text(), QStringLiteral("-500f"));
        QCOMPARE(rig.engine1.calls, QStringList{"36 OUTPUT.DIRECTSOUND.PITCH 500"});
        rig.engine1.clear();
        rig.deck1.sbPitchC->click();
        QCOMPARE(rig.deck1.sPitch->value(), 0);
        QCOMPARE(rig.deck1.lPitch->text(), QStringLiteral("0f"));
        QCOMPARE(rig.engine1.calls,
                 (QStringList{"36 OUTPUT.DIRECTSOUND.PITCH 1000", "36 OUTPUT.DIRECTSOUND.PITCH 0"}));
    }

    void rightReleaseResetsSliders() {
        DeckRig rig;
        rig.deck1.sVol->setValue(10);
        rig.deck2.sPitch->setValue(200);
        rig.mixer.sMix->setValue(50);
        Q_EMIT rig.deck1.sVol->rightButtonReleased();
        Q_EMIT rig.deck2.sPitch->rightButtonReleased();
        Q_EMIT rig.mixer.sMix->rightButtonReleased();
        QCOMPARE(rig.deck1.sVol->value(), 100);
        QCOMPARE(rig.deck2.sPitch->value(), 0);
        QCOMPARE(rig.mixer.sMix->value(), 0);
    }

    void autoMixStartsOtherDeckAndFades() {
        DeckRig rig;
        rig.mixer.sbAutoMix->click();
        startDeck1(rig, 180);
        // At 160 of 180, 20 s remain, which equals lapsoMix; the other deck starts only with
        // strictly fewer.
        timecode(rig.engine1, 160); // 20 s remain: not yet
        QVERIFY(rig.engine2.calls.isEmpty());
        timecode(rig.engine1, 161); // 2:41, 19 s remain
        // Deck 2 loads the next song of playlist 1, b.mp3, and deck 1's fader follows the
        // remaining time: 19 of 20 gives 95.
        QCOMPARE(rig.engine2.callsStartingWith("8 "), QStringList{"8 " + rig.dir.file("b.mp3")});
        QVERIFY(rig.decks->MezclaEnCurso());
        QCOMPARE(rig.deck1.sVol->value(), 95);
        QCOMPARE(rig.list1.selectedRow(), 1);
        QCOMPARE(rig.deck2.lista, &rig.list2); // its own playlist is back
        Q_EMIT rig.engine2.streamDuration(200);
        timecode(rig.engine1, 170); // 2:50
        // At 170, 10 of 20 s remain, so 50.
        QCOMPARE(rig.deck1.sVol->value(), 50);
        QCOMPARE(rig.engine1.calls.last(), QStringLiteral("57 50"));
        timecode(rig.engine2, 9);
        QCOMPARE(rig.deck2.sVol->value(), 100);
        // Deck 1 ends: the mix is over and deck 1 stops; deck 2 carries the chain on.
        Q_EMIT rig.engine1.playerState(3);
        QVERIFY(!rig.decks->MezclaEnCurso());
        QCOMPARE(rig.engine1.calls.last(), QStringLiteral("6"));
        rig.engine1.clear();
        timecode(rig.engine2, 181); // 19 s remain on deck 2
        // Playlist 1 now stands on row 1, so the chain hands c.mp3 to deck 1 once deck 2's 200 s
        // song has 19 s left.
        QCOMPARE(rig.engine1.callsStartingWith("8 "), QStringList{"8 " + rig.dir.file("c.mp3")});
    }

    void songShorterThanLapsoNeverStartsTheOther() {
        DeckRig rig;
        rig.mixer.sbAutoMix->click();
        startDeck1(rig, 15);
        // Every second of this 15 s song is under lapsoMix from the start, yet deck 2 is never
        // started and deck 1 simply stops at the end.
        for (int s = 0; s <= 15; ++s)
            timecode(rig.engine1, s);
        QVERIFY(rig.engine2.calls.isEmpty());
        Q_EMIT rig.engine1.playerState(3);
        QCOMPARE(rig.engine1.calls.last(), QStringLiteral("6"));
        QVERIFY(rig.engine2.calls.isEmpty());
    }

    void manualNextUnderAutoMixMarksAMix() {
        DeckRig rig;
        rig.mixer.sbAutoMix->click();
        startDeck1(rig, 180);
        rig.deck1.sbNext->click();
        QVERIFY(rig.decks->MezclaEnCurso());
        // Next moves deck 1 itself on to b.mp3 and counts as a mix, so a later timecode near the
        // end starts nothing on deck 2.
        QCOMPARE(rig.engine1.callsStartingWith("8 "), QStringList{"8 " + rig.dir.file("b.mp3")});
        timecode(rig.engine1, 170);
        QVERIFY(rig.engine2.calls.isEmpty());
    }

    void muteReleasedWhileStoppedReachesTheEngine() {
        DeckRig rig;
        startDeck1(rig, 180);
        rig.deck1.sbMute->click();
        QCOMPARE(rig.engine1.calls, QStringList{"20"});
        // The loop runs twice, halting once with Stop and once with Pause; each time the mute is
        // released while the deck is idle and the release must reach the engine when it plays
        // again.
        for (SkinButton* halt : {rig.deck1.sbStop, rig.deck1.sbPausa}) {
            if (halt == rig.deck1.sbPausa) { // paused this time, from a playing deck
                rig.deck1.sbPlay->click();
                Q_EMIT rig.engine1.streamDuration(180);
                rig.deck1.sbMute->click();
            }
            halt->click();
            rig.deck1.sbMute->click(); // released while the deck is not playing: nothing is sent yet
            rig.engine1.clear();
            if (halt == rig.deck1.sbPausa) {
                halt->click(); // resume
            } else {
                rig.deck1.sbPlay->click();
                Q_EMIT rig.engine1.streamDuration(180);
            }
            QVERIFY2(rig.engine1.calls.contains("21"), qPrintable(rig.engine1.calls.join(", ")));
            QVERIFY(!rig.engine1.calls.contains("20"));
        }
    }

    void automaticFadeGivesTheSliderBackWhenTheSongEnds() {
        DeckRig rig;
        rig.mixer.sbAutoMix->click();
        rig.deck2.sVol->setValue(80); // the user's own level on deck 2
        startDeck1(rig, 180);
        timecode(rig.engine1, 161);
        Q_EMIT rig.engine2.streamDuration(200);
        timecode(rig.engine2, 1);
        timecode(rig.engine1, 179);
        QCOMPARE(rig.deck1.sVol->value(), 5);
        QCOMPARE(rig.deck2.sVol->value(), 100);
        Q_EMIT rig.engine1.playerState(3); // deck 1 ends and stops: its fader is back where it was
        // Each faded slider returns to its level from before the chain: deck 1 to 100 now, deck 2
        // to the 80 set by hand once it stops.
        QCOMPARE(rig.deck1.sVol->value(), 100);
        rig.deck2.sbStop->click(); // deck 2 stopped by hand: back to the user's 80
        QCOMPARE(rig.deck2.sVol->value(), 80);
        QVERIFY(!rig.decks->MezclaEnCurso());

        // The chain is over: a song started by hand plays at its slider's level and never fades.
        rig.mixer.sbAutoMix->click();
        rig.engine1.clear();
        rig.list1.select(0);
        rig.deck1.sbPlay->click();
        Q_EMIT rig.engine1.streamDuration(180);
        // With the chain over, the new song starts at the slider's 100, and a timecode 5 s from
        // its end leaves the slider there.
        QVERIFY(rig.engine1.calls.contains("57 100"));
        timecode(rig.engine1, 175);
        QCOMPARE(rig.deck1.sVol->value(), 100);
    }

    void aSliderTheUserMovesDuringTheFadeStaysPut() {
        DeckRig rig;
        rig.mixer.sbAutoMix->click();
        startDeck1(rig, 180);
        timecode(rig.engine1, 170);
        QCOMPARE(rig.deck1.sVol->value(), 50);
        // The crossfader at 30 sets deck 1 to 100 - 30 = 70; that hand-set level survives the
        // song's end instead of being restored.
        rig.mixer.sMix->setValue(30); // the crossfader: deck 1 to 70 by the user's hand
        Q_EMIT rig.engine1.playerState(3);
        QCOMPARE(rig.deck1.sVol->value(), 70);
    }

    void anInterruptedMixEndsWithTheDecks() {
        DeckRig rig;
        rig.mixer.sbAutoMix->click();
        startDeck1(rig, 180);
        timecode(rig.engine1, 161);
        QVERIFY(rig.decks->MezclaEnCurso());
        rig.deck1.sbStop->click();
        // The mix lasts as long as either deck plays; stopping both ends it and restores deck 1's
        // fader.
        QVERIFY(rig.decks->MezclaEnCurso()); // deck 2 still plays
        rig.deck2.sbStop->click();
        QVERIFY(!rig.decks->MezclaEnCurso());
        QCOMPARE(rig.deck1.sVol->value(), 100);

        // Stopped in the middle of a mix, then AutoMix released: the next song plays at full level.
        startDeck1(rig, 180);
        timecode(rig.engine1, 161);
        // Releasing AutoMix mid-mix ends the mix too, so the replayed song is never faded.
        rig.mixer.sbAutoMix->click();
        QVERIFY(!rig.decks->MezclaEnCurso());
        rig.list1.select(0);
        rig.deck1.sbPlay->click();
        Q_EMIT rig.engine1.streamDuration(180);
        timecode(rig.engine1, 170);
        QCOMPARE(rig.deck1.sVol->value(), 100);
    }

    void autoMixWidensPlaylistOne() {
        DeckRig rig;
        rig.mixer.sbAutoMix->click();
        // AutoMix widens deck 1's playlist view to 586 with a first column of 500; releasing it
        // restores 271 and 257.
        QCOMPARE(rig.deck1.lvLista->width(), 586);
        QCOMPARE(rig.deck1.lvLista->header()->sectionSize(0), 500);
        rig.mixer.sbAutoMix->click();
        QCOMPARE(rig.deck1.lvLista->width(), 271);
        QCOMPARE(rig.deck1.lvLista->header()->sectionSize(0), 257);
    }
};

QTEST_MAIN(MixingTest)
#include "MixingTest.moc"
