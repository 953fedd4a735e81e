// The drive layer on BIN/CUE images, the rip batch through Swap.dat and the MP3s it writes.
#include "CdFixtures.h"
#include "cd/CdDrives.h"
#include "cd/CdHandle.h"
#include "cd/RipBatch.h"
#include "cd/RipFileName.h"
#include "cd/RipLog.h"
#include "common/Cp1252.h"
#include "cd/WavHeader.h"
#include "support/CdImages.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

// Records what the batch shows; answers questions as told and can stop the batch ("Alto!") when a row
// shows a status ending in stopAtStatus ("Leyendo...", "Convirtiendo", or "%" for a percentage). It can also
// hold the encoder of holdRow at its first percentage after "Convirtiendo" until releaseWhen() is true of what
// was shown (at most a minute), so that tracks overlap however fast the machine is.
class RecordingListener : public RipListener {
public:
    // Set by tests that stop the batch; status() calls requestStop on it.
    RipBatch* batch = nullptr;
    // The row whose status ending in stopAtStatus triggers the stop; -1 never stops.
    int stopAtRow = -1;
    QString stopAtStatus = QStringLiteral("Leyendo...");
    // The answer given to every question, such as whether to replace an existing file.
    bool answer = false;
    int holdRow = -1;
    std::function<bool()> releaseWhen; // called with the mutex held
    bool released = false;             // releaseWhen came true while holdRow was held
    // status() is called from the batch's threads, so the fields here are read and written under
    // this mutex.
    std::mutex mutex;
    // Notified on each status, so a held encoder rechecks releaseWhen.
    std::condition_variable shown;
    // One list of shown words per row; status() appends to the row it is given.
    std::vector<QStringList> statuses;
    QStringList questions, messages;

    explicit RecordingListener(std::size_t rows) : statuses(rows) {}
    void selectRow(int) override {}
    void status(int row, const QString& text) override {
        std::unique_lock lock(mutex);
        QStringList& words = statuses[static_cast<std::size_t>(row)];
        words << text;
        // Matching by the ending lets "%" stop at the first percentage, whatever its number.
        if (row == stopAtRow && text.endsWith(stopAtStatus) && batch != nullptr)
            batch->requestStop();
        shown.notify_all();
        // The first time holdRow shows an encoding percentage, its calling thread waits here;
        // wait_for releases the mutex meanwhile so other rows can report, and each of their
        // notifications rechecks releaseWhen. released stays false if a minute passes first.
        if (row == holdRow && !holding_ && encodingShown(row)) {
            holding_ = true;
            released = shown.wait_for(lock, std::chrono::minutes(1), releaseWhen);
        }
    }
    bool ask(const QString& text) override {
        std::lock_guard lock(mutex);
        questions << text;
        return answer;
    }
    void message(const QString& text) override {
        std::lock_guard lock(mutex);
        messages << text;
    }
    // value() gives an empty string for a row that showed nothing.
    QString last(int row) const { return statuses[static_cast<std::size_t>(row)].value(statuses[static_cast<std::size_t>(row)].size() - 1); }
    // Whether the row has shown a percentage of its encoding (call with the mutex held).
    bool encodingShown(int row) const {
        const QStringList& words = statuses[static_cast<std::size_t>(row)];
        const qsizetype converting = words.indexOf(QStringLiteral("Convirtiendo"));
        // Needs a word after "Convirtiendo" and a latest word ending in '%', so {"Convirtiendo",
        // "12 %"} counts but {"Convirtiendo"} alone does not.
        return converting >= 0 && words.last().endsWith(QLatin1Char('%')) && words.size() > converting + 1;
    }

private:
    bool holding_ = false;
};

// Whether a row's words come as a user sees them: "Leyendo...", the reading's rising percentages, then either
// "Convirtiendo" with the encoding's rising percentages and the end, or the end at once.
bool inUserOrder(const QStringList& words, const QString& end, bool converted) {
    // at walks the words once; value() past the end gives an empty string, so a list that stops
    // short fails the comparisons.
    int at = 0;
    auto percentages = [&] {
        double previous = -1;
        for (; at < words.size() && words[at].endsWith(QStringLiteral(" %")); ++at) {
            // chopped(2) removes " %", so "37.5 %" reads as 37.5; a value lower than the one
            // before fails.
            const double value = words[at].chopped(2).toDouble();
            if (value < previous)
                return false;
            previous = value;
        }
        return true;
    };
    if (words.value(at++) != QStringLiteral("Leyendo...") || !percentages())
        return false;
    if (converted && (words.value(at++) != QStringLiteral("Convirtiendo") || !percentages()))
        return false;
    // The end word must be the last: {"Leyendo...", "50 %", "100 %", "Convirtiendo", "40 %", "OK"}
    // passes with converted true and end "OK".
    return words.value(at++) == end && at == words.size();
}

