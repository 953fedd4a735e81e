// The CD page on BIN/CUE images: drives and track list, the selection buttons, the saved drive, the CD player's
// digits, bar and sound, and the rip button on its threads.
#include "CdFixtures.h"
#include "cd/CdPage.h"
#include "cd/RipBatch.h"
#include "cd/CdPlayer.h"
#include "common/MessageBoxes.h"
#include "engine/TXAPlayer.h"
#include "support/CdImages.h"
#include "support/TempFolder.h"
#include "widgets/SevenSegmentDigit.h"
#include "widgets/SkinButton.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

// One message box the page tried to show, as the interceptor installed in init() records it.
struct Shown {
    MessageKind kind;
    QString text;
};

} // namespace

class CdPageTest : public QObject {
    Q_OBJECT

    std::vector<Shown> boxes_;

    // Builds page settings whose callbacks answer a fixed drive index (0 unless given), quality 8
    // and a rips/ folder inside dir; the output defaults to null:, and playerSoundIsTheTone passes
    // wav:<path> to capture the sound.
    CdPageSettings settings(const TempFolder& dir, int unidad = 0, QString output = QStringLiteral("null:")) {
        CdPageSettings s;
        s.unidadCD = [unidad] { return unidad; };
        s.calidadRip = [] { return 8; };
        // The rips path is computed here and the lambda holds its own copy of the string.
        s.dirRip = [dir = dir.file(QStringLiteral("rips/"))] { return dir; };
        s.dataFolder = dir.path();
        s.output = std::move(output);
        return s;
    }
    static QStringList captions(const CdPage& page) {
        QStringList out;
        for (int i = 0; i < page.lvPistas->topLevelItemCount(); ++i)
            out << page.lvPistas->topLevelItem(i)->text(0);
        return out;
    }
    static QList<bool> checks(const CdPage& page) {
        QList<bool> out;
        for (int i = 0; i < page.lvPistas->topLevelItemCount(); ++i)
            out << (page.lvPistas->topLevelItem(i)->checkState(0) == Qt::Checked);
        return out;
    }
    // How many of this process's open files are path.
    static int openHandles(const QString& path) {
        int n = 0;
        // Each entry of /proc/self/fd is a link to an open file, so this count works on Linux;
        // canonical paths are compared because the link targets are absolute.
        const QString target = QFileInfo(path).canonicalFilePath();
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
            if (fd.symLinkTarget() == target)
                ++n;
        return n;
    }
    // Joins the shown values of the named seven-segment digits in the order given, so Pistas0
    // showing 0 and Pistas1 showing 9 give "09".
    static QString digits(const CdPage& page, std::initializer_list<const char*> names) {
        QString out;
        for (const char* n : names)
            out += QString::number(page.digit(QString::fromLatin1(n))->value());
        return out;
    }

private Q_SLOTS:
    // Every message box is recorded and answered Ok instead of shown, so no modal dialog blocks a
    // test; most tests end by checking that none appeared.
    void init() {
        boxes_.clear();
        setMessageInterceptor([this](MessageKind kind, const QString& text, MessageButtons) {
            boxes_.push_back({kind, text});
            return MessageButton::Ok;
        });
    }
    // Removing the interceptor and the image list keeps one test's drives and answers from
    // reaching the next.
    void cleanup() {
        setMessageInterceptor(nullptr);
        qunsetenv("SONARO_CD_IMAGES");
    }

    void tracksListChecksAndInversion() {
        TempFolder dir;
        // Image a has three audio tracks then a data track; image b starts with a data track, so
        // its rows keep the disc's numbers 2 to 5.
        const QString a = writeCdImage(dir.path(), QStringLiteral("a"), {{false, 1, 440}, {false, 1, 550}, {false, 1, 660}, {true, 1, 0}});
        const QString b = writeCdImage(dir.path(), QStringLiteral("b"), {{true, 1, 0}, {false, 1, 440}, {false, 1, 550}, {false, 1, 660}, {false, 1, 770}});
        // The variable lists image files separated by ':'; each one becomes a drive after any real
        // drives.
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(a + QLatin1Char(':') + b));
        CdPage page(settings(dir));
        QVERIFY(page.sbCDClick());
        QCOMPARE(page.cbCDs->count(), static_cast<int>(page.drives().size()));
        const int first = page.cbCDs->count() - 2; // any real drives come first
        QVERIFY(page.cbCDs->itemText(first).startsWith(QStringLiteral("Drive a.cue:, ")));
        page.cbCDs->setCurrentIndex(first);
        page.cbCDsChange();
        QCOMPARE(captions(page), QStringList({"Pista 1", "Pista 2", "Pista 3"}));
        // Column 2 holds the track's length in blocks.
        QCOMPARE(page.lvPistas->topLevelItem(2)->text(2), QString::number(cdBlocks(1)));
        QCOMPARE(checks(page), QList<bool>({true, true, true}));
        page.lvPistas->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        // With row 2 unchecked the checks are {true, false, true}; inverting flips each one.
        page.sbCDInv->click();
        QCOMPARE(checks(page), QList<bool>({false, true, false}));
        page.sbCDTodo->click();
        QCOMPARE(checks(page), QList<bool>({true, true, true}));
        page.sbCDNada->click();
        QCOMPARE(checks(page), QList<bool>({false, false, false}));

