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
    rig.fill(rig.list1, 3);
    rig.list1.select(0);
    rig.deck1.sbPlay->click();
    Q_EMIT rig.engine1.streamDuration(seconds);
    rig.engine1.clear();
    rig.engine2.clear();
}

void timecode(RecordingEngine& engine, int seconds) { Q_EMIT engine.inputTimecode(0, seconds / 60, seconds % 60, 0); }

} // namespace

class MixingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void crossfaderDrivesBothVolumes() {
        DeckRig rig;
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
        timecode(rig.engine1, 160); // 20 s remain: not yet
        QVERIFY(rig.engine2.calls.isEmpty());
        timecode(rig.engine1, 161); // 2:41, 19 s remain
        QCOMPARE(rig.engine2.callsStartingWith("8 "), QStringList{"8 " + rig.dir.file("b.mp3")});
        QVERIFY(rig.decks->MezclaEnCurso());
        QCOMPARE(rig.deck1.sVol->value(), 95);
        QCOMPARE(rig.list1.selectedRow(), 1);
        QCOMPARE(rig.deck2.lista, &rig.list2); // its own playlist is back
        Q_EMIT rig.engine2.streamDuration(200);
        timecode(rig.engine1, 170); // 2:50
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
        QCOMPARE(rig.engine1.callsStartingWith("8 "), QStringList{"8 " + rig.dir.file("c.mp3")});
    }

    void songShorterThanLapsoNeverStartsTheOther() {
        DeckRig rig;
        rig.mixer.sbAutoMix->click();
        startDeck1(rig, 15);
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
        QCOMPARE(rig.engine1.callsStartingWith("8 "), QStringList{"8 " + rig.dir.file("b.mp3")});
        timecode(rig.engine1, 170);
        QVERIFY(rig.engine2.calls.isEmpty());
    }

    void autoMixWidensPlaylistOne() {
        DeckRig rig;
        rig.mixer.sbAutoMix->click();
        QCOMPARE(rig.deck1.lvLista->width(), 586);
        QCOMPARE(rig.deck1.lvLista->header()->sectionSize(0), 500);
        rig.mixer.sbAutoMix->click();
        QCOMPARE(rig.deck1.lvLista->width(), 271);
        QCOMPARE(rig.deck1.lvLista->header()->sectionSize(0), 257);
    }
};

QTEST_MAIN(MixingTest)
#include "MixingTest.moc"