// What a test leaves beside its disc image once the batch has ended: the rips and nothing of the scratch files.
QStringList filesBesideTheDisc(const TempFolder& dir) {
    // Only files at the top level, sorted by name; the rips/ folder is a directory and is left
    // out.
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

CdDriveInfo imageDrive(const QString& cue) {
    CdDriveInfo d;
    // An image drive names the cue or toc file as its device.
    d.device = QFile::encodeName(cue).toStdString();
    d.image = true;
    return d;
}

std::vector<CdRow> rowsOf(const QString& cue) {
    // Opens the image as a drive and keeps only its audio tracks as rows; an image that fails to
    // open or give its table of contents yields no rows.
    auto handle = CdHandle::open(imageDrive(cue), CdOpenOptions{});
    CdToc toc;
    if (!handle || !handle->readToc(toc))
        return {};
    return audioRows(toc);
}

std::vector<RipRow> ripRows(const std::vector<CdRow>& rows, std::initializer_list<int> checkedTracks) {
    std::vector<RipRow> out;
    for (const CdRow& r : rows)
        out.push_back(RipRow{QStringLiteral("Pista %1").arg(r.track), r.start, r.length,
                             std::find(checkedTracks.begin(), checkedTracks.end(), r.track) != checkedTracks.end()});
    return out;
}

RipSettings settingsFor(const TempFolder& dir, const QString& cue, int calidad) {
    RipSettings s;
    s.drive = imageDrive(cue);
    s.folder = dir.file(QStringLiteral("rips/"));
    // The scratch file sits beside the disc image, so filesBesideTheDisc shows whether it stays.
    s.scratch = dir.file(QStringLiteral("Swap.dat"));
    s.calidad = calidad;
    s.artist = "Los Tonos";
    s.album = "Disco de Prueba";
    // Creates rips/ now; it throws if the folder cannot be made, as ripFolderMustBeSetAndCreatable
    // checks.
    RipBatch::prepareFolder(s.folder);
    return s;
}

} // namespace

class CdRipTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void audioRowsEndWhereTheDiscSaysTheirTracksEnd_data() {
        QTest::addColumn<std::vector<CdImageTrack>>("tracks");
        QTest::addColumn<QList<int>>("rowTracks");
        QTest::newRow("audio 1-3, data 4") << std::vector<CdImageTrack>{{false, 1, 440}, {false, 1, 660}, {false, 1, 880}, {true, 2, 0}}
                                           << QList<int>{1, 2, 3};
        QTest::newRow("mixed mode: data 1, audio 2-5")
            << std::vector<CdImageTrack>{{true, 2, 0}, {false, 1, 440}, {false, 1, 550}, {false, 1, 660}, {false, 1, 770}}
            << QList<int>{2, 3, 4, 5};
    }
    void audioRowsEndWhereTheDiscSaysTheirTracksEnd() {
        QFETCH(std::vector<CdImageTrack>, tracks);
        QFETCH(QList<int>, rowTracks);
        TempFolder dir;
        const std::vector<CdRow> rows = rowsOf(writeCdImage(dir.path(), QStringLiteral("disc"), tracks));
        QCOMPARE(static_cast<int>(rows.size()), rowTracks.size());
        // start runs over every track, data ones included, so in mixed mode track 2 starts after
        // the data track's blocks.
        std::int32_t start = 0;
        std::size_t row = 0;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const int blocks = cdBlocks(tracks[t].seconds);
            if (!tracks[t].data) {
                QCOMPARE(rows[row].track, rowTracks[static_cast<qsizetype>(row)]);
                QCOMPARE(rows[row].start, start);
                QCOMPARE(rows[row].length, blocks); // no data track counted in
                ++row;
            }
            start += blocks;
        }
    }

    void scratchHeaderDeclaresTheTrack() {
        // 22500 blocks of 2352 bytes make 52,920,000 data bytes, held at offset 40; the RIFF size
        // at offset 4 adds the 36 header bytes that follow it, 52,920,036.
        const QByteArray h = wavHeader(22500u * 2352u);
        QCOMPARE(h.size(), 44);
        QCOMPARE(h.left(4), QByteArray("RIFF"));
        auto at = [&](int i) { return qFromLittleEndian<quint32>(h.constData() + i); };
        QCOMPARE(at(4), 52920036u);
        QCOMPARE(at(40), 52920000u);
        QCOMPARE(at(24), 44100u);
        QCOMPARE(h.mid(8, 8), QByteArray("WAVEfmt "));
    }

    // Tracks 1 and 3 of audio 1-3 and data 4 at three qualities: each MP3 is its tone, no longer than the
    // encoder's delay adds, with the chosen header bits, no Xing/Info frame and the tag.
    void rippedTracksAreTheirTonesWithHeaderAndTag_data() {
        QTest::addColumn<int>("calidad");
        QTest::addColumn<int>("kbps");
        QTest::addColumn<int>("index");
        // Quality 0, 8 and 13 give 32, 128 and 320 kbit/s, which are bitrate indexes 1, 9 and 14
        // in the MPEG-1 Layer III table.
        QTest::newRow("quality 0") << 0 << 32 << 1;
        QTest::newRow("quality 8") << 8 << 128 << 9;
        QTest::newRow("quality 13") << 13 << 320 << 14;
    }
    void rippedTracksAreTheirTonesWithHeaderAndTag() {
        QFETCH(int, calidad);
        QFETCH(int, kbps);
        QFETCH(int, index);
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("disc"),
                                         {{false, 2, 440}, {false, 1, 660}, {false, 2, 880}, {true, 2, 0}});
        // Track 2 is unchecked: its row shows nothing and no file is written for it.
        const std::vector<RipRow> rows = ripRows(rowsOf(cue), {1, 3});
        RecordingListener listener(rows.size());
        const RipSettings settings = settingsFor(dir, cue, calidad);
        RipBatch batch(settings, rows, listener);
        batch.run();

        QVERIFY(!QFile::exists(settings.scratch));
        QVERIFY(listener.messages.isEmpty());
        QVERIFY(!QFile::exists(settings.folder + QStringLiteral("Pista 2.mp3")));
        QCOMPARE(listener.last(1), QString());
        const double hertz[] = {440, 0, 880};
        for (int track : {1, 3}) {
            const int row = track - 1;
            QCOMPARE(listener.statuses[static_cast<std::size_t>(row)].first(), QStringLiteral("Leyendo..."));
            QVERIFY(listener.statuses[static_cast<std::size_t>(row)].contains(QStringLiteral("Convirtiendo")));
            QCOMPARE(listener.last(row), QStringLiteral("OK"));
            QCOMPARE(batch.ends()[static_cast<std::size_t>(row)], RowEnd::Ok);

            const QString mp3 = settings.folder + QStringLiteral("Pista %1.mp3").arg(track);
            QFile file(mp3);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
            QCOMPARE(b[0], 0xFF);
            QCOMPARE(b[1], 0xFB); // MPEG-1 Layer III, no CRC
            // The bitrate index is the high nibble of the third header byte.
            QCOMPARE(b[2] >> 4, index);
            QCOMPARE((b[2] >> 2) & 3, 0);   // 44.1 kHz
            QCOMPARE(b[3] >> 6, 0);         // stereo
            QCOMPARE((b[3] >> 3) & 1, 1);   // copyright
            QCOMPARE((b[3] >> 2) & 1, 1);   // original
            // A frame is 144 * bitrate / 44100 bytes plus at most one padding byte: at 128 kbit/s
            // that is 417, so the first 418 bytes are searched.
            const QByteArray firstFrame = bytes.left(144 * kbps * 1000 / 44100 + 1);
            QVERIFY(!firstFrame.contains("Xing") && !firstFrame.contains("Info"));

            // The ID3v1 tag: TAG, then 30-byte title, artist and album fields, 34 bytes for year
            // and comment, and the genre byte.
            const QByteArray tag = bytes.right(128);
            QCOMPARE(tag.left(3), QByteArray("TAG"));
            QCOMPARE(tag.mid(3, 30), QByteArray("Pista " + QByteArray::number(track)).leftJustified(30, '\0'));
            QCOMPARE(tag.mid(33, 30), QByteArray("Los Tonos").leftJustified(30, '\0'));
            QCOMPARE(tag.mid(63, 30), QByteArray("Disco de Prueba").leftJustified(30, '\0'));
            QCOMPARE(tag.mid(93, 34), QByteArray(34, '\0'));
            QCOMPARE(static_cast<unsigned char>(tag[127]), 255);

            const Samples decoded = decodeMp3(mp3);
            const std::size_t expected = static_cast<std::size_t>(rows[static_cast<std::size_t>(row)].length) * 588;
            const std::size_t frames = decoded.size() / 2;
            // No fewer frames than the track and at most 1105 plus two 1152-sample MPEG frames
            // more: a 75-block row expects 44100 and allows up to 47509.
            QVERIFY2(frames >= expected && frames <= expected + 1105 + 2 * 1152,
                     qPrintable(QStringLiteral("%1 frames for %2").arg(frames).arg(expected)));
            if (kbps >= 128) { // at 32 kbit/s the encoder low-passes and blurs too much for a clean count
                // 2000 frames are left out at each end of the track.
                const double found = toneFrequency(decoded, 2000, expected - 4000);
                QVERIFY2(std::abs(found - hertz[row]) < hertz[row] * 0.02, qPrintable(QString::number(found)));
                // The last of the track is still the tone: no data track read as noise after it.
                const double tail = toneFrequency(decoded, expected - 8000, 6000);
                QVERIFY2(std::abs(tail - hertz[row]) < hertz[row] * 0.05, qPrintable(QString::number(tail)));
                // Past expected + 1105 any sample at 3000 or above fails the rip.
                QVERIFY(peak(decoded, expected + 1105, frames - expected - 1105) < 3000);
            }
        }
    }

    // The WAV header is not encoded: a silent track gives a silent MP3, no click at its start.
    void silentTrackHasNoClick() {
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("disc"), {{false, 1, 0}});
        const std::vector<RipRow> rows = ripRows(rowsOf(cue), {1});
        RecordingListener listener(rows.size());
        const RipSettings settings = settingsFor(dir, cue, 8);
        // A track with tone 0, which the test treats as silence.
        RipBatch(settings, rows, listener).run();
        const Samples decoded = decodeMp3(settings.folder + QStringLiteral("Pista 1.mp3"));
        QVERIFY(!decoded.empty());
        // A peak of 0 means the 44-byte WAV header never reached the encoder as sound.
        QCOMPARE(peak(decoded, 0, decoded.size() / 2), 0);
    }

    void stopDuringTheFirstRowLeavesNoMp3() {
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("disc"), {{false, 2, 440}, {false, 2, 550}, {false, 2, 660}});
        const std::vector<RipRow> rows = ripRows(rowsOf(cue), {1, 2, 3});
        RecordingListener listener(rows.size());
        // stopAtStatus keeps its default "Leyendo...", so the stop comes as row 0 starts reading.
        listener.stopAtRow = 0;
        const RipSettings settings = settingsFor(dir, cue, 8);
        RipBatch batch(settings, rows, listener);
        listener.batch = &batch;
        batch.run();
        // Every row still shows "Leyendo..." first but never "Convirtiendo", and ends "Detenido".
        for (int row = 0; row < 3; ++row) {
            QVERIFY(!QFile::exists(settings.folder + QStringLiteral("Pista %1.mp3").arg(row + 1)));
            QCOMPARE(listener.statuses[static_cast<std::size_t>(row)].first(), QStringLiteral("Leyendo..."));
            QVERIFY(!listener.statuses[static_cast<std::size_t>(row)].contains(QStringLiteral("Convirtiendo")));
            QCOMPARE(listener.last(row), QStringLiteral("Detenido"));
            QCOMPARE(batch.ends()[static_cast<std::size_t>(row)], RowEnd::Stopped);
        }
        QVERIFY(!QFile::exists(settings.scratch));
    }

    // Three tracks with two in flight: the first one's encoder is held until the second one's has shown a
    // percentage, so both encode at once, each from its own scratch file (the first is Swap.dat). Each MP3 is
    // its own tone, each row's words come in the order a user saw them, and no scratch file stays.
    void tracksInFlightKeepTheirOwnTonesAndWords() {
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("disc"), {{false, 3, 440}, {false, 3, 550}, {false, 3, 660}});
        const std::vector<RipRow> rows = ripRows(rowsOf(cue), {1, 2, 3});
        RecordingListener listener(rows.size());
        // Row 0's encoder is held at its first percentage; releaseWhen runs under the listener's
        // mutex, so it can read row 1's words directly.
        listener.holdRow = 0;
        QStringList whileBothEncode;
        listener.releaseWhen = [&] {
            if (!listener.encodingShown(1))
                return false;
            // The folder is listed at the moment both encoders are running, so it should show both
            // scratch files.
            whileBothEncode = filesBesideTheDisc(dir);
            return true;
        };
        const RipSettings settings = settingsFor(dir, cue, 8);
        RipBatch batch(settings, rows, listener);
        batch.run();
        QVERIFY(listener.released);
        QVERIFY2(whileBothEncode.contains(QStringLiteral("Swap.dat")) && whileBothEncode.contains(QStringLiteral("Swap2.dat")),
                 qPrintable(whileBothEncode.join(QLatin1Char(' '))));
        const double hertz[] = {440, 550, 660};
        for (int row = 0; row < 3; ++row) {
            const QStringList& words = listener.statuses[static_cast<std::size_t>(row)];
            QVERIFY2(inUserOrder(words, QStringLiteral("OK"), true), qPrintable(words.join(QLatin1Char('|'))));
            QCOMPARE(batch.ends()[static_cast<std::size_t>(row)], RowEnd::Ok);
            const Samples decoded = decodeMp3(settings.folder + QStringLiteral("Pista %1.mp3").arg(row + 1));
            const std::size_t frames = static_cast<std::size_t>(rows[static_cast<std::size_t>(row)].length) * 588;
            QVERIFY(decoded.size() / 2 >= frames);
            // Frames 2000 to frames - 2000 of each decode are counted for the tone.
            const double found = toneFrequency(decoded, 2000, frames - 4000);
            QVERIFY2(std::abs(found - hertz[row]) < hertz[row] * 0.02, qPrintable(QString::number(found)));
        }
        // Only the image remains beside itself: both scratch files are gone, and rips/ is a
        // folder.
        QCOMPARE(filesBesideTheDisc(dir), QStringList({QStringLiteral("disc.bin"), QStringLiteral("disc.cue")}));
    }

    // "Alto!" while the second of three rows is read, the first still encoding (held until the stop): the first
    // keeps its shorter MP3, the second and the third leave none, and no scratch file stays.
    void stopDuringTheSecondRowLeavesTheLaterRowsStopped() {
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("disc"), {{false, 3, 440}, {false, 3, 550}, {false, 3, 660}});
        const std::vector<RipRow> rows = ripRows(rowsOf(cue), {1, 2, 3});
        RecordingListener listener(rows.size());
        listener.stopAtRow = 1;
        // "%" stops at row 1's first reading percentage, while row 0 is held in its encoding.
        listener.stopAtStatus = QStringLiteral("%");
        listener.holdRow = 0;
        const RipSettings settings = settingsFor(dir, cue, 8);
        RipBatch batch(settings, rows, listener);
        listener.batch = &batch;
        // Row 0's encoder is released once the stop has been requested, so it meets the stop
        // partway through.
        listener.releaseWhen = [&] { return batch.stopRequested(); };
        batch.run();
        QVERIFY(listener.released);
        QVERIFY(inUserOrder(listener.statuses[0], QStringLiteral("Detenido"), true));
        QCOMPARE(batch.ends()[0], RowEnd::Stopped);
        const QString first = settings.folder + QStringLiteral("Pista 1.mp3");
        // The kept MP3 still ends in its tag.
        QCOMPARE(dir.read(QStringLiteral("rips/Pista 1.mp3")).right(128).left(10), QByteArray("TAGPista 1"));
        const Samples decoded = decodeMp3(first);
        const std::size_t frames = decoded.size() / 2;
        // More than 8000 frames but fewer than the full track of length × 588.
        QVERIFY2(frames > 8000 && frames < std::size_t(rows[0].length) * 588, qPrintable(QString::number(frames)));
        const double found = toneFrequency(decoded, 2000, frames - 4000);
        QVERIFY2(std::abs(found - 440) < 440 * 0.02, qPrintable(QString::number(found)));
        for (int row : {1, 2}) {
            QVERIFY2(inUserOrder(listener.statuses[static_cast<std::size_t>(row)], QStringLiteral("Detenido"), false),
                     qPrintable(listener.statuses[static_cast<std::size_t>(row)].join(QLatin1Char('|'))));
            QCOMPARE(batch.ends()[static_cast<std::size_t>(row)], RowEnd::Stopped);
            QVERIFY(!QFile::exists(settings.folder + QStringLiteral("Pista %1.mp3").arg(row + 1)));
        }
        QCOMPARE(filesBesideTheDisc(dir), QStringList({QStringLiteral("disc.bin"), QStringLiteral("disc.cue")}));
    }

    // "Alto!" once the encoding has begun: the shorter MP3 is kept, tagged, and its row says it was stopped.
    void stopDuringEncodingKeepsAShorterTaggedMp3() {
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("disc"), {{false, 4, 440}});
        const std::vector<RipRow> rows = ripRows(rowsOf(cue), {1});
        RecordingListener listener(rows.size());
        listener.answer = true; // replace the file there: the encoding then starts after "Convirtiendo"
        listener.stopAtRow = 0;
        // The stop comes as the row shows "Convirtiendo", before any percentage.
        listener.stopAtStatus = QStringLiteral("Convirtiendo");
        const RipSettings settings = settingsFor(dir, cue, 8);
        // An existing file forces the question that listener.answer answers.
        dir.write(QStringLiteral("rips/Pista 1.mp3"), "an older rip");
        RipBatch batch(settings, rows, listener);
        listener.batch = &batch;
        batch.run();
        QCOMPARE(listener.last(0), QStringLiteral("Detenido"));
        QCOMPARE(batch.ends()[0], RowEnd::Stopped);
        const QString mp3 = settings.folder + QStringLiteral("Pista 1.mp3");
        QFile file(mp3);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().right(128).left(10), QByteArray("TAGPista 1"));
        const std::size_t frames = decodeMp3(mp3).size() / 2;
        // Fewer than half the track's frames, but not none.
        QVERIFY2(frames > 0 && frames < std::size_t(rows[0].length) * 588 / 2, qPrintable(QString::number(frames)));
    }

    void existingMp3AndAnswerNoEncodesNothing() {
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("disc"), {{false, 1, 440}});
        const std::vector<RipRow> rows = ripRows(rowsOf(cue), {1});
        RecordingListener listener(rows.size());
        const RipSettings settings = settingsFor(dir, cue, 8);
        const QString mp3 = settings.folder + QStringLiteral("Pista 1.mp3");
        dir.write(QStringLiteral("rips/Pista 1.mp3"), "the user's own file");
        RipBatch batch(settings, rows, listener);
        batch.run();
        // One question for the existing file, with its full path and CR LF before the second
        // sentence.
        QCOMPARE(listener.questions,
                 QStringList{QStringLiteral("El archivo ") + mp3 + QStringLiteral(" ya existe\r\n¿Deseas reemplazarlo?")});
        // Answering no leaves the file as it was and the row Kept.
        QCOMPARE(dir.read(QStringLiteral("rips/Pista 1.mp3")), QByteArray("the user's own file"));
        QVERIFY(!listener.statuses[0].contains(QStringLiteral("Convirtiendo")));
        QCOMPARE(listener.last(0), QStringLiteral("Omitido"));
        QCOMPARE(batch.ends()[0], RowEnd::Kept);
    }

    // A disc that cannot be read is not encoded (not even as the previous track's audio), and says so.
    void unreadableDiscFailsItsRows() {
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("disc"), {{false, 1, 440}, {false, 1, 550}});
        const std::vector<RipRow> rows = ripRows(rowsOf(cue), {1, 2});
        // The rows were read first; removing both files makes every later open fail.
        QFile::remove(dir.file(QStringLiteral("disc.bin")));
        QFile::remove(cue);
        RecordingListener listener(rows.size());
        const RipSettings settings = settingsFor(dir, cue, 8);
        RipBatch batch(settings, rows, listener);
        batch.run();
        // The message appears once for each of the two rows.
        QCOMPARE(listener.messages, QStringList({QStringLiteral("No se pudo abrir la unidad."), QStringLiteral("No se pudo abrir la unidad.")}));
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(listener.last(row), QStringLiteral("Error"));
            QCOMPARE(batch.ends()[static_cast<std::size_t>(row)], RowEnd::Failed);
            QVERIFY(!QFile::exists(settings.folder + QStringLiteral("Pista %1.mp3").arg(row + 1)));
        }
    }

    // The disc's file ends 30 frames into the last track: those frames cannot be read. Ripped as the list's last
    // row, the track ends where reading failed; followed by another row, the frames are silence. Either way the
    // row tells how many frames are missing.
    void unreadableFramesAreCounted_data() {
        QTest::addColumn<bool>("lastRow");
        QTest::newRow("the list's last row") << true;
        QTest::newRow("a row with another after it") << false;
    }
    void unreadableFramesAreCounted() {
        QFETCH(bool, lastRow);
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("disc"), {{false, 1, 440}, {false, 2, 660}});
        std::vector<RipRow> rows = ripRows(rowsOf(cue), {1, 2});
        QCOMPARE(rows.size(), std::size_t(2));
        const int missing = 30;
        // The data file is cut to end 30 blocks short of track 2's end: (start + length - 30)
        // blocks of 2352 bytes.
        QVERIFY(QFile::resize(dir.file(QStringLiteral("disc.bin")), qint64(rows[1].start + rows[1].length - missing) * 2352));
        if (!lastRow)
            rows.push_back(RipRow{QStringLiteral("Pista 3"), rows[1].start + rows[1].length, 75, false});
        RecordingListener listener(rows.size());
        const RipSettings settings = settingsFor(dir, cue, 8);
        RipBatch batch(settings, rows, listener);
        batch.run();
        QCOMPARE(listener.last(0), QStringLiteral("OK"));
        QCOMPARE(batch.ends()[0], RowEnd::Ok);
        // Both cases give the count of unreadable blocks and end as Unreadable rather than Ok.
        QCOMPARE(listener.last(1), QStringLiteral("OK (%1 sectores ilegibles)").arg(missing));
        QCOMPARE(batch.ends()[1], RowEnd::Unreadable);
        const std::size_t frames = decodeMp3(settings.folder + QStringLiteral("Pista 2.mp3")).size() / 2;
        const std::size_t readable = std::size_t(rows[1].length - missing) * 588;
        if (lastRow)
            QVERIFY2(frames >= readable && frames < readable + 4000, qPrintable(QString::number(frames)));
        else
            QVERIFY2(frames >= std::size_t(rows[1].length) * 588, qPrintable(QString::number(frames)));
    }

    // A cdrdao .toc names its data file relative to its own folder; it opens from any working folder.
    void tocImageWithRelativeFilesOpensFromAnotherFolder() {
        TempFolder dir, elsewhere;
        writeCdImage(dir.path(), QStringLiteral("disc"), {{false, 1, 440}, {false, 2, 660}});
        const int first = cdBlocks(1), second = cdBlocks(2);
        // Blocks to mm:ss:ff at 75 frames a second: 4520 blocks give 60 s and 20 frames,
        // "01:00:20".
        auto msf = [](int blocks) { return QString::asprintf("%02d:%02d:%02d", blocks / 75 / 60, blocks / 75 % 60, blocks % 75); };
        const QString toc = dir.write(QStringLiteral("disc.toc"),
                                      QStringLiteral("CD_DA\n\nTRACK AUDIO\nFILE \"disc.bin\" 0 %1\n\nTRACK AUDIO\nFILE \"disc.bin\" %1 %2\n")
                                          .arg(msf(first), msf(second))
                                          .toUtf8());
        const QString previous = QDir::currentPath();
        // The working folder changes before the image is opened, so disc.bin cannot be found from
        // it.
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        const std::vector<CdRow> rows = rowsOf(toc);
        CdTrackBuffer frame;
        bool read = false;
        if (auto handle = CdHandle::open(imageDrive(toc), CdOpenOptions{})) {
            frame.startFrame = first + 10;
            read = handle->readAudio(frame);
        }
        // The working folder is restored before any QCOMPARE, which returns early on failure.
        QDir::setCurrent(previous);
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[1].start, first);
        QCOMPARE(rows[1].length, second);
        QVERIFY(read);
        QFile bin(dir.file(QStringLiteral("disc.bin")));
        QVERIFY(bin.open(QIODevice::ReadOnly) && bin.seek(qint64(first + 10) * 2352));
        // The frame read through the handle equals the bytes at (first + 10) × 2352 in the data
        // file.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(frame.data.data()), 2352), bin.read(2352));
    }

    void ripFolderMustBeSetAndCreatable() {
        TempFolder dir;
        auto raised = [](const QString& folder) {
            try {
                RipBatch::prepareFolder(folder);
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        };
        // An empty folder and a folder below a plain file each throw with their own message; a
        // nested path is created.
        QCOMPARE(raised(QString()), QStringLiteral("No hay definido un directorio de grabación"));
        dir.write(QStringLiteral("plain"), "x");
        QCOMPARE(raised(dir.file(QStringLiteral("plain/sub/"))), QStringLiteral("No pude crear el directorio de grabación"));
        QCOMPARE(raised(dir.file(QStringLiteral("a/b/c/"))), QString());
        QVERIFY(QFileInfo(dir.file(QStringLiteral("a/b/c"))).isDir());
    }

    void ripFileNamesHoldWhatAFileNameCan() {
        // Each title with the name ripFileName should give for track 4: '/' and NUL become '-',
        // ':' stays, a blank title falls back to Pista 4, and 300 two-byte characters are cut to
        // 125, 250 bytes.
        const struct {
            QString title;
            QString name;
        } cases[] = {
            {QStringLiteral("AC/DC: Back"), QStringLiteral("AC-DC: Back.mp3")},
            {QStringLiteral("Canción"), QStringLiteral("Canción.mp3")},
            {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a-b.mp3")},
            {QString(), QStringLiteral("Pista 4.mp3")},
            {QStringLiteral("   "), QStringLiteral("Pista 4.mp3")},
            {QString(300, QChar(0x00f1)), QString(125, QChar(0x00f1)) + QStringLiteral(".mp3")}, // 2 bytes each
        };
        for (const auto& c : cases)
            QCOMPARE(ripFileName(c.title, 4, QStringLiteral(".mp3")), c.name);
        // The extension comes from the argument.
        QCOMPARE(ripFileName(QStringLiteral("x"), 4, QStringLiteral(".flac")), QStringLiteral("x.flac"));
        // The rip log and cue sheet are named after the album, cut the same way.
        QCOMPARE(ripLogBaseName(QString(300, QChar(0x00f1))), QString(125, QChar(0x00f1)));
        // Log names are trimmed and both slashes become '_'; ".." becomes Rip.
        QCOMPARE(ripLogBaseName(QStringLiteral(" a/b\\c ")), QStringLiteral("a_b_c"));
        QCOMPARE(ripLogBaseName(QStringLiteral("..")), QStringLiteral("Rip"));
    }

    // A CUE sheet's TITLE and PERFORMER lines reach the rows, the names of the rips and their tags.
    void cdTextNamesAndTagsTheRips() {
        TempFolder dir;
        std::vector<CdImageTrack> tracks = {{false, 1, 440}, {false, 1, 550}, {false, 1, 660}};
        tracks[0].title = QStringLiteral("Canción de prueba con un título muy largo");
        tracks[1].title = QStringLiteral("AC/DC: Back");
        const QString cue = writeCdImage(dir.path(), QStringLiteral("disc"), tracks, false,
                                         {QStringLiteral("Álbum Texto"), QStringLiteral("Los Tonos")});
        auto handle = CdHandle::open(imageDrive(cue), CdOpenOptions{});
        QVERIFY(handle);
        CdToc toc;
        QVERIFY(handle->readToc(toc));
        QCOMPARE(toc.album, QStringLiteral("Álbum Texto"));
        QCOMPARE(toc.artist, QStringLiteral("Los Tonos"));
        const std::vector<CdRow> disc = audioRows(toc);
        QCOMPARE(disc.size(), std::size_t(3));
        QCOMPARE(rowCaption(disc[0]), tracks[0].title);
        QCOMPARE(rowCaption(disc[1]), tracks[1].title);
        QCOMPARE(rowCaption(disc[2]), QStringLiteral("Pista 3"));

        std::vector<RipRow> rows;
        for (const CdRow& r : disc)
            rows.push_back(RipRow{rowCaption(r), r.start, r.length, true, r.track});
        RecordingListener listener(rows.size());
        RipSettings settings = settingsFor(dir, cue, 8);
        // The tag fields take CP1252 bytes cut to 30, the size of an ID3v1 field.
        settings.artist = toCp1252(toc.artist).left(30);
        settings.album = toCp1252(toc.album).left(30);
        RipBatch batch(settings, rows, listener);
        batch.run();
        QVERIFY(listener.messages.isEmpty());
        const QStringList names = {tracks[0].title + QStringLiteral(".mp3"), QStringLiteral("AC-DC: Back.mp3"),
                                   QStringLiteral("Pista 3.mp3")};
        // Sorted by name: AC-DC before Canción before Pista.
        QCOMPARE(QDir(settings.folder).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name), QStringList({names[1], names[0], names[2]}));
        for (int i = 0; i < int(names.size()); ++i) {
            QFile file(settings.folder + names[i]);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The tag is the last 128 bytes of each file.
            file.seek(file.size() - 128);
            const QByteArray tag = file.read(128);
            QCOMPARE(tag.left(3), QByteArray("TAG"));
            // Long titles are cut to 30 bytes in the tag, while the file names keep more.
            QCOMPARE(tag.mid(3, 30), toCp1252(rows[std::size_t(i)].caption).left(30).leftJustified(30, '\0'));
            QCOMPARE(tag.mid(33, 30), QByteArray("Los Tonos").leftJustified(30, '\0'));
            QCOMPARE(tag.mid(63, 30), QByteArray("\xc1lbum Texto").leftJustified(30, '\0'));
        }
    }
};

QTEST_GUILESS_MAIN(CdRipTest)
#include "CdRipTest.moc"
