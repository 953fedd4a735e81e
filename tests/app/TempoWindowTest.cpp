/*
 * Runs the real main window with both decks and checks tempo features end to end. These are the
 * levelling gain display, SYNC's tempo matching including its half and double choice, beat
 * alignment measured in the recorded output, the explorer's BPM column, and key lock kept across a
 * restart. options builds a startup with no sound devices and a desktop that opens nothing.
 * pattern writes a drum WAV at a chosen tempo. kickStrength turns a deck's recorded output into
 * kick onsets per millisecond, and kickLag finds the offset that best lines up the two decks.
 */
#include "app/TfConf.h"
#include "app/TfMain.h"
#include "engine/TXAPlayer.h"
#include "decks/TDJPlayer.h"
#include "library/AgregaCanciones.h"
#include "library/ExplorerModel.h"
#include "library/ExplorerPage.h"
#include "library/PlaylistModel.h"
#include "support/DrumPatterns.h"
#include "support/LoudSignals.h"
#include "support/TempFolder.h"
#include "support/TestOutputs.h"
#include "support/ToneFiles.h"
#include "widgets/DJSlider.h"
#include "widgets/SkinButton.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <sndfile.h>

// Key lock, the tempo display, SYNC and the explorer's BPM column in the real main window, with the real
// engines playing to no device and the real analysis behind them.
class TempoWindowTest : public QObject {
    Q_OBJECT

    static StartupOptions options(const TempFolder& dir) {
        StartupOptions o;
        o.commandLine = CommandLine::parse({QStringLiteral("-noaudiocheck")});
        o.dataFolder = dir.path();
        o.outputDeviceCount = [] { return 0; };
        // Opening a link always reports success without doing anything, so no outside program
        // starts.
        o.openUrl = [](const QUrl&) { return true; };
        return o;
    }

    static QString pattern(const TempFolder& dir, const QString& name, double bpm, double firstBeat = 0.0,
                           bool fourOnTheFloor = false) {
        // The drums are written as 16-bit stereo WAV at kPatternRate. firstBeat and fourOnTheFloor
        // are passed to drumPattern as given.
        const QString path = dir.file(name);
        writeSamples(path.toStdString(), drumPattern(bpm, 60.0, firstBeat, fourOnTheFloor), kPatternRate, 2,
                     SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return path;
    }

    using Clock = TapeOutput::Clock;

    // How strongly the low end rises in each millisecond of [from, to): where the kicks hit.
    static std::vector<double> kickStrength(TapeOutput::Tape& tape, Clock::time_point from, Clock::time_point to) {
        // The tape has its own mutex, which is held while its pieces are read, so the output
        // cannot change them meanwhile.
        std::lock_guard lock(tape.mutex);
        // One bin per millisecond: the 1800 ms window used below gives 1800 bins.
        const auto bins = static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
        std::vector<double> level(bins, 0.0);
        double low = 0.0;
        // This is the coefficient of a one-pole low-pass, 1 − exp(−2π·150/rate). At 44100 Hz it is
        // about 0.021, so the filtered value moves about 2% of the way toward each new sample.
        const double pull = 1.0 - std::exp(-2.0 * 3.14159265 * 150.0 / tape.rate); // a low-pass at 150 Hz
        for (const TapeOutput::Piece& piece : tape.pieces) {
            // Frames are interleaved stereo, and only the left sample (index 2i) is filtered. The
            // filter runs across every piece, even outside the window, so its state stays
            // continuous.
            for (std::size_t i = 0; i < piece.frames.size() / 2; ++i) {
                low += pull * (piece.frames[2 * i] - low);
                // Each frame's time is its piece's heardAt plus i/rate seconds.
                const auto at = piece.heardAt + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(static_cast<double>(i) / tape.rate));
                if (at < from || at >= to)
                    continue;
                const auto bin = static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::milliseconds>(at - from).count());
                level[bin] = std::max(level[bin], std::abs(low));
            }
        }
        std::vector<double> rise(bins, 0.0);
        // Each bin is compared with the one 3 ms before, and only rises are kept. A kick's attack
        // makes a spike and its decay counts as zero. The first three bins stay 0.
        for (std::size_t k = 3; k < bins; ++k)
            rise[k] = std::max(0.0, level[k] - level[k - 3]);
        return rise;
    }

    // The lag (ms, within ±150) at which deck 2's kicks best meet deck 1's.
    static int kickLag(const std::vector<double>& one, const std::vector<double>& two) {
        // Cross-correlation over lags from −150 to +150 ms. k runs from 150 to size − 151 so that
        // k + lag stays in range. bestSum starts below zero, so even an all-zero sum gives a lag.
        // Only a strictly greater sum replaces the best, so ties keep the earlier lag. A positive
        // result means deck 2's kicks come that many ms after deck 1's.
        int best = 0;
        double bestSum = -1.0;
        for (int lag = -150; lag <= 150; ++lag) {
            double sum = 0.0;
            for (std::size_t k = 150; k + 150 < one.size(); ++k)
                sum += one[k] * two[static_cast<std::size_t>(static_cast<int>(k) + lag)];
            if (sum > bestSum) {
                bestSum = sum;
                best = lag;
            }
        }
        return best;
    }

    // The slider value plus 1000, so 1000 means no change. For example, 126 BPM brought to 120
    // needs 1000 × 120/126 ≈ 952.
    static int pitchOf(TDJPlayer& d) { return d.sPitch->value() + 1000; }

