/*
 * Drives two decks on real TXAPlayer engines, wired with the deck, mixer and Decks objects the
 * program uses. The first test queues three tones on deck 1 and turns on auto-mix. Signal spies
 * then check that the second song opens on deck 2 while deck 1 is still loaded, that deck 1's
 * volume falls to 50 or below, and that the third song comes back to deck 1. The second test
 * renders to a WAV file and compares its peak sample to show that a mute released while stopped is
 * heard on the next play.
 */
#include "decks/DeckLayout.h"
#include "decks/Decks.h"
#include "engine/TXAPlayer.h"
#include "library/AgregaCanciones.h"
#include "library/PlaylistModel.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"
#include "widgets/DJSlider.h"
#include "widgets/SkinButton.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

// The automatic crossfade on the real engines, playing to no device four times faster than real time.
class AutoMixChainTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threeSongsChainAcrossBothDecks() {
        TempFolder dir;
        QStringList songs;
        for (int i = 0; i < 3; ++i) {
            ToneSpec spec;
            spec.seconds = 5;
            // Tones at 440, 880 and 1320 Hz, five seconds each.
            spec.frequency = 440.0 * (i + 1);
            songs << dir.file(QStringLiteral("song%1.mp3").arg(i));
            QVERIFY(writeToneMp3(songs.last(), spec));
        }
        QWidget window, volumePage;
        TXAPlayer xp1, xp2;
        xp1.setOutput(QStringLiteral("null:x4"));
        xp2.setOutput(QStringLiteral("null:x4"));
        PlaylistModel list1, list2;
        list1.setDataFolder(dir.path());
        list2.setDataFolder(dir.path());
        TDJPlayer deck1, deck2;
        buildDeckControls(&window, deck1, 1, &xp1, &list1);
        buildDeckControls(&window, deck2, 2, &xp2, &list2);
        MixerControls mixer = buildMixerControls(&volumePage, deck1, deck2);
        DeckHooks hooks;
        hooks.lapsoMix = [] { return 2; };
        Decks decks(deck1, deck2, mixer, hooks);
        deck1.sbPiloto->setChecked(true);
        deck2.sbPiloto->setChecked(true);
        // All three songs go to deck 1's list only; the test expects deck 2 to open songs[1] from
        // it.
        AgregaCanciones(list1, songs);
        mixer.sbAutoMix->click();

        // Spies are attached before play so that no opening is missed.
        QSignalSpy opened1(&xp1, &EngineControl::inputName);
        QSignalSpy opened2(&xp2, &EngineControl::inputName);
        QSignalSpy ended1(&xp1, &EngineControl::playerState);
        int lowestDeck1Volume = 100;
        // Keeps the lowest value deck 1's volume slider reaches during the fade.
        connect(deck1.sVol, &DJSlider::valueChanged, this, [&](int v) { lowestDeck1Volume = std::min(lowestDeck1Volume, v); });
        bool deck2StartedBeforeDeck1Ended = false;
        // Records whether deck 1 is still Cargado at the moment deck 2 opens its input.
        connect(&xp2, &EngineControl::inputName, this, [&] { deck2StartedBeforeDeck1Ended = deck1.Cargado; });

        list1.select(0);
        deck1.sbPlay->click();
        QTRY_VERIFY_WITH_TIMEOUT(opened2.count() == 1, 30000);
        QVERIFY(deck2StartedBeforeDeck1Ended);
        QCOMPARE(opened2.first().first().toString(), songs[1]);
        // Deck 1 fades out and stops at its end; deck 2 hands over to the third song on deck 1.
        QTRY_VERIFY2_WITH_TIMEOUT(opened1.count() == 2, qPrintable(QString::number(opened1.count())), 30000);
        QCOMPARE(opened1.last().first().toString(), songs[2]);
        QVERIFY2(lowestDeck1Volume <= 50, qPrintable(QString::number(lowestDeck1Volume)));
        // Deck 1's list selection has advanced to the third song.
        QCOMPARE(list1.selectedRow(), 2);
        xp1.stop();
        xp2.stop();
    }

    void muteReleasedWhileStoppedIsHeard() {
        TempFolder dir;
        ToneSpec spec;
        spec.seconds = 1;
        const QString song = dir.file(QStringLiteral("tone.mp3"));
        QVERIFY(writeToneMp3(song, spec));
        const QString wav = dir.file(QStringLiteral("out.wav"));
        QWidget window, volumePage;
        TXAPlayer xp1, xp2;
        // Only deck 1 renders to the WAV file, which each play rewrites.
        xp1.setOutput(QStringLiteral("wav:") + wav);
        PlaylistModel list1, list2;
        TDJPlayer deck1, deck2;
        buildDeckControls(&window, deck1, 1, &xp1, &list1);
        buildDeckControls(&window, deck2, 2, &xp2, &list2);
        MixerControls mixer = buildMixerControls(&volumePage, deck1, deck2);
        Decks decks(deck1, deck2, mixer, DeckHooks{});
        AgregaCanciones(list1, {song});
        list1.select(0);
        QSignalSpy states(&xp1, &EngineControl::playerState);
        auto playToTheEnd = [&] {
            // The spy is cleared so that an EndOfStream from the previous play does not end this
            // wait.
            states.clear();
            deck1.sbPlay->click();
            const bool ended = QTest::qWaitFor(
                [&] { return states.contains(QVariantList{int(EngineControl::EndOfStream)}); }, 20000);
            // Returns the peak of the WAV, -2 if no end of stream came within 20 s, or -1 from
            // peakOfWav if the file cannot be opened.
            return ended ? peakOfWav(wav) : -2;
        };
        deck1.sbMute->click();
        QCOMPARE(playToTheEnd(), 0); // muted
        deck1.sbStop->click();
        deck1.sbMute->click(); // released while stopped
        QVERIFY(playToTheEnd() > 8000); // a half-scale tone, heard again
    }

private:
    static int peakOfWav(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        // Skips the 44-byte canonical WAV header.
        const QByteArray data = file.readAll().mid(44);
        int peak = 0;
        for (qsizetype i = 0; i + 1 < data.size(); i += 2)
            peak = std::max(peak, std::abs(int(qint16(quint8(data[i]) | (quint8(data[i + 1]) << 8)))));
        return peak;
    }
};

QTEST_MAIN(AutoMixChainTest)
#include "AutoMixChainTest.moc"
