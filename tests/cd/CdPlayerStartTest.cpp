// The CD player in a fresh process, no deck ever played: its sound reaches the output promptly after Play and
// after Next, and plays on without gaps. Timed against a real-time test output, with generous bounds.
#include "cd/CdPage.h"
#include "cd/CdPlayer.h"
#include "common/MessageBoxes.h"
#include "engine/TXAPlayer.h"
#include "support/CdImages.h"
#include "support/TempFolder.h"
#include "support/TestOutputs.h"
#include "widgets/SkinButton.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTest>

#include <chrono>

using Clock = std::chrono::steady_clock;

class CdPlayerStartTest : public QObject {
    Q_OBJECT

    static qint64 millis(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

    // Milliseconds from click to the first sound at the output; -1 when none came within 5 s.
    static qint64 soundAfter(RecordingOutput::Log& log, SkinButton* button) {
        // Arming before the click means only sound produced after it counts.
        log.arm();
        const Clock::time_point clicked = Clock::now();
        button->click();
        Clock::time_point at;
        // soundSince stores when sound was first seen; qWaitFor keeps processing events while
        // polling it for up to 5 s.
        if (!QTest::qWaitFor([&] { return log.soundSince(at); }, 5000))
            return -1;
        return millis(at - clicked);
    }

private Q_SLOTS:
    void playAndNextSoundAtOnceWithoutGaps() {
        QStringList boxes;
        setMessageInterceptor([&](MessageKind, const QString& text, MessageButtons) {
            boxes << text;
            return MessageButton::Ok;
        });
        TempFolder dir;
        // Two 14 s tracks: the Next click comes about 10 s into track 1, so it must move to track
        // 2.
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(writeCdImage(dir.path(), QStringLiteral("a"), {{false, 14, 440}, {false, 14, 660}})));
        // The log is shared with the output the engine owns, so the test can read what the output
        // records.
        auto log = std::make_shared<RecordingOutput::Log>();
        CdPageSettings s;
        s.unidadCD = [] { return 50; };
        s.dataFolder = dir.path();
        // makeEngine gives the page an engine that writes to the recording output.
        s.makeEngine = [log] {
            auto engine = std::make_unique<TXAPlayer>();
            engine->useOutput(std::make_unique<RecordingOutput>(log));
            return engine;
        };
        CdPage page(s);
        QVERIFY(page.sbCDClick());
        page.cbCDs->setCurrentIndex(page.cbCDs->count() - 1);
        page.cbCDsChange();

        // Each delay is measured from its own click; the longest silence covers the whole run of
        // about 20 s.
        const qint64 play = soundAfter(*log, page.playerButton(CdPlayer::Play));
        QTest::qWait(10000);
        const qint64 next = soundAfter(*log, page.playerButton(CdPlayer::Next));
        QTest::qWait(10000);
        const qint64 silence = millis(log->longestSilence());
        qInfo("Play: sound after %lld ms; Next: after %lld ms; longest silence over 20 s: %lld ms", play, next, silence);
        QVERIFY2(play >= 0 && play <= 300, qPrintable(QString::number(play)));
        QVERIFY2(next >= 0 && next <= 300, qPrintable(QString::number(next)));
        // Bounds: at most 300 ms to the first sound after either click, and no gap over 250 ms
        // while playing.
        QVERIFY2(silence <= 250, qPrintable(QString::number(silence)));
        QCOMPARE(page.player()->currentTrack(), 2);
        QVERIFY(page.cdPlaying());
        QVERIFY(boxes.isEmpty());
        page.StopCdPlayback();
        setMessageInterceptor(nullptr);
    }
};

QTEST_MAIN(CdPlayerStartTest)
#include "CdPlayerStartTest.moc"
