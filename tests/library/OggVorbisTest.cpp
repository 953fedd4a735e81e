/*
 * Exercises TOggVorbis on Ogg Vorbis files, both real ones encoded by libsndfile and hand-built
 * byte layouts, and how LeeCancion carries its results into a TmCancion. The helpers build pieces
 * that are concatenated. identPage makes a first page with the identification header,
 * commentPacket a second page with the comment header, and lastPage a page carrying a granule
 * position. Concatenating them puts each field at a known offset. The tests cover stream
 * parameters, comment parsing, track-number text, entry length caps, duration from the nominal bit
 * rate, damage detection, the fallback to an ID3 block, and truncated or corrupted input.
 */
#include "support/ToneFiles.h"
#include "library/TOggVorbis.h"
#include "library/TmCancion.h"
#include "support/TempFolder.h"

#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <vector>

namespace {

// Vorbis and Ogg store integers little-endian; this gives the four bytes of v in that order.
QByteArray le32(std::uint32_t v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A first Ogg page header (27 bytes and a segment table of `segments` entries) followed by an
// identification header.
QByteArray identPage(int channels, std::uint32_t rate, std::uint32_t nominalBits, int segments = 1) {
    // The capture pattern plus 22 zero bytes put the segment count at offset 26, so the segment
    // table starts at 27 and, with one entry, the packet starts at 28.
    QByteArray page("OggS");
    page += QByteArray(22, '\0');
    page += char(segments);
    // Each segment entry is 30, the length of the identification packet built below, so identPage
    // with one segment is 28 + 30 = 58 bytes.
    page += QByteArray(segments, char(30));
    page += QByteArray("\x01vorbis", 7);
    page += le32(0);                 // version
    page += char(channels);          // offset 11
    page += le32(rate);              // offset 12
    page += le32(0);                 // maximum
    page += le32(nominalBits);       // offset 20
    page += le32(0);                 // minimum
    page += QByteArray(2, '\0');     // block sizes, framing
    return page;
}

QByteArray entry(const QByteArray& text) { return le32(std::uint32_t(text.size())) + text; }

QByteArray commentPacket(const QByteArray& vendor, const QList<QByteArray>& comments) {
    QByteArray p("OggS");
    // The zero segment count at offset 26 gives this 27-byte header no segment table, so the
    // comment packet starts right after it.
    p += QByteArray(23, '\0'); // a second page header
    p += QByteArray("\x03vorbis", 7);
    // The vendor is a length-prefixed entry, then the comment count, then one length-prefixed
    // entry per comment.
    p += entry(vendor);
    p += le32(std::uint32_t(comments.size()));
    for (const QByteArray& c : comments)
        p += entry(c);
    return p;
}

// A last page whose granule position is `granule`.
QByteArray lastPage(std::uint32_t granule) {
    QByteArray p("OggS");
    p += char(0);
    // Header type 4 marks the last page of the stream; the 64-bit granule position follows as two
    // 32-bit halves, the high one zero.
    p += char(4);
    p += le32(granule) + le32(0);
    // Twenty zero bytes stand for the rest of the page header.
    p += QByteArray(20, '\0');
    return p;
}

// Writes a real Ogg Vorbis file with libsndfile: a 440 Hz tone with the given comments.
void writeOgg(const QString& path, int channels, int frames, const std::vector<std::pair<int, const char*>>& tags) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    for (const auto& [kind, text] : tags)
        sf_set_string(f, kind, text);
    std::vector<float> samples(std::size_t(frames * channels));
    // Every channel gets the same sample: a 440 Hz sine at half amplitude.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(i * channels + c)] = 0.5f * std::sin(2 * 3.14159265f * 440.f * float(i) / 44100.f);
    sf_writef_float(f, samples.data(), frames);
    sf_close(f);
}

} // namespace

