// Exact rips of BIN/CUE images: FLAC files decoded with libFLAC against the image's samples, the read offset,
// verified reads against a drive whose second read is faulty, AccurateRip figures against a separate
// reckoning of the published algorithm, and the rip log with its cue sheet.
#include "cd/CdDrives.h"
#include "cd/CdHandle.h"
#include "cd/RipBatch.h"
#include "cd/RipSource.h"
#include "support/CdImages.h"
#include "support/TempFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// One sector of CD audio holds 588 stereo sample frames of two 16-bit samples each, so 588 × 4 =
// 2352 bytes. Every conversion below between sectors, frames and byte offsets rests on these two
// numbers.
constexpr int kSectorBytes = 2352;
constexpr int kSectorFrames = 588;

// Describes the cue sheet as a drive flagged as an image. The same description serves for reading
// the table of contents here and as the rip settings' drive, so both read the same disc.
CdDriveInfo imageDrive(const QString& cue) {
    CdDriveInfo d;
    d.device = QFile::encodeName(cue).toStdString();
    d.image = true;
    return d;
}

// Yields an empty vector when the image cannot be opened or its table of contents cannot be read.
// Otherwise it yields only the rows that audioRows takes from the table.
std::vector<CdRow> rowsOf(const QString& cue) {
    auto handle = CdHandle::open(imageDrive(cue), CdOpenOptions{});
    CdToc toc;
    if (!handle || !handle->readToc(toc))
        return {};
    return audioRows(toc);
}

// Records each row's status texts in order, and the free messages, under one mutex. ask always
// answers yes, so any question the batch raises is accepted and the rip goes on without a person.
class StatusListener : public RipListener {
public:
    std::mutex mutex;
    std::map<int, QStringList> statuses;
    QStringList messages;
    void selectRow(int) override {}
    void status(int row, const QString& text) override {
        std::lock_guard lock(mutex);
        statuses[row] << text;
    }
    bool ask(const QString&) override { return true; }
    void message(const QString& text) override {
        std::lock_guard lock(mutex);
        messages << text;
    }
    // Returns the newest status of the row. For a row that never reported, value(-1) on the empty
    // list gives an empty string. The operator[] call also adds an empty entry for that row.
    QString last(int row) { return statuses[row].value(statuses[row].size() - 1); }
};

// A three-track image of different tones, its rows, and a FLAC batch's settings on it.
struct Disc {
    // Temporary folder that holds the image, the rips folder and the scratch file.
    TempFolder dir;
    QString cue;
    std::vector<CdRow> rows;
    // Raw bytes of the image, read back after writing, against which every rip is compared.
    QByteArray bin;

    // Writes the image and then reads its rows back through the same image drive the rip uses, so
    // row starts and lengths come from the program's own table of contents.
    explicit Disc(const std::vector<CdImageTrack>& tracks = {
                      {false, 1, 440}, {false, 1, 550}, {false, 1, 660}}) {
        cue = writeCdImage(dir.path(), QStringLiteral("disc"), tracks);
        rows = rowsOf(cue);
        bin = dir.read(QStringLiteral("disc.bin"));
    }
    // Points the rip at "rips/" and a scratch file "Swap.dat" beside it, and prepares the folder
    // before the batch runs. The album name decides the log's name: "Disco de Prueba.log" here,
    // and "Rip.log" once it is cleared, as the last test shows.
    RipSettings settings(RipFormat format = RipFormat::Flac) const {
        RipSettings s;
        s.drive = imageDrive(cue);
        s.folder = dir.file(QStringLiteral("rips/"));
        s.scratch = dir.file(QStringLiteral("Swap.dat"));
        s.format = format;
        s.artistName = QStringLiteral("Los Tonos");
        s.albumName = QStringLiteral("Disco de Prueba");
        s.artist = "Los Tonos";
        s.album = "Disco de Prueba";
        RipBatch::prepareFolder(s.folder);
        return s;
    }
    // Builds one rip row per disc row, titled "Pista N" and ticked only when its track number is
    // in checked. Row index i therefore holds track i + 1, which is how the listener's row numbers
    // are read below.
    std::vector<RipRow> ripRows(std::initializer_list<int> checked) const {
        std::vector<RipRow> out;
        for (const CdRow& r : rows)
            out.push_back(RipRow{QStringLiteral("Pista %1").arg(r.track), r.start, r.length,
                                 std::find(checked.begin(), checked.end(), r.track) != checked.end(),
                                 r.track});
        return out;
    }
    // Sample (left or right) of sample frame f of the disc, zero beyond its edges.
    std::int16_t sample(std::int64_t frame, int channel) const {
        // Each frame takes 4 bytes and the right channel sits 2 bytes in, so frame 10, channel 1
        // starts at byte 42. Negative frames and frames past the image return 0, which the offset
        // test relies on at the disc's edges.
        const std::int64_t at = frame * 4 + channel * 2;
        if (frame < 0 || at + 2 > bin.size())
            return 0;
        std::int16_t v;
        std::memcpy(&v, bin.constData() + at, 2);
        return v;
    }
    QString log() const { return QString::fromUtf8(dir.read(QStringLiteral("rips/Disco de Prueba.log"))); }
};

