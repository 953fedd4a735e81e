/*
 * Checks loudness levelling end to end: songs of known level are written as WAV files, played on
 * deck 1 whose engine writes its output to a WAV file, and that file is measured with
 * LoudnessMeter against the -18 target the hooks give. The first case has TempoAnalyzer measure
 * the songs first; the second relies on a ReplayGain tag until the measurement arrives. The
 * normalizar hook reads a local flag by reference, so flipping it and calling levellingChanged
 * switches levelling between plays.
 */
#include "decks/DeckLayout.h"
#include "decks/DeckText.h"
#include "decks/Decks.h"
#include "decks/TempoAnalyzer.h"
#include "engine/LoudnessMeter.h"
#include "engine/TXAPlayer.h"
#include "library/AgregaCanciones.h"
#include "library/PlaylistModel.h"
#include "support/LoudSignals.h"
#include "support/TempFolder.h"
#include "widgets/SkinButton.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <sndfile.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

// Songs brought to one loudness on the real engines and the real analysis, heard in a recording of deck 1
// (the engine's WAV output).
class LevellingTest : public QObject {
    Q_OBJECT

private:
    // What one play left behind: the output file's samples and their measured level; samples stay
    // empty when the song never reached its end.
    struct Recording {
        std::vector<std::int16_t> samples;
        Loudness level;
    };

    // Returns an empty vector when libsndfile cannot open the file; otherwise every frame as
    // interleaved 16-bit samples, frames times channels in all.
    static std::vector<std::int16_t> readWav(const QString& path) {
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (file == nullptr)
            return {};
        std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_short(file, samples.data(), info.frames);
        sf_close(file);
        return samples;
    }

private Q_SLOTS:
    void songsPlayAtTheTargetAndOffIsUntouched() {
        TempFolder dir;
        const QString loud = dir.file(QStringLiteral("loud.wav"));
        const QString quiet = dir.file(QStringLiteral("quiet.wav"));
        const QString peaky = dir.file(QStringLiteral("peaky.wav"));
        // Three 12-second songs: a chord scaled to -10, pink noise scaled to -26, and clicks at
        // -26 whose bursts leave little headroom.
        writeLoudWav(loud.toStdString(), scaledTo(chord(12.0), -10.0));
        writeLoudWav(quiet.toStdString(), scaledTo(pinkNoise(12.0), -26.0));
        writeLoudWav(peaky.toStdString(), clicks(12.0, -26.0));
        const QString out = dir.file(QStringLiteral("out.wav"));

        QWidget window, volumePage;
        TXAPlayer xp1, xp2;
        xp1.setOutput(QStringLiteral("wav:") + out);
        PlaylistModel list1, list2;
        list1.setDataFolder(dir.path());
        list2.setDataFolder(dir.path());
        TDJPlayer deck1, deck2;
        buildDeckControls(&window, deck1, 1, &xp1, &list1);
        buildDeckControls(&window, deck2, 2, &xp2, &list2);
        MixerControls mixer = buildMixerControls(&volumePage, deck1, deck2);
        bool on = true;
        DeckHooks hooks;
        hooks.normalizar = [&] { return on; };
        hooks.nivelObjetivo = [] { return -18.0; };
        Decks decks(deck1, deck2, mixer, hooks);
        TempoAnalyzer analyzer(dir.file(QStringLiteral("Analisis.db")));
        decks.setTempoAnalyzer(&analyzer);
        // With Piloto off the deck does not move on to the next song, so each play yields one
        // song's recording.
        deck1.sbPiloto->setChecked(false);
        AgregaCanciones(list1, {loud, quiet, peaky});
        analyzer.analyse({loud, quiet, peaky});
        // Playing starts only once all three are measured, so their gains come from the analysis
        // and not from tags.
        QTRY_VERIFY_WITH_TIMEOUT(analyzer.known(loud) && analyzer.known(quiet) && analyzer.known(peaky),
                                 60000);

        QSignalSpy states(&xp1, &EngineControl::playerState);
        const QStringList songs = {loud, quiet, peaky};
        auto play = [&](int row) {
            states.clear();
            list1.select(row);
            deck1.sbPlay->click();
            // The analysis may report on the song before late, after the next one has started: its gain
            // must not reach the new song (the output here plays faster than real time).
            if (row > 0)
                Q_EMIT analyzer.tempoKnown(songs[row - 1]);
            // Waits up to 30 s for the end-of-stream state; the spy was cleared at the top of
            // play, so an earlier song's end does not count.
            const bool ended = QTest::qWaitFor(
                [&] { return states.contains(QVariantList{int(EngineControl::EndOfStream)}); }, 30000);
            Recording heard;
            if (!ended)
                return heard;
            heard.samples = readWav(out);
            LoudnessMeter meter(kLoudRate, 2);
            // The recording is stereo, so the frame count is half the sample count.
            meter.add(heard.samples.data(), heard.samples.size() / 2);
            heard.level = meter.result();
            qInfo("row %d heard at %.2f LUFS, true peak %.2f dBTP, gain %.2f dB", row, heard.level.integrated,
                  heard.level.truePeak, deck1.Ganancia);
            return heard;
        };

        for (int row : {0, 1}) {
            const Recording heard = play(row);
            QVERIFY2(!heard.samples.empty(), "the song did not play to its end");
            // Loud and quiet songs alike must come out within 1 LU of the -18 target, and the
            // label must show the same gain the deck holds.
            QVERIFY2(std::abs(heard.level.integrated + 18.0) <= 1.0,
                     qPrintable(QString::number(heard.level.integrated)));
            QCOMPARE(deck1.lGanancia->text(), DeckText::gain(deck1.Ganancia));
        }
        // The quiet one, measured at about -26 LUFS, is shown brought up by about 8 dB.
        QVERIFY2(deck1.Ganancia > 7.5 && deck1.Ganancia < 8.5, qPrintable(QString::number(deck1.Ganancia)));
        QVERIFY(deck1.lGanancia->text().startsWith(QLatin1Char('+')));

        // Brought all the way up its bursts would pass -1 dBTP: the gain stops where they reach it.
        const Recording limited = play(2);
        QVERIFY(!limited.samples.empty());
        // The peaky song's true peak must land between -1.6 and -0.9 dBTP, just under the ceiling,
        // so its loudness stays below -19, short of the target, and its gain stays between 0.5 and
        // 6 dB instead of the quiet song's 8.
        QVERIFY2(limited.level.truePeak <= -0.9 && limited.level.truePeak >= -1.6,
                 qPrintable(QString::number(limited.level.truePeak)));
        QVERIFY2(limited.level.integrated < -19.0, qPrintable(QString::number(limited.level.integrated)));
        QVERIFY2(deck1.Ganancia > 0.5 && deck1.Ganancia < 6.0, qPrintable(QString::number(deck1.Ganancia)));

        // Off: the songs come out as they are, bit for bit, and the display shows no gain.
        on = false;
        // levellingChanged makes Decks read the hook again; the gain label must clear at once,
        // before anything plays.
        decks.levellingChanged();
        QVERIFY(deck1.lGanancia->text().isEmpty());
        const Recording plain = play(0);
        QVERIFY(!plain.samples.empty());
        // Row 0 is the loud song, so its recording is compared against loud.wav as read by the
        // same reader.
        QVERIFY(plain.samples == readWav(loud));
    }