TEST(OggVorbis, RealFileWithCommentsGivesParametersTextsAndDuration) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("tono.ogg"));
    // 88200 frames at 44100 Hz make 2.0 s, the expected Samples and Duration.
    writeOgg(path, 2, 88200,
             {{SF_STR_TITLE, "Canción"}, {SF_STR_ARTIST, "Grupo"}, {SF_STR_ALBUM, "Disco"},
              {SF_STR_COMMENT, "nota"}, {SF_STR_DATE, "1999"}, {SF_STR_TRACKNUMBER, "3/10"}});
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.Read(path));
    EXPECT_TRUE(ogg.Valid);
    EXPECT_EQ(ogg.Channels, 2);
    EXPECT_EQ(ogg.SampleRate, 44100);
    // The encoder picks the nominal bit rate, so only a lower bound is checked.
    EXPECT_GT(ogg.NominalBitRate, 16);
    EXPECT_EQ(ogg.Samples, 88200);
    EXPECT_NEAR(ogg.Duration(), 2.0, 1e-9);
    EXPECT_GT(ogg.AverageBitRate(), 0);
    EXPECT_FALSE(ogg.IsDamaged());
    EXPECT_EQ(ogg.Title, QByteArray("Canción"));
    EXPECT_EQ(ogg.Artist, "Grupo");
    EXPECT_EQ(ogg.Album, "Disco");
    EXPECT_EQ(ogg.Comment, "nota");
    EXPECT_EQ(ogg.Date, "1999");
    EXPECT_EQ(ogg.Track, 3);
    EXPECT_FALSE(ogg.Vendor.isEmpty());

    // The song record takes title, artist, album and comment, never year or genre.
    TmCancion c;
    ASSERT_TRUE(LeeCancion(path, c));
    // EsOgg and Danado record that the Ogg reader was used and that the stream is not damaged.
    EXPECT_TRUE(c.EsOgg);
    EXPECT_FALSE(c.Danado);
    EXPECT_EQ(c.Titulo, QStringLiteral("Canción"));
    EXPECT_EQ(c.Artista, QStringLiteral("Grupo"));
    EXPECT_EQ(c.Album, QStringLiteral("Disco"));
    EXPECT_EQ(c.Comentario, QStringLiteral("nota"));
    EXPECT_TRUE(c.Anio.isEmpty());
    EXPECT_EQ(c.Genero, 255);
}

TEST(OggVorbis, VeryShortRealStreamIsDamaged) {
    TempFolder dir;
    for (int channels : {1, 2}) {
        const QString path = dir.file(QStringLiteral("corto%1.ogg").arg(channels));
        // 2000 frames at 44100 Hz are about 0.045 s, so Duration is under 0.1 and the stream
        // counts as damaged.
        writeOgg(path, channels, 2000, {});
        TOggVorbis ogg;
        ASSERT_TRUE(ogg.Read(path));
        EXPECT_EQ(ogg.Samples, 2000);
        EXPECT_LT(ogg.Duration(), 0.1);
        EXPECT_TRUE(ogg.IsDamaged()) << channels;
    }
}

TEST(OggVorbis, HeaderLayoutsThatAreNotReadable) {
    TempFolder dir;
    TOggVorbis ogg;
    // 57 bytes: the 30 header bytes at 28 are not all there.
    EXPECT_FALSE(ogg.Read(dir.write(QStringLiteral("corto.ogg"), identPage(2, 44100, 128000).left(57))));
    // A missing file makes Read return false.
    EXPECT_FALSE(ogg.Read(dir.file(QStringLiteral("falta.ogg"))));
    // Two segment-table entries move the header one byte: not Vorbis, but the read itself worked.
    QByteArray twoSegments = identPage(2, 44100, 128000, 2) + QByteArray(200, 'x');
    EXPECT_TRUE(ogg.Read(dir.write(QStringLiteral("dos.ogg"), twoSegments)));
    EXPECT_FALSE(ogg.Valid);
    // A stream not recognised as Vorbis is not reported as damaged.
    EXPECT_FALSE(ogg.IsDamaged());
}

TEST(OggVorbis, CommentNamesIgnoreCaseAndLaterEntriesWin) {
    TempFolder dir;
    const struct {
        QList<QByteArray> comments;
        QByteArray title, artist;
    } cases[] = {
        {{"title=uno"}, "uno", ""},
        {{"Title=dos"}, "dos", ""},
        {{"TITLE=tres=3"}, "tres=3", ""},
        {{"ARTIST=a", "artist=b", "OTRO=c"}, "", "b"},
    };
    // The cases show that names match regardless of case, only the first '=' splits name from
    // value, a later entry with the same name replaces an earlier one, and unknown names are
    // ignored.
    for (const auto& c : cases) {
        // Each case is a fresh identPage followed by commentPacket, so the comment header starts
        // at 58 + 27 = 85.
        const QByteArray bytes = identPage(2, 44100, 128000) + commentPacket("vendedor", c.comments);
        TOggVorbis ogg;
        ASSERT_TRUE(ogg.Read(dir.write(QStringLiteral("c.ogg"), bytes)));
        EXPECT_EQ(ogg.Title, c.title);
        EXPECT_EQ(ogg.Artist, c.artist);
        EXPECT_EQ(ogg.Vendor, "vendedor");
    }
}

