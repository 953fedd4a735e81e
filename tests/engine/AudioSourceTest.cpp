// The engine's song sources on damaged files.
#include "EngineFixtures.h"
#include "support/TempFolder.h"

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