// ok is cleared by any decoder error. md5Ok comes from finishing the decode. bits, channels and
// rate are those of the last frame decoded.
struct Decoded {
    bool ok = false;
    bool md5Ok = false;
    std::vector<std::int16_t> samples; // interleaved stereo
    unsigned bits = 0, channels = 0, rate = 0;
};

// Appends each block's samples interleaved, left then right, so the vector's bytes line up with
// the image's layout. The cast to 16 bits assumes 16-bit audio, which the tests check through
// bits.
FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                       const FLAC__int32* const buffer[], void* data) {
    auto* out = static_cast<Decoded*>(data);
    out->bits = frame->header.bits_per_sample;
    out->channels = frame->header.channels;
    out->rate = frame->header.sample_rate;
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
        for (unsigned c = 0; c < frame->header.channels; ++c)
            out->samples.push_back(static_cast<std::int16_t>(buffer[c][i]));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
// Decoding errors are only remembered, not stopped on, and decodeFlac reads them back from ok.
void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<Decoded*>(data)->ok = false;
}

// The file decoded by libFLAC, its MD5 checked against the audio.
Decoded decodeFlac(const QString& path) {
    // MD5 checking must be enabled before init for finish to report a mismatch. ok is set to true
    // before processing so that onError, which may fire during it, can clear it. Setting it
    // afterwards would hide those errors.
    Decoded out;
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    FLAC__stream_decoder_set_md5_checking(d, true);
    if (FLAC__stream_decoder_init_file(d, QFile::encodeName(path).constData(), onWrite, nullptr, onError,
                                       &out) == FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        out.ok = true;
        out.ok = FLAC__stream_decoder_process_until_end_of_stream(d) && out.ok;
        out.md5Ok = FLAC__stream_decoder_finish(d); // false when the MD5 does not match
    }
    FLAC__stream_decoder_delete(d);
    return out;
}

// Splits each Vorbis comment at its first '=' into name and value, so a value that itself holds
// '=' stays whole. A repeated name keeps its last value. The map is empty when the tags cannot be
// read.
QMap<QString, QString> flacComments(const QString& path) {
    QMap<QString, QString> out;
    FLAC__StreamMetadata* tags = nullptr;
    if (!FLAC__metadata_get_tags(QFile::encodeName(path).constData(), &tags))
        return out;
    for (FLAC__uint32 i = 0; i < tags->data.vorbis_comment.num_comments; ++i) {
        const auto& e = tags->data.vorbis_comment.comments[i];
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(e.entry), static_cast<qsizetype>(e.length));
        out.insert(text.section(QLatin1Char('='), 0, 0), text.section(QLatin1Char('='), 1));
    }
    FLAC__metadata_object_delete(tags);
    return out;
}