private Q_SLOTS:
    // The session bus points to a socket that doesn't exist, so the window cannot reach a real
    // desktop bus.
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); }

    // With levelling on, the deck display shows the gain its song plays with once the analysis has measured
    // it; turning levelling off in the options window clears it at once.
    void deckDisplayShowsTheLevellingGain() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=0\r\nY=0\r\nNormalizar=si\r\nNivelObjetivo=-20\r\n");
        const QString song = dir.file(QStringLiteral("loud.wav"));
        // The song is scaled to −14 and the target is −20, so the gain expected below is −20 −
        // (−14) = −6.0 dB.
        writeLoudWav(song.toStdString(), scaledTo(chord(20.0), -14.0));
        TfMain main(options(dir));
        main.show();
        AgregaCanciones(main.playlist(1), {song}, &main);
        TDJPlayer& one = main.deck(1);
        main.playlist(1).select(0);
        one.sbPlay->click();
        // The gain only appears once the background analysis has measured the song, hence the long
        // wait.
        QTRY_COMPARE_WITH_TIMEOUT(one.lGanancia->text(), QStringLiteral("-6.0 dB"), 30000);
        QVERIFY(one.lGanancia->isVisible());
        TfConf* conf = main.showOptions();
        // Clicking the option's checkbox turns levelling off. The label is then checked with no
        // wait, because it must clear at once.
        auto* box = conf->findChild<QCheckBox*>(QStringLiteral("cbNormalizar"));
        QVERIFY(box != nullptr && box->isChecked());
        box->click();
        QVERIFY(one.lGanancia->text().isEmpty());
        one.sbStop->click();
        main.close();
    }

    void syncMatchesTheOtherDecksTempo() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=0\r\nY=0\r\n");
        const QString slow = pattern(dir, QStringLiteral("120.wav"), 120.0);
        const QString fast = pattern(dir, QStringLiteral("126.wav"), 126.0);
        TfMain main(options(dir));
        main.show();
        AgregaCanciones(main.playlist(1), {slow}, &main);
        AgregaCanciones(main.playlist(2), {fast}, &main);
        TDJPlayer& one = main.deck(1);
        TDJPlayer& two = main.deck(2);

        // Without a tempo on the other deck, SYNC says so and changes nothing.
        main.playlist(2).select(0);
        two.sbPlay->click();
        two.sbPausa->click(); // deck 2 holds its song
        QTRY_COMPARE_WITH_TIMEOUT(two.lBpm->text(), QStringLiteral("126.0 BPM"), 30000);
        // Deck 1 has no tempo yet, so this click must leave deck 2's pitch at 1000.
        two.sbSync->click();
        QCOMPARE(two.lEstado->text(), QStringLiteral("SYNC: falta el BPM"));
        QCOMPARE(pitchOf(two), 1000);

        main.playlist(1).select(0);
        one.sbPlay->click();
        QTRY_COMPARE_WITH_TIMEOUT(one.lBpm->text(), QStringLiteral("120.0 BPM"), 30000);
        two.sbSync->click();
        // 1000 × 120/126 = 952.4. One step either way allows for rounding.
        QVERIFY2(std::abs(pitchOf(two) - 952) <= 1, qPrintable(QString::number(pitchOf(two))));
        QCOMPARE(two.lBpm->text(), QStringLiteral("120.0 BPM"));
        // The pitch label shows the slider offset with an "f" suffix, for example "-48f" for 952.
        QCOMPARE(two.lPitch->text(), QStringLiteral("%1f").arg(pitchOf(two) - 1000));

        // The explorer's column shows what the analysis found.
        ExplorerPage* explorer = main.findChild<ExplorerPage*>();
        QVERIFY(explorer != nullptr);
        explorer->setFolder(dir.path());
        const ExplorerModel* model = explorer->songModel();
        QCOMPARE(model->headerData(ExplorerModel::kBpm, Qt::Horizontal).toString(), QStringLiteral("BPM"));
        auto bpmOf = [model](const QString& name) {
            // An empty string is returned while no row has the name, so the wait keeps retrying
            // until the song is listed and its BPM is filled in.
            for (int row = 0; row < model->songCount(); ++row)
                if (model->name(row) == name)
                    return model->index(row, ExplorerModel::kBpm).data().toString();
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(bpmOf(QStringLiteral("120.wav")), QStringLiteral("120.0"), 10000);
        QCOMPARE(bpmOf(QStringLiteral("126.wav")), QStringLiteral("126.0"));
        main.close();
    }

    // SYNC takes the other deck's tempo as heard, or its half or double where that asks less of the pitch.
    void syncTakesHalfOrDoubleTempoWhereNearer_data() {
        QTest::addColumn<double>("otherBpm");
        QTest::addColumn<int>("otherPitch");
        QTest::addColumn<double>("ownBpm");
        QTest::addColumn<int>("pitch");
        QTest::newRow("half of 140 for a 70 song") << 140.0 << 1000 << 70.0 << 1000;
        // Each expected pitch is 1000 × target/own. 70 doubled is 140, and 140/128 gives 1094. In
        // the third row, 120 BPM at pitch 1050 is heard as 126, and 126/100 gives 1260.
        QTest::newRow("double of 70 for a 128 song") << 70.0 << 1000 << 128.0 << 1094;
        QTest::newRow("the other's pitch counts") << 120.0 << 1050 << 100.0 << 1260;
        QTest::newRow("same tempo") << 174.0 << 1000 << 87.0 << 1000;
    }
    void syncTakesHalfOrDoubleTempoWhereNearer() {
        QFETCH(double, otherBpm);
        QFETCH(int, otherPitch);
        QFETCH(double, ownBpm);
        QFETCH(int, pitch);
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=0\r\nY=0\r\n");
        TfMain main(options(dir));
        main.show();
        TDJPlayer& one = main.deck(1);
        TDJPlayer& two = main.deck(2);
        // The tempos are set on the decks directly, with no song playing, so only SYNC's
        // arithmetic is tested.
        one.Bpm = otherBpm;
        one.sPitch->setValue(otherPitch - 1000);
        two.Bpm = ownBpm;
        two.sbSync->click();
        QCOMPARE(pitchOf(two), pitch);
        // SYNC changes only its own deck; the other deck's pitch must stay as it was set.
        QCOMPARE(pitchOf(one), otherPitch);
        main.close();
    }

    // Both playing: after SYNC the two decks' kicks land together in what the listener hears.
    void syncLaysTheBeatsTogether() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=0\r\nY=0\r\n");
        // The first beats fall at 0.1 s and 0.37 s, and deck 2 starts 333 ms after deck 1. The
        // kicks therefore start out of step, and lining up the tempo alone would not bring them
        // together.
        const QString slow = pattern(dir, QStringLiteral("house120.wav"), 120.0, 0.1, true);
        const QString fast = pattern(dir, QStringLiteral("house126.wav"), 126.0, 0.37, true);
        TfMain main(options(dir));
        main.show();
        auto tape1 = std::make_shared<TapeOutput::Tape>();
        auto tape2 = std::make_shared<TapeOutput::Tape>();
        // Each engine's output is swapped for a TapeOutput before the songs start. The test keeps
        // the shared tapes and reads what each deck was heard to play.
        dynamic_cast<TXAPlayer*>(main.deck(1).xp)->useOutput(std::make_unique<TapeOutput>(tape1));
        dynamic_cast<TXAPlayer*>(main.deck(2).xp)->useOutput(std::make_unique<TapeOutput>(tape2));
        AgregaCanciones(main.playlist(1), {slow}, &main);
        AgregaCanciones(main.playlist(2), {fast}, &main);
        TDJPlayer& one = main.deck(1);
        TDJPlayer& two = main.deck(2);
        main.playlist(1).select(0);
        main.playlist(2).select(0);
        one.sbPlay->click();
        QTest::qWait(333);
        two.sbPlay->click();
        QTRY_COMPARE_WITH_TIMEOUT(one.lBpm->text(), QStringLiteral("120.0 BPM"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(two.lBpm->text(), QStringLiteral("126.0 BPM"), 30000);

        two.sbSync->click();
        QVERIFY2(std::abs(pitchOf(two) - 952) <= 1, qPrintable(QString::number(pitchOf(two))));
        // After SYNC the test waits 3.5 s, then measures from 2000 to 200 ms before now. This
        // window holds only playback that came after SYNC.
        QTest::qWait(3500);
        const Clock::time_point now = Clock::now();
        const auto from = now - std::chrono::milliseconds(2000);
        const auto to = now - std::chrono::milliseconds(200);
        const int lag = kickLag(kickStrength(*tape1, from, to), kickStrength(*tape2, from, to));
        // The underrun count is not tested. It is only printed in the failure message, so a gap in
        // playback can be told apart from a wrong offset.
        const auto underruns = dynamic_cast<TXAPlayer*>(one.xp)->underruns() + dynamic_cast<TXAPlayer*>(two.xp)->underruns();
        QVERIFY2(std::abs(lag) <= 10, qPrintable(QStringLiteral("kicks %1 ms apart, %2 underruns").arg(lag).arg(underruns)));
        main.close();
    }

    void keyLockSurvivesARestart() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\nX=0\r\nY=0\r\n");
        {
            TfMain main(options(dir));
            main.show();
            SkinButton* key = main.deck(2).sbKey;
            QCOMPARE(key->text(), QStringLiteral("KEY"));
            QCOMPARE(key->toolTip(), QStringLiteral("Bloqueo de tonalidad: el pitch cambia el tempo sin cambiar el tono"));
            QCOMPARE(main.deck(1).sbKey->accessibleName(), QStringLiteral("Bloqueo de tonalidad 1"));
            QCOMPARE(key->accessibleName(), QStringLiteral("Bloqueo de tonalidad 2"));
            QCOMPARE(main.deck(2).sbSync->toolTip(), QStringLiteral("Iguala el tempo y el compás al otro plato"));
            QVERIFY(!key->isChecked());
            QTest::mouseClick(key, Qt::LeftButton);
            QVERIFY(key->isChecked());
            main.close();
        }
        const QByteArray ini = dir.read("sonaro.ini");
        // The ini text is printed as the failure message so the keys it actually holds can be
        // seen.
        QVERIFY2(ini.contains("KeyLock1=no") && ini.contains("KeyLock2=si"), ini.constData());
        TfMain again(options(dir));
        again.show();
        // The second window must read both states back from the file: deck 1 unlocked, deck 2
        // locked.
        QVERIFY(!again.deck(1).sbKey->isChecked());
        QVERIFY(again.deck(2).sbKey->isChecked());
        again.close();
    }
};

QTEST_MAIN(TempoWindowTest)
#include "TempoWindowTest.moc"