        page.cbCDs->setCurrentIndex(first + 1);
        page.cbCDsChange();
        QCOMPARE(captions(page), QStringList({"Pista 2", "Pista 3", "Pista 4", "Pista 5"}));
        QVERIFY(boxes_.empty());
    }

    // CD-Text fills the captions and the disc's texts; a disc without it leaves the texts the user typed.
    void cdTextFillsCaptionsAlbumAndArtist() {
        TempFolder dir;
        std::vector<CdImageTrack> tracks = {{false, 1, 440}, {false, 1, 550}};
        // Only track 1 has a title, so track 2 keeps its default caption.
        tracks[0].title = QStringLiteral("Canción Uno");
        const QString a = writeCdImage(dir.path(), QStringLiteral("a"), tracks, false,
                                       {QStringLiteral("Álbum Texto"), QStringLiteral("Los Tonos")});
        const QString b = writeCdImage(dir.path(), QStringLiteral("b"), {{false, 1, 440}});
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(a + QLatin1Char(':') + b));
        CdPage page(settings(dir));
        QVERIFY(page.sbCDClick());
        const int first = page.cbCDs->count() - 2;
        page.cbCDs->setCurrentIndex(first);
        page.cbCDsChange();
        QCOMPARE(captions(page), QStringList({"Canción Uno", "Pista 2"}));
        QCOMPARE(page.eAlbum->text(), QStringLiteral("Álbum Texto"));
        QCOMPARE(page.eArtista->text(), QStringLiteral("Los Tonos"));
        // The artist edited here must survive switching to image b, which carries no CD-Text.
        page.eArtista->setText(QStringLiteral("Mío"));
        page.cbCDs->setCurrentIndex(first + 1);
        page.cbCDsChange();
        QCOMPARE(captions(page), QStringList({"Pista 1"}));
        QCOMPARE(page.eArtista->text(), QStringLiteral("Mío"));
        QVERIFY(boxes_.empty());
    }

    // unidad is the saved drive index handed to settings(); -3 selects index 0 and 50 selects
    // nothing.
    void savedDriveIndex_data() {
        QTest::addColumn<int>("unidad");
        QTest::addColumn<bool>("selected");
        QTest::newRow("-3 is the first drive") << -3 << true;
        QTest::newRow("beyond the list") << 50 << false;
    }
    void savedDriveIndex() {
        QFETCH(int, unidad);
        QFETCH(bool, selected);
        TempFolder dir;
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(writeCdImage(dir.path(), QStringLiteral("a"), {{false, 1, 440}})));
        CdPage page(settings(dir, unidad));
        // The -3 row expects the image at index 0, which holds only when GetCDList reports exactly
        // one drive.
        if (GetCDList().size() != 1 && selected)
            QSKIP("this machine has a drive of its own in first place");
        QVERIFY(page.sbCDClick());
        // Without a selection the combo box stays at -1 and no tracks are listed.
        QCOMPARE(page.cbCDs->currentIndex(), selected ? 0 : -1);
        QCOMPARE(page.lvPistas->topLevelItemCount(), selected ? 1 : 0);
        QVERIFY(boxes_.empty());
    }

    void refreshAfterTheImageIsGone() {
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("a"), {{false, 1, 440}, {false, 1, 550}});
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(cue));
        // Drive 50 is beyond the list, so nothing is opened until the test picks the image, which
        // is last.
        CdPage page(settings(dir, 50));
        QVERIFY(page.sbCDClick());
        page.cbCDs->setCurrentIndex(page.cbCDs->count() - 1);
        page.cbCDsChange();
        QCOMPARE(page.lvPistas->topLevelItemCount(), 2);
        // With the cue sheet gone the refresh finds no disc: the list empties and no message box
        // appears.
        QFile::remove(cue);
        page.sbRefresh->click();
        QCOMPARE(page.lvPistas->topLevelItemCount(), 0);
        QVERIFY(boxes_.empty());
    }

    void noDrivesAtAll() {
        // An empty value lists no images, so only real drives could appear, and the test skips
        // when there are any.
        qputenv("SONARO_CD_IMAGES", "");
        TempFolder dir;
        CdPage page(settings(dir));
        if (!page.drives().empty() || !GetCDList().empty())
            QSKIP("this machine has a CD drive");
        // The first click finds no drive and reports it as an error; the second returns true
        // without another box.
        QVERIFY(!page.sbCDClick());
        QCOMPARE(boxes_.size(), std::size_t(1));
        QCOMPARE(boxes_[0].kind, MessageKind::Error);
        QCOMPARE(boxes_[0].text, QStringLiteral("No hay unidades de CD en el sistema."));
        QVERIFY(page.sbCDClick()); // the next click shows the empty page
    }

    void timeTexts() {
        // FormatCdTime takes minutes and seconds and gives h:mm:ss: 74 minutes become 1:14 and 5
        // seconds are padded to 05.
        QCOMPARE(FormatCdTime(74, 30), QStringLiteral("1:14:30"));
        QCOMPARE(FormatCdTime(45, 5), QStringLiteral("0:45:05"));
    }

    // Nine tracks making 74 min 30 s (the image is sparse: only its table of contents is read).
    void digitsShowTracksAndTotal() {
        TempFolder dir;
        std::vector<CdImageTrack> tracks(9, CdImageTrack{false, 4 * 60, 440});
        // Eight tracks of 240 s make 1920 s, so the ninth gets 4470 - 1920 = 2550 s for a total of
        // 74:30.
        tracks.back().seconds = 74 * 60 + 30 - 8 * 4 * 60;
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(writeCdImage(dir.path(), QStringLiteral("long"), tracks, true)));
        CdPage page(settings(dir, 50));
        QVERIFY(page.sbCDClick());
        page.cbCDs->setCurrentIndex(page.cbCDs->count() - 1);
        page.cbCDsChange();
        QCOMPARE(digits(page, {"Pistas0", "Pistas1"}), QStringLiteral("09"));
        // The five total digits show 1:14:30 without separators.
        QCOMPARE(digits(page, {"Total0", "Total1", "Total2", "Total3", "Total4"}), QStringLiteral("11430"));
        QCOMPARE(digits(page, {"Pista0", "Pista1"}), QStringLiteral("01"));
        // Before playing, the bar enables only Play, and the skin buttons follow it.
        QCOMPARE(page.player()->enabledButtons(), unsigned(CdPlayer::Play));
        QVERIFY(page.playerButton(CdPlayer::Play)->isEnabled());
        QVERIFY(!page.playerButton(CdPlayer::Pause)->isEnabled());
    }

    // The disc played through the engine to a WAV file is the track's tone.
    void playerSoundIsTheTone() {
        TempFolder dir;
        // A 660 Hz track followed by a data track; only the audio track should reach the WAV.
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(writeCdImage(dir.path(), QStringLiteral("a"), {{false, 1, 660}, {true, 1, 0}})));
        const QString wav = dir.file(QStringLiteral("cd.wav"));
        CdPage page(settings(dir, 50, QStringLiteral("wav:") + wav));
        QVERIFY(page.sbCDClick());
        page.cbCDs->setCurrentIndex(page.cbCDs->count() - 1);
        page.cbCDsChange();
        page.playerButton(CdPlayer::Play)->click();
        // While playing, every button of the full set but Play is enabled.
        QCOMPARE(page.player()->enabledButtons(), CdPlayer::kFullSet & ~unsigned(CdPlayer::Play));
        QVERIFY(page.cdPlaying());
        QCOMPARE(page.trackDigits(), QStringLiteral("01"));
        // The end of the disc stops the player.
        QTRY_COMPARE_WITH_TIMEOUT(page.player()->enabledButtons(), unsigned(CdPlayer::Play), 10000);
        const Samples sound = readWavSamples(wav);
        // One track of cdBlocks(1) blocks at 588 stereo frames per 2352-byte block, with nothing
        // of the data track added.
        QCOMPARE(sound.size() / 2, std::size_t(cdBlocks(1)) * 588);
        const double hertz = toneFrequency(sound, 0, sound.size() / 2);
        // 7 Hz is about 1% of 660.
        QVERIFY2(std::abs(hertz - 660) < 7, qPrintable(QString::number(hertz)));
        QVERIFY(boxes_.empty());
    }

    void pauseTwiceResumesAndRefreshStops() {
        TempFolder dir;
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(writeCdImage(dir.path(), QStringLiteral("a"), {{false, 6, 440}, {false, 2, 550}})));
        CdPage page(settings(dir, 50));
        QVERIFY(page.sbCDClick());
        page.cbCDs->setCurrentIndex(page.cbCDs->count() - 1);
        page.cbCDsChange();
        page.playerButton(CdPlayer::Play)->click();
        double position = 0;
        // Timecode parts are joined into seconds with the last part as hundredths: 0, 0, 1, 50
        // gives 1.5.
        connect(page.player()->engine(), &TXAPlayer::inputTimecode, this,
                [&](int h, int m, int s, int f) { position = (h * 60 + m) * 60 + s + f / 100.0; });
        QTRY_VERIFY(position > 0.5);
        page.playerButton(CdPlayer::Pause)->click();
        // Paused, the bar enables only Pause, whose second click resumes.
        QCOMPARE(page.player()->enabledButtons(), unsigned(CdPlayer::Pause));
        QVERIFY(!page.cdPlaying());
        QTest::qWait(500); // the last timecodes from before the pause arrive
        const double paused = position;
        // After the first wait lets in-flight timecodes land, a further 500 ms must not move the
        // position.
        QTest::qWait(500);
        QCOMPARE(position, paused);
        page.playerButton(CdPlayer::Pause)->click();
        QCOMPARE(page.player()->enabledButtons(), CdPlayer::kFullSet & ~unsigned(CdPlayer::Play));
        // Resuming continues from the paused point: the position moves on by more than 0.2 s but
        // stays within 3 s of it, so playback did not jump.
        QTRY_VERIFY(position > paused + 0.2);
        QVERIFY(position < paused + 3);

        // Next goes by tracks.
        page.playerButton(CdPlayer::Next)->click();
        QTRY_COMPARE(page.player()->currentTrack(), 2);

        // The image still exists, so refreshing stops the player but lists both tracks again.
        page.sbRefresh->click();
        QCOMPARE(page.player()->enabledButtons(), unsigned(CdPlayer::Play));
        QVERIFY(!page.cdPlaying());
        QCOMPARE(page.lvPistas->topLevelItemCount(), 2);
    }

    // A refresh while paused stops the player (a paused bar has Stop disabled) and lets go of the disc.
    void pauseThenRefreshStopsThePlayer() {
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("a"), {{false, 6, 440}, {false, 2, 550}});
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(cue));
        CdPage page(settings(dir, 50));
        QVERIFY(page.sbCDClick());
        page.cbCDs->setCurrentIndex(page.cbCDs->count() - 1);
        page.cbCDsChange();
        // The spy is connected before Play so no state change is missed; each state arrives as an
        // int argument.
        QSignalSpy states(page.player()->engine(), &TXAPlayer::playerState);
        page.playerButton(CdPlayer::Play)->click();
        QTRY_VERIFY(states.contains(QVariantList{int(EngineControl::Playing)}));
        page.playerButton(CdPlayer::Pause)->click();
        QTRY_VERIFY(states.contains(QVariantList{int(EngineControl::Paused)}));
        const QString bin = dir.file(QStringLiteral("a.bin"));
        // While paused the engine still holds the disc's data file open.
        QVERIFY(openHandles(bin) > 0);
        states.clear();

        page.sbRefresh->click();
        QCOMPARE(page.player()->enabledButtons(), unsigned(CdPlayer::Play));
        // The bar and the skin buttons agree: only Play is enabled.
        for (unsigned b : {CdPlayer::Play, CdPlayer::Pause, CdPlayer::Stop, CdPlayer::Next, CdPlayer::Prev})
            QCOMPARE(page.playerButton(b)->isEnabled(), b == CdPlayer::Play);
        QVERIFY(!page.cdPlaying());
        QTRY_VERIFY(states.contains(QVariantList{int(EngineControl::Stopped)}));
        // A handle count of zero shows that stopping released the data file.
        QTRY_COMPARE(openHandles(bin), 0);
        // Play starts again from the disc.
        states.clear();
        page.playerButton(CdPlayer::Play)->click();
        QTRY_VERIFY(states.contains(QVariantList{int(EngineControl::Playing)}));
        QVERIFY(boxes_.empty());
    }

    // The rip button runs the batch off the window thread: "Alto!" while it runs, the status words, the page
    // restored at the end.
    void ripButtonRunsAndRestores() {
        TempFolder dir;
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(writeCdImage(dir.path(), QStringLiteral("a"), {{false, 1, 440}, {false, 1, 550}})));
        CdPage page(settings(dir, 50));
        QVERIFY(page.sbCDClick());
        page.cbCDs->setCurrentIndex(page.cbCDs->count() - 1);
        page.cbCDsChange();
        // Only row 1 stays checked, so only Pista 1.mp3 should be written.
        page.lvPistas->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        page.eArtista->setText(QStringLiteral("Artista Ñ"));
        page.sbRip->click();
        // The batch runs on other threads, so right after the click the page is already ripping
        // and its inputs are locked.
        QVERIFY(page.ripping());
        QCOMPARE(page.sbRip->text(), QStringLiteral("Alto!"));
        QVERIFY(!page.cbCDs->isEnabled() && !page.lvPistas->isEnabled() && !page.eArtista->isEnabled());
        QSignalSpy finished(&page, &CdPage::ripFinished);
        // wait() runs the event loop until ripFinished arrives or 20 s pass.
        QVERIFY(finished.wait(20000));
        QVERIFY(!page.ripping());
        QCOMPARE(page.sbRip->text(), QStringLiteral("Grabar"));
        QVERIFY(page.cbCDs->isEnabled() && page.lvPistas->isEnabled() && page.eArtista->isEnabled());
        // Column 4 holds each row's status; the unchecked row keeps none.
        QCOMPARE(page.lvPistas->topLevelItem(0)->text(4), QStringLiteral("OK"));
        QCOMPARE(page.lvPistas->topLevelItem(1)->text(4), QString());
        QCOMPARE(page.player()->enabledButtons(), unsigned(CdPlayer::Play));
        QFile mp3(dir.file(QStringLiteral("rips/Pista 1.mp3")));
        QVERIFY(mp3.open(QIODevice::ReadOnly));
        // The artist field of the 128-byte tag at the file's end, bytes 33 to 62, starts with the
        // artist typed above, converted for the tag.
        QVERIFY(mp3.readAll().right(128).mid(33, 30).startsWith("Artista \xD1"));
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("rips/Pista 2.mp3"))));
        // The scratch file in the data folder is removed once the batch ends.
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("Swap.dat"))));
        QVERIFY(boxes_.empty());
    }

    // The settings of an exact rip reach the batch the button starts: a verified FLAC, logged under the album.
    void ripButtonTakesTheExactRipSettings() {
        TempFolder dir;
        qputenv("SONARO_CD_IMAGES", QFile::encodeName(writeCdImage(dir.path(), QStringLiteral("a"), {{false, 1, 440}, {false, 1, 550}})));
        CdPageSettings s = settings(dir, 50);
        // ripOptions edits the RipSettings the page builds before it starts the batch.
        s.ripOptions = [](RipSettings& rip) {
            rip.format = RipFormat::Flac;
            rip.verify = true;
            rip.offset = 30;
        };
        CdPage page(s);
        QVERIFY(page.sbCDClick());
        page.cbCDs->setCurrentIndex(page.cbCDs->count() - 1);
        page.cbCDsChange();
        page.lvPistas->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        page.eAlbum->setText(QStringLiteral("Álbum Ñ"));
        QSignalSpy finished(&page, &CdPage::ripFinished);
        page.sbRip->click();
        QVERIFY(finished.wait(20000));
        // With verify set, row 2's status reports the verification.
        QCOMPARE(page.lvPistas->topLevelItem(1)->text(4), QStringLiteral("OK (verificada)"));
        QVERIFY(QFile::exists(dir.file(QStringLiteral("rips/Pista 2.flac"))));
        const QString log = QString::fromUtf8(dir.read(QStringLiteral("rips/Álbum Ñ.log")));
        // The read offset is written with its sign.
        QVERIFY(log.contains(QStringLiteral("Desplazamiento de lectura: +30 muestras")));
        QVERIFY(log.contains(QStringLiteral("  Archivo: Pista 2.flac\n")));
        QVERIFY(boxes_.empty());
    }
};

QTEST_MAIN(CdPageTest)
#include "CdPageTest.moc"