// The 16-byte MD5 recorded in STREAMINFO, or empty when the file cannot be read. The first test
// compares it with the MD5 of the image's raw bytes for the track.
QByteArray streamInfoMd5(const QString& path) {
    FLAC__StreamMetadata info;
    if (!FLAC__metadata_get_streaminfo(QFile::encodeName(path).constData(), &info))
        return {};
    return QByteArray(reinterpret_cast<const char*>(info.data.stream_info.md5sum), 16);
}

// AccurateRip, reckoned apart from the program from the published description: the track's sample frames are
// 32-bit little-endian words numbered from 1; v1 adds word × number, v2 adds the high and the low halves of
// the 64-bit product. The first track leaves out the numbers below 5 × 588, the last those above its count −
// 5 × 588.
std::pair<std::uint32_t, std::uint32_t> referenceAccurateRip(const QByteArray& bin, std::int64_t firstFrame,
                                                             std::int64_t count, bool first, bool last) {
    // All sums are 32-bit and wrap. In v2, word 0x80000000 at n = 3 gives the product 0x180000000,
    // which adds 1 + 0x80000000. For an 8-sector first track, n runs from 2940 to 4704. For a
    // 7-sector last track, from 1 to 4116 − 2940 = 1176.
    std::uint32_t v1 = 0, v2 = 0;
    const std::int64_t lowest = first ? 5 * kSectorFrames : 1;
    const std::int64_t highest = last ? count - 5 * kSectorFrames : count;
    for (std::int64_t n = lowest; n <= highest; ++n) {
        std::uint32_t word;
        std::memcpy(&word, bin.constData() + (firstFrame + n - 1) * 4, 4);
        v1 += word * static_cast<std::uint32_t>(n);
        const std::uint64_t product = static_cast<std::uint64_t>(word) * static_cast<std::uint64_t>(n);
        v2 += static_cast<std::uint32_t>(product >> 32) + static_cast<std::uint32_t>(product & 0xFFFFFFFFu);
    }
    return {v1, v2};
}

// A track's block of the log: from "Pista N" to the next empty line.
QString trackBlock(const QString& log, int track) {
    // The search needs a newline on both sides, so "Pista 1" cannot match inside another line or
    // inside "Pista 10". The block starts at "Pista N" and runs up to, but not including, the
    // blank line, or to the end of the log. It is empty when the track is absent.
    const qsizetype at = log.indexOf(QStringLiteral("\nPista %1\n").arg(track));
    if (at < 0)
        return {};
    const qsizetype end = log.indexOf(QStringLiteral("\n\n"), at + 1);
    return log.mid(at + 1, end < 0 ? -1 : end - at - 1);
}

QString field(const QString& block, const QString& name) {
    // Matches a line indented by two spaces as "Name: value". The multiline option lets ^ and $
    // anchor at each line, and . stops at the line's end. The name is escaped so that any special
    // characters in it are taken literally. A missing field gives an empty string.
    const QRegularExpression re(QStringLiteral("^  %1: (.*)$").arg(QRegularExpression::escape(name)),
                                QRegularExpression::MultilineOption);
    return re.match(block).captured(1);
}

// The drive, whose second reads (the verification) come back with bytes flipped on the first faultyAttempts
// attempts of each track (every attempt when negative).
class FlippingSource : public RipSource {
public:
    FlippingSource(std::unique_ptr<RipSource> inner, bool flip) : inner_(std::move(inner)), flip_(flip) {}
    bool read(std::int32_t frame, unsigned char* data) override {
        // The inner read's result is passed on unchanged. When flipping, one byte chosen by the
        // frame number is XORed with 0x5A: for frame 100 that is byte 3700 % 2352 = 1348. The
        // sector's checksum therefore differs from the clean copy's.
        const bool ok = inner_->read(frame, data);
        if (flip_)
            data[(frame * 37) % kSectorBytes] ^= 0x5A;
        return ok;
    }
    ParanoiaCounts counts() const override { return inner_->counts(); }
    bool close() override { return inner_->close(); }

private:
    std::unique_ptr<RipSource> inner_;
    bool flip_;
};