TEST(OggVorbis, TrackNumberText) {
    TempFolder dir;
    // Only the leading number counts and surrounding spaces are tolerated: "7/12" and "07" give 7,
    // " 9 " gives 9, while "A1" and empty text give 0.
    const std::pair<QByteArray, int> cases[] = {{"7/12", 7}, {"07", 7}, {"A1", 0}, {" 9 ", 9}, {"", 0}};
    for (const auto& [text, track] : cases) {
        const QByteArray bytes = identPage(2, 44100, 128000) + commentPacket("v", {"TRACKNUMBER=" + text});
        TOggVorbis ogg;
        ASSERT_TRUE(ogg.Read(dir.write(QStringLiteral("t.ogg"), bytes)));
        EXPECT_EQ(ogg.Track, track) << text.constData();
    }
}

TEST(OggVorbis, LongEntriesKeepTheirFirst250BytesAndOddLengthsStopSafely) {
    TempFolder dir;
    const QByteArray longVendor(300, 'v');
    const QByteArray longTitle = "TITLE=" + QByteArray(400, 't');
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.Read(dir.write(QStringLiteral("largo.ogg"),
                                   identPage(2, 44100, 128000) + commentPacket(longVendor, {longTitle, "ALBUM=x"}))));
    // Each entry is kept to its first 250 bytes: the vendor to 250 'v', and the title entry to 250
    // bytes of which TITLE= takes 6, leaving 244.
    EXPECT_EQ(ogg.Vendor, QByteArray(250, 'v'));
    EXPECT_EQ(ogg.Title, QByteArray(244, 't'));
    // The album after the cut-down title is still found, so the reader moves past the full
    // declared length of the long entry.
    EXPECT_EQ(ogg.Album, "x");

    // A length far past the end of the file, and a count with no entries behind it.
    ASSERT_TRUE(ogg.Read(dir.write(QStringLiteral("malo.ogg"), identPage(2, 44100, 128000) + QByteArray("\x03vorbis", 7) +
                                                                    le32(0xFFFFFFFFu) + QByteArray("abc"))));
    EXPECT_TRUE(ogg.Valid);
    EXPECT_TRUE(ogg.Vendor.isEmpty());
    // The count claims a million comments but only one entry follows; reading keeps that title and
    // stops at the file's end.
    QByteArray manyComments = identPage(2, 44100, 128000) + QByteArray("\x03vorbis", 7) + entry("v") + le32(1000000);
    manyComments += entry("TITLE=solo");
    ASSERT_TRUE(ogg.Read(dir.write(QStringLiteral("muchos.ogg"), manyComments)));
    EXPECT_EQ(ogg.Title, "solo");
}

TEST(OggVorbis, DurationFromNominalBitRateWhenNoSampleCount) {
    TempFolder dir;
    // Under 250 bytes: no window for the sample count at all.
    for (int channels : {2, 1}) {
        // identPage's 58 bytes plus this comment page stay below the 250-byte limit checked next.
        const QByteArray small = identPage(channels, 44100, 128000) + commentPacket("v", {"TITLE=x"});
        ASSERT_LT(small.size(), 250);
        TOggVorbis ogg;
        ASSERT_TRUE(ogg.Read(dir.write(QStringLiteral("p.ogg"), small)));
        EXPECT_EQ(ogg.Samples, 0);
        // The nominal rate of 128000 bit/s is reported in kbit/s.
        EXPECT_EQ(ogg.NominalBitRate, 128);
        // Without a sample count, duration is bytes × 8 / 1000 / kbit/s, doubled for one channel.
        EXPECT_DOUBLE_EQ(ogg.Duration(), small.size() * 0.008 / 128 * (channels == 1 ? 2 : 1));
        EXPECT_TRUE(ogg.IsDamaged()); // far under a tenth of a second
    }
    // A large file whose tail holds no page: the bit rate decides, and 64 s is not damaged.
    QByteArray big = identPage(2, 44100, 128000);
    // The file is padded with zeros to exactly 1024000 bytes, so 1024000 × 0.008 / 128 = 64.0 s.
    big += QByteArray(1024000 - big.size(), '\0');
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.Read(dir.write(QStringLiteral("g.ogg"), big)));
    EXPECT_EQ(ogg.Samples, 0);
    EXPECT_DOUBLE_EQ(ogg.Duration(), 64.0);
    EXPECT_EQ(ogg.AverageBitRate(), 128);
    EXPECT_FALSE(ogg.IsDamaged());
}