    // Until the analysis has measured it, a song plays with the ReplayGain track gain of its tags, moved to
    // the target; the measurement takes over once it is known.
    void replayGainTagServesUntilMeasured() {
        TempFolder dir;
        const QString song = dir.file(QStringLiteral("tagged.wav"));
        writeLoudWav(song.toStdString(), scaledTo(chord(4.0), -20.0));
        {
            TagLib::FileRef file(QFile::encodeName(song).constData());
            QVERIFY(!file.isNull());
            TagLib::PropertyMap properties = file.file()->properties();
            // The file itself is written at about -20, so the tag's claim and the real level
            // differ by 6 dB.
            properties.replace("REPLAYGAIN_TRACK_GAIN", TagLib::StringList("-4.00 dB")); // says -14 LUFS
            file.file()->setProperties(properties);
            QVERIFY(file.save());
        }
        const QString out = dir.file(QStringLiteral("out.wav"));
        QWidget window, volumePage;
        TXAPlayer xp1, xp2;
        xp1.setOutput(QStringLiteral("wav:") + out);
        PlaylistModel list1, list2;
        list1.setDataFolder(dir.path());
        list2.setDataFolder(dir.path());
        TDJPlayer deck1, deck2;
        buildDeckControls(&window, deck1, 1, &xp1, &list1);
        buildDeckControls(&window, deck2, 2, &xp2, &list2);
        MixerControls mixer = buildMixerControls(&volumePage, deck1, deck2);
        DeckHooks hooks;
        bool on = true;
        hooks.normalizar = [&on] { return on; };
        hooks.nivelObjetivo = [] { return -18.0; };
        Decks decks(deck1, deck2, mixer, hooks);
        deck1.sbPiloto->setChecked(false);
        AgregaCanciones(list1, {song});
        list1.select(0);

        QSignalSpy states(&xp1, &EngineControl::playerState);
        deck1.sbPlay->click();
        // The tag's -14 moved to the -18 target gives -18 - (-14) = -4 dB, shown as soon as Play
        // is clicked, before any analysis exists.
        QCOMPARE(deck1.lGanancia->text(), QStringLiteral("-4.0 dB"));
        QVERIFY(QTest::qWaitFor(
            [&] { return states.contains(QVariantList{int(EngineControl::EndOfStream)}); }, 30000));
        const auto heard = readWav(out);
        LoudnessMeter meter(kLoudRate, 2);
        meter.add(heard.data(), heard.size() / 2);
        // The tag's -4 dB applied to a song really at -20 yields about -24, which must hold within
        // 0.5.
        QVERIFY2(std::abs(meter.result().integrated + 24.0) <= 0.5,
                 qPrintable(QString::number(meter.result().integrated)));

        // Played while levelling is off, the tag is not read; switched on, the deck's song takes its gain.
        on = false;
        decks.levellingChanged();
        states.clear();
        deck1.sbPlay->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return states.contains(QVariantList{int(EngineControl::EndOfStream)}); }, 30000));
        // With levelling off the deck keeps no level at all, so the label is empty.
        QVERIFY(!deck1.level.has_value());
        QVERIFY(deck1.lGanancia->text().isEmpty());
        on = true;
        decks.levellingChanged();
        // Switching back on gives the loaded song the tag's gain without another play.
        QCOMPARE(deck1.lGanancia->text(), QStringLiteral("-4.0 dB"));

        TempoAnalyzer analyzer(dir.file(QStringLiteral("Analisis.db")));
        decks.setTempoAnalyzer(&analyzer);
        analyzer.analyse({song});
        QTRY_VERIFY_WITH_TIMEOUT(analyzer.known(song).has_value(), 30000);
        states.clear();
        deck1.sbPlay->click();
        // Once measured at about -20, the gain becomes -18 - (-20) = +2.0 dB, replacing the tag's
        // -4.0.
        QTRY_COMPARE(deck1.lGanancia->text(), QStringLiteral("+2.0 dB"));
    }
};

QTEST_MAIN(LevellingTest)
#include "LevellingTest.moc"