// Wraps the real opener so that every source the batch opens is counted and verification passes
// can be damaged. The lambda holds this, so the drive must outlive the batch that uses its opener.
// -1 damages every verification pass. With 1, only attempt 0 is damaged.
struct FaultyDrive {
    int faultyAttempts = -1;
    std::atomic<int> opens{0};
    RipSourceOpener opener() {
        return [this](const CdDriveInfo& drive, const RipPass& pass) -> std::unique_ptr<RipSource> {
            ++opens;
            std::unique_ptr<RipSource> inner = openRipSource(drive, pass);
            if (!inner)
                return nullptr;
            // Only verification passes are ever damaged, so each first copy stays equal to the
            // image.
            const bool flip = pass.verify && (faultyAttempts < 0 || pass.attempt < faultyAttempts);
            return std::make_unique<FlippingSource>(std::move(inner), flip);
        };
    }
};

} // namespace

// Each private slot is a test run by QTest, and a slot ending in _data supplies rows to the slot
// of the same name.
class CdExactRipTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only tracks 1 and 3 are ticked, so row 1 gets no status and no file. Each FLAC must decode
    // with its MD5 matching and be byte for byte the image's sectors of its track. The scratch
    // file must be gone and the folder must hold nothing but the cue sheet, the log and the two
    // rips.
    void flacRipDecodesToTheImagesSamplesWithCommentsAndMd5() {
        Disc disc;
        StatusListener listener;
        RipBatch batch(disc.settings(), disc.ripRows({1, 3}), listener);
        batch.run();
        QCOMPARE(listener.last(0), QStringLiteral("OK"));
        QVERIFY(listener.statuses[0].contains(QStringLiteral("Convirtiendo")));
        QVERIFY(listener.statuses[1].isEmpty());
        QVERIFY(!QFile::exists(disc.dir.file(QStringLiteral("rips/Pista 2.flac"))));
        for (int track : {1, 3}) {
            const CdRow& row = disc.rows[static_cast<std::size_t>(track - 1)];
            const QString path = disc.dir.file(QStringLiteral("rips/Pista %1.flac").arg(track));
            const Decoded d = decodeFlac(path);
            QVERIFY(d.ok);
            QVERIFY(d.md5Ok);
            QCOMPARE(d.bits, 16u);
            QCOMPARE(d.channels, 2u);
            QCOMPARE(d.rate, 44100u);
            const QByteArray expected = disc.bin.mid(static_cast<qsizetype>(row.start) * kSectorBytes,
                                                     static_cast<qsizetype>(row.length) * kSectorBytes);
            // Each decoded sample is two bytes, so the sample count × 2 must equal the track's
            // byte length in the image.
            QCOMPARE(static_cast<qsizetype>(d.samples.size() * 2), expected.size());
            QVERIFY(std::memcmp(d.samples.data(), expected.constData(),
                                static_cast<std::size_t>(expected.size())) == 0);
            QCOMPARE(streamInfoMd5(path), QCryptographicHash::hash(expected, QCryptographicHash::Md5));
            const QMap<QString, QString> tags = flacComments(path);
            QCOMPARE(tags.value(QStringLiteral("TITLE")), QStringLiteral("Pista %1").arg(track));
            QCOMPARE(tags.value(QStringLiteral("ARTIST")), QStringLiteral("Los Tonos"));
            QCOMPARE(tags.value(QStringLiteral("ALBUM")), QStringLiteral("Disco de Prueba"));
            QCOMPARE(tags.value(QStringLiteral("TRACKNUMBER")), QString::number(track));
        }
        QVERIFY(!QFile::exists(disc.dir.file(QStringLiteral("Swap.dat"))));
        const QStringList left =
            QDir(disc.dir.file(QStringLiteral("rips"))).entryList(QDir::Files, QDir::Name);
        QCOMPARE(left,
                 QStringList({"Disco de Prueba.cue", "Disco de Prueba.log", "Pista 1.flac", "Pista 3.flac"}));
    }

    // A positive and a negative read offset of 48 sample frames.
    void offsetTakesSamplesFromLaterOrEarlierOnTheDisc_data() {
        QTest::addColumn<int>("offset");
        QTest::newRow("+48") << 48;
        QTest::newRow("-48") << -48;
    }
    void offsetTakesSamplesFromLaterOrEarlierOnTheDisc() {
        QFETCH(int, offset);
        Disc disc;
        StatusListener listener;
        RipSettings s = disc.settings();
        s.offset = offset;
        RipBatch batch(s, disc.ripRows({1, 2, 3}), listener);
        batch.run();
        for (int track : {1, 2, 3}) {
            const CdRow& row = disc.rows[static_cast<std::size_t>(track - 1)];
            const Decoded d = decodeFlac(disc.dir.file(QStringLiteral("rips/Pista %1.flac").arg(track)));
            QVERIFY(d.ok && d.md5Ok);
            const std::int64_t frames = static_cast<std::int64_t>(row.length) * kSectorFrames;
            QCOMPARE(static_cast<std::int64_t>(d.samples.size()), frames * 2);
            int zeros = 0;
            for (std::int64_t k = 0; k < frames; ++k) {
                // With the offset, sample frame k of the track comes from disc frame start × 588 +
                // k + offset. At +48 that is 48 frames later on the disc, and at −48 it is 48
                // frames earlier.
                const std::int64_t disc_ = static_cast<std::int64_t>(row.start) * kSectorFrames + k + offset;
                for (int c = 0; c < 2; ++c) {
                    const std::int16_t want = disc.sample(disc_, c);
                    const std::int16_t got = d.samples[static_cast<std::size_t>(k * 2 + c)];
                    if (want != got)
                        QFAIL(qPrintable(QStringLiteral("track %1 frame %2: %3, not %4")
                                             .arg(track)
                                             .arg(k)
                                             .arg(got)
                                             .arg(want)));
                }
                // Counts the frames that fall outside the image and so must have come back as
                // silence.
                if (disc_ < 0 || disc_ * 4 >= disc.bin.size())
                    ++zeros;
            }
            // Only the disc's own edges read as silence: 48 frames at its start or its end.
            const bool edge = (offset < 0 && track == 1) || (offset > 0 && track == 3);
            QCOMPARE(zeros, edge ? 48 : 0);
        }
        // A positive offset is logged with an explicit "+", as "+48". A negative one carries its
        // own minus sign from arg.
        QVERIFY(disc.log().contains(QStringLiteral("Desplazamiento de lectura: %1%2 muestras")
                                        .arg(offset > 0 ? "+" : "")
                                        .arg(offset)));
    }

    // AccurateRip on a disc whose first and last tracks are shorter than the ten sectors its edges leave out,
    // for both readings (the plain MP3 one and the exact one).
    void accurateRipFiguresMatchASeparateReckoning_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("flac") << static_cast<int>(RipFormat::Flac);
        QTest::newRow("mp3") << static_cast<int>(RipFormat::Mp3);
    }
    void accurateRipFiguresMatchASeparateReckoning() {
        QFETCH(int, format);
        // Tracks of 8.0/75 and 7.0/75 give rows of 8 and 7 sectors, as the next lines assert. The
        // first and last tracks thus have fewer sectors than the ten that AccurateRip leaves out
        // at the disc's two edges together.
        Disc disc({{false, 8.0 / 75, 440}, {false, 1, 550}, {false, 7.0 / 75, 660}});
        QCOMPARE(disc.rows.size(), std::size_t{3});
        QCOMPARE(disc.rows[0].length, 8);
        QCOMPARE(disc.rows[2].length, 7);
        StatusListener listener;
        RipBatch batch(disc.settings(static_cast<RipFormat>(format)), disc.ripRows({1, 2, 3}), listener);
        batch.run();
        const QString log = disc.log();
        for (int track : {1, 2, 3}) {
            const CdRow& row = disc.rows[static_cast<std::size_t>(track - 1)];
            const auto [v1, v2] = referenceAccurateRip(
                disc.bin, static_cast<std::int64_t>(row.start) * kSectorFrames,
                static_cast<std::int64_t>(row.length) * kSectorFrames, track == 1, track == 3);
            const QString block = trackBlock(log, track);
            // Both figures are logged as eight uppercase hexadecimal digits. The nonzero check
            // guards against a range that summed nothing.
            QCOMPARE(field(block, QStringLiteral("AccurateRip v1")), QString::asprintf("%08X", v1));
            QCOMPARE(field(block, QStringLiteral("AccurateRip v2")), QString::asprintf("%08X", v2));
            QVERIFY(v1 != 0);
        }
        // The disc's identity: track count, the sums of the starts, and the freedb id.
        std::uint32_t id1 = 0, id2 = 0;
        const std::uint32_t leadOut =
            static_cast<std::uint32_t>(disc.rows.back().start + disc.rows.back().length);
        for (std::size_t i = 0; i < disc.rows.size(); ++i) {
            id1 += static_cast<std::uint32_t>(disc.rows[i].start);
            // A start of 0 counts as 1 in the second sum. The lead-out is weighted by the track
            // count + 1, which is 4 for three tracks. Both sums print in lowercase hex, and the
            // freedb part after the last dash is not checked.
            id2 += std::max<std::uint32_t>(static_cast<std::uint32_t>(disc.rows[i].start), 1) *
                   static_cast<std::uint32_t>(i + 1);
        }
        id1 += leadOut;
        id2 += leadOut * 4;
        QVERIFY2(log.contains(QString::asprintf("ID de disco AccurateRip: 003-%08x-%08x-", id1, id2)),
                 qPrintable(log));
    }

    // With verification on and a clean image, each ticked track's copy and check must give equal
    // 8-digit CRC32s. Paranoia must report nothing, and the cue sheet must list only the tracks
    // ripped, each as a WAVE file.
    void verifiedRipOfACleanImage() {
        Disc disc;
        StatusListener listener;
        RipSettings s = disc.settings();
        s.verify = true;
        RipBatch batch(s, disc.ripRows({1, 3}), listener);
        batch.run();
        QCOMPARE(listener.last(0), QStringLiteral("OK (verificada)"));
        QCOMPARE(listener.last(2), QStringLiteral("OK (verificada)"));
        QCOMPARE(batch.ends()[0], RowEnd::Ok);
        const QString log = disc.log();
        for (int track : {1, 3}) {
            const QString block = trackBlock(log, track);
            QCOMPARE(field(block, QStringLiteral("Archivo")), QStringLiteral("Pista %1.flac").arg(track));
            const QString copy = field(block, QStringLiteral("CRC32 de la copia 1"));
            QCOMPARE(copy.size(), 8);
            QCOMPARE(field(block, QStringLiteral("CRC32 de la verificación 1")), copy);
            QVERIFY(!field(block, QStringLiteral("AccurateRip v1")).isEmpty());
            QVERIFY(!field(block, QStringLiteral("AccurateRip v2")).isEmpty());
            QCOMPARE(field(block, QStringLiteral("Paranoia")),
                     QStringLiteral("0 saltos, 0 reparaciones, 0 derivas"));
            QCOMPARE(field(block, QStringLiteral("Estado")), QStringLiteral("OK (verificada)"));
        }
        QVERIFY(log.contains(QStringLiteral("Extracción verificada: sí")));
        QVERIFY(log.endsWith(QStringLiteral("\nTodas las pistas son exactas.\n")));
        const QString cue = QString::fromUtf8(disc.dir.read(QStringLiteral("rips/Disco de Prueba.cue")));
        QVERIFY(cue.contains(QStringLiteral("FILE \"Pista 1.flac\" WAVE\n  TRACK 01 AUDIO")));
        QVERIFY(cue.contains(QStringLiteral("FILE \"Pista 3.flac\" WAVE\n  TRACK 03 AUDIO")));
        QVERIFY(!cue.contains(QStringLiteral("Pista 2")));
    }

    // reads is the number of sources opened, two per attempt. A fault gone at the first retry
    // takes 2 attempts and so 4 opens. A lasting fault exhausts 4 attempts and so makes 8 opens.
    void verifiedRipRetriesAFaultySecondRead_data() {
        QTest::addColumn<int>("faultyAttempts");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("reads");
        QTest::newRow("fault goes away at the first retry") << 1 << QStringLiteral("OK (verificada)") << 4;
        QTest::newRow("fault persists") << -1 << QStringLiteral("Error: lecturas distintas") << 8;
    }
    void verifiedRipRetriesAFaultySecondRead() {
        QFETCH(int, faultyAttempts);
        QFETCH(QString, status);
        QFETCH(int, reads);
        Disc disc;
        StatusListener listener;
        FaultyDrive drive;
        drive.faultyAttempts = faultyAttempts;
        RipSettings s = disc.settings();
        s.verify = true;
        s.open = drive.opener();
        // Only track 2 (row 1) is ripped, with the faulty opener in the settings.
        RipBatch batch(s, disc.ripRows({2}), listener);
        batch.run();
        QCOMPARE(listener.last(1), status);
        QCOMPARE(drive.opens.load(), reads); // a copy and its check per attempt, 3 attempts more at most
        const QString path = disc.dir.file(QStringLiteral("rips/Pista 2.flac"));
        const Decoded d = decodeFlac(path); // written either way, from an undamaged copy
        QVERIFY(d.ok && d.md5Ok);
        const CdRow& row = disc.rows[1];
        QVERIFY(std::memcmp(d.samples.data(),
                            disc.bin.constData() + static_cast<qsizetype>(row.start) * kSectorBytes,
                            static_cast<std::size_t>(row.length) * kSectorBytes) == 0);
        const QString block = trackBlock(disc.log(), 2);
        QCOMPARE(field(block, QStringLiteral("Estado")), status);
        // Each open leaves one CRC32 line in the block, either a copy or a verification, so their
        // count equals the opens.
        QCOMPARE(block.count(QStringLiteral("CRC32 de la")), reads);
        if (faultyAttempts < 0) {
            // When every check differs, the row ends unverified, the log says the copy is
            // unverified, and the summary reports one inexact track.
            QCOMPARE(batch.ends()[1], RowEnd::Unverified);
            QVERIFY(block.contains(QStringLiteral("Copia sin verificar")));
            QVERIFY(field(block, QStringLiteral("CRC32 de la copia 1")) !=
                    field(block, QStringLiteral("CRC32 de la verificación 1")));
            QVERIFY(disc.log().endsWith(QStringLiteral("\nUna pista no es exacta.\n")));
        } else {
            QCOMPARE(field(block, QStringLiteral("CRC32 de la copia 2")),
                     field(block, QStringLiteral("CRC32 de la verificación 2")));
            QVERIFY(disc.log().endsWith(QStringLiteral("\nTodas las pistas son exactas.\n")));
        }
    }

    // With every new setting at its default the rip is the MP3 one, and it is logged too.
    void defaultRipIsMp3AndLogged() {
        // Clearing both album fields makes the batch name its log and cue sheet "Rip". The MP3
        // format is logged at 128 kbit/s, and the cue sheet marks the file type as MP3.
        Disc disc;
        StatusListener listener;
        RipSettings s = disc.settings(RipFormat::Mp3);
        s.albumName.clear();
        s.album.clear();
        RipBatch batch(s, disc.ripRows({2}), listener);
        batch.run();
        QCOMPARE(listener.last(1), QStringLiteral("OK"));
        QVERIFY(QFile::exists(disc.dir.file(QStringLiteral("rips/Pista 2.mp3"))));
        const QString log = QString::fromUtf8(disc.dir.read(QStringLiteral("rips/Rip.log")));
        QCOMPARE(field(trackBlock(log, 2), QStringLiteral("Archivo")), QStringLiteral("Pista 2.mp3"));
        QVERIFY(log.contains(QStringLiteral("Formato: MP3 128 kbit/s")));
        QVERIFY(log.endsWith(QStringLiteral("\nTodas las pistas son exactas.\n")));
        QVERIFY(disc.dir.read(QStringLiteral("rips/Rip.cue")).contains("FILE \"Pista 2.mp3\" MP3"));
    }
};

// Builds main without a GUI application. The .moc include is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(CdExactRipTest)
#include "CdExactRipTest.moc"