TEST(OggVorbis, SampleCountFromTheLastPageAndOutOfRangeParameters) {
    TempFolder dir;
    // The last page sits 30 bytes before the end with a granule of 66150 samples; at 22050 Hz that
    // is 3.0 s.
    QByteArray file = identPage(2, 22050, 64000) + QByteArray(5000, '\0') + lastPage(22050 * 3) + QByteArray(30, '\0');
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.Read(dir.write(QStringLiteral("s.ogg"), file)));
    EXPECT_EQ(ogg.Samples, 22050 * 3);
    EXPECT_DOUBLE_EQ(ogg.Duration(), 3.0);

    // Three channels, 96 kHz and 500 kbit/s are out of range: all zero, and the stream is damaged.
    ASSERT_TRUE(ogg.Read(dir.write(QStringLiteral("r.ogg"), identPage(3, 96000, 500000) + QByteArray(400, '\0'))));
    // Valid stays true while the out-of-range channel count, rate and bit rate all read as 0.
    EXPECT_TRUE(ogg.Valid);
    EXPECT_EQ(ogg.Channels, 0);
    EXPECT_EQ(ogg.SampleRate, 0);
    EXPECT_EQ(ogg.NominalBitRate, 0);
    EXPECT_EQ(ogg.Duration(), 0.0);
    EXPECT_TRUE(ogg.IsDamaged());
    // channelModeName names 0 as Unknown and 2 as Stereo.
    EXPECT_EQ(TOggVorbis::channelModeName(0), QStringLiteral("Unknown"));
    EXPECT_EQ(TOggVorbis::channelModeName(2), QStringLiteral("Stereo"));
}

TEST(OggVorbis, NonVorbisOggFallsBackToTheId3Block) {
    TempFolder dir;
    const QByteArray tag = id3v1Block({.title = "Tema1", .genre = 4});
    TmCancion c;
    // 300 bytes of 'z' are no Ogg page, so LeeCancion takes title and genre from the ID3 block at
    // the end instead, despite the .OGG extension.
    ASSERT_TRUE(LeeCancion(dir.write(QStringLiteral("x.OGG"), QByteArray(300, 'z') + tag), c));
    EXPECT_FALSE(c.EsOgg);
    EXPECT_EQ(c.Titulo, QStringLiteral("Tema1"));
    EXPECT_EQ(c.Genero, 4);
}

TEST(OggVorbis, CutAndScrambledFilesNeverReadOutOfBounds) {
    TempFolder dir;
    const QString source = dir.file(QStringLiteral("base.ogg"));
    writeOgg(source, 2, 4410, {{SF_STR_TITLE, "Titulo"}, {SF_STR_ARTIST, "Artista"}});
    const QByteArray whole = dir.read(QStringLiteral("base.ogg"));
    ASSERT_GT(whole.size(), 600);
    const QString path = dir.file(QStringLiteral("x.ogg"));
    TOggVorbis ogg;
    // The file is cut every 7 bytes below 600, and Read succeeds exactly when at least the 58-byte
    // first page is present.
    for (qsizetype cut = 0; cut < 600; cut += 7) {
        dir.write(QStringLiteral("x.ogg"), whole.left(cut));
        EXPECT_EQ(ogg.Read(path), cut >= 58) << cut;
    }
    // Bytes of the comment header and the lengths in it overwritten with 0xFF, one position at a time.
    for (qsizetype at = 58; at < 200; ++at) {
        QByteArray bad = whole;
        bad[at] = '\xff';
        dir.write(QStringLiteral("x.ogg"), bad);
        EXPECT_TRUE(ogg.Read(path));
        // Whatever the damaged byte, the title stays within the 250-byte cap.
        EXPECT_LE(ogg.Title.size(), 250);
    }
}
