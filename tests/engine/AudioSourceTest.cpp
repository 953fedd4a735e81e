// The engine's song sources on damaged files.
#include "EngineFixtures.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"

#include "engine/AudioSource.h"

#include <gtest/gtest.h>
#include <sndfile.h>

using namespace fixtures;

// One byte too many inside the last Ogg page hides where the stream ends: libsndfile then gives SF_COUNT_MAX
// frames, and a seek on that length overflowed. Found by the decoder fuzzer: its input was a libsndfile
// Vorbis tone with a ':' put 111 bytes into the last page.
TEST(AudioSource, AnOggStreamWhoseEndCannotBeFoundHasAnUnknownLength) {
    const TempFolder folder;
    const std::string path = folder.file(QStringLiteral("tone.ogg")).toStdString();
    writeSound(path, tone(22050, 1, 0.1, 440.0), 22050, 1, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    std::string bytes = readBytes(path);
    const std::size_t lastPage = bytes.rfind("OggS");
    ASSERT_NE(lastPage, std::string::npos);
    ASSERT_GT(bytes.size(), lastPage + 111);
    bytes.insert(lastPage + 111, ":");
    writeBytes(path, bytes);

    int code = 0;
    std::string text;
    const auto source = AudioSource::open(path, code, text);
    ASSERT_NE(source, nullptr) << text;
    EXPECT_EQ(source->lengthFrames(), 0);
    EXPECT_EQ(source->seek(1000), 0);
}

// An ID3v2 header whose size reaches past the end of the file (a tag cut short by a failed copy): the song
// still plays whole, from its first frame after the tag's bytes.
TEST(AudioSource, AnMp3WithADamagedId3v2TagStillPlays) {
    const TempFolder folder;
    const QString clean = folder.file(QStringLiteral("clean.mp3"));
    ToneSpec spec;
    spec.seconds = 1.0;
    ASSERT_TRUE(writeToneMp3(clean, spec));
    const std::string body = readBytes(clean.toStdString());
    std::string tag("ID3\x03\x00\x00\x7f\x7f\x7f\x7f", 10);
    tag += std::string("TIT2\x00\x00\x00\x05\x00\x00\x00roto", 15) + std::string(1500, '\0');
    const std::string damaged = folder.file(QStringLiteral("roto.mp3")).toStdString();
    writeBytes(damaged, tag + body);

    int code = 0;
    std::string text;
    const auto good = AudioSource::open(clean.toStdString(), code, text);
    ASSERT_NE(good, nullptr) << text;
    const auto source = AudioSource::open(damaged, code, text);
    ASSERT_NE(source, nullptr) << text;
    EXPECT_EQ(source->lengthFrames(), good->lengthFrames());
    std::vector<std::int16_t> a(2 * 4096), b(2 * 4096);
    ASSERT_EQ(source->read(a.data(), 4096), good->read(b.data(), 4096));
    EXPECT_EQ(a, b);
}
