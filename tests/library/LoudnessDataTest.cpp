/*
 * Checks that readReplayGain takes the ReplayGain track gain and optional peak from MP3, Ogg
 * Vorbis and FLAC files tagged through TagLib. It also checks that it yields nothing for untagged,
 * non-numeric, non-audio or missing files. Finally it checks SongTable opened on an SQLite file
 * whose songs table lacks the loudness columns: the existing row is kept and reads as not
 * measured, and stored loudness and true peak survive reopening. tagFile writes the tags that each
 * read test depends on, so it must run before the matching readReplayGain call.
 */
#include "library/ReplayGainTag.h"
#include "library/SongTable.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

namespace {

// Tags a file through TagLib as a ReplayGain scanner would.
void tagFile(const QString& path, const char* gain, const char* peak = nullptr) {
    TagLib::FileRef file(QFile::encodeName(path).constData());
    // ASSERT_* in this void helper only returns from the helper on failure, so the calling test
    // carries on with an untagged file and fails at its own checks.
    ASSERT_FALSE(file.isNull()) << path.toStdString();
    TagLib::PropertyMap properties = file.file()->properties();
    properties.replace("REPLAYGAIN_TRACK_GAIN", TagLib::StringList(gain));
    // Without a peak argument no REPLAYGAIN_TRACK_PEAK is written, which the Ogg case relies on to
    // find trackPeak empty.
    if (peak != nullptr)
        properties.replace("REPLAYGAIN_TRACK_PEAK", TagLib::StringList(peak));
    file.file()->setProperties(properties);
    ASSERT_TRUE(file.save()) << path.toStdString();
}

TEST(ReplayGainTagTest, ReadsTheTrackGainFromId3v2AndVorbisComments) {
    TempFolder folder;
    const auto samples = toneSamples(44100, 2, 1.0, 440.0);
    const QString mp3 = folder.file(QStringLiteral("a.mp3"));
    writeSamplesMp3(mp3.toStdString(), samples, 44100, 2);
    // The gain texts take three forms across the files: unsigned-negative with a space, a leading
    // plus, and no space before dB, so parsing must accept all of them.
    tagFile(mp3, "-6.50 dB", "0.891251");
    const QString ogg = folder.file(QStringLiteral("b.ogg"));
    writeSamples(ogg.toStdString(), samples, 44100, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    tagFile(ogg, "+3.20 dB");
    const QString flac = folder.file(QStringLiteral("c.flac"));
    writeSamples(flac.toStdString(), samples, 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    tagFile(flac, "0.10dB");

    const auto fromMp3 = readReplayGain(mp3);
    ASSERT_TRUE(fromMp3);
    EXPECT_DOUBLE_EQ(fromMp3->trackGain, -6.5);
    // loudness() is derived from the gain: a -6.5 dB gain is expected to give -11.5.
    EXPECT_DOUBLE_EQ(fromMp3->loudness(), -11.5);
    ASSERT_TRUE(fromMp3->trackPeak);
    // The linear peak 0.891251 is expected back in decibels: 20·log10(0.891251) ≈ -1.00.
    EXPECT_NEAR(*fromMp3->trackPeak, -1.0, 0.01);
    const auto fromOgg = readReplayGain(ogg);
    ASSERT_TRUE(fromOgg);
    EXPECT_DOUBLE_EQ(fromOgg->trackGain, 3.2);
    EXPECT_FALSE(fromOgg->trackPeak);
    const auto fromFlac = readReplayGain(flac);
    ASSERT_TRUE(fromFlac);
    EXPECT_DOUBLE_EQ(fromFlac->trackGain, 0.1);
}

TEST(ReplayGainTagTest, NoGainWhereThereIsNoneOrItIsNotANumber) {
    TempFolder folder;
    const QString plain = folder.file(QStringLiteral("plain.mp3"));
    writeSamplesMp3(plain.toStdString(), toneSamples(44100, 2, 1.0, 440.0), 44100, 2);
    // An MP3 with no tags at all gives no value rather than a zero gain.
    EXPECT_FALSE(readReplayGain(plain));
    const QString odd = folder.file(QStringLiteral("odd.mp3"));
    QFile::copy(plain, odd);
    // The gain text is present but not a number, which must also read as absent.
    tagFile(odd, "loud");
    EXPECT_FALSE(readReplayGain(odd));
    EXPECT_FALSE(readReplayGain(folder.write(QStringLiteral("text.mp3"), "not a song")));
    EXPECT_FALSE(readReplayGain(folder.file(QStringLiteral("missing.mp3"))));
}

// A table from before loudness was measured keeps its rows; they read as not measured until analysed again.
TEST(SongTableLoudnessTest, OlderTableGainsTheColumnsAndKeepsItsRows) {
    // QCoreApplication keeps references to argc and argv, so they are static to outlive app;
    // QSqlDatabase expects an application object to exist.
    static char name[] = "test_library";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    QCoreApplication app(argc, argv);
    TempFolder folder;
    const QString db = folder.file(QStringLiteral("Analisis.db"));
    const QString song = folder.write(QStringLiteral("song.mp3"), "x");
    const QFileInfo info(song);
    {
        // The old table is built in its own scope so every QSqlDatabase and QSqlQuery on
        // connection "old" is destroyed before removeDatabase below, as Qt requires.
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        old.setDatabaseName(db);
        ASSERT_TRUE(old.open());
        QSqlQuery q(old);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA application_id=%1").arg(0x534E5241)));
        // This schema has only path, size, modified and the beat columns, so SongTable must add
        // the loudness columns itself.
        ASSERT_TRUE(q.exec(
            QStringLiteral("CREATE TABLE songs (path TEXT PRIMARY KEY NOT NULL, size INTEGER NOT "
                           "NULL, modified INTEGER NOT NULL, bpm REAL, first_beat REAL, beat_period REAL)")));
        q.prepare(QStringLiteral("INSERT INTO songs VALUES (?, ?, ?, 128.0, 0.5, 0.46875)"));
        q.addBindValue(song);
        // The row records the file's real size and modification time in milliseconds, so it
        // describes the song file as it currently stands.
        q.addBindValue(info.size());
        q.addBindValue(info.lastModified().toMSecsSinceEpoch());
        ASSERT_TRUE(q.exec());
        old.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    SongTable table(db);
    ASSERT_TRUE(table.isOpen());
    auto row = table.findCurrent(song);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->bpm, 128.0);
    // A row from the older table reads as not measured even though its bpm survives.
    EXPECT_FALSE(row->measured);
    row->measured = true;
    row->loudness = -9.25;
    row->truePeak = 0.5;
    table.store(*row);
    // A fresh SongTable on the same file proves the stored values reached disk, alongside the
    // original bpm.
    const auto again = SongTable(db).findCurrent(song);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->measured);
    EXPECT_EQ(again->loudness, -9.25);
    EXPECT_EQ(again->truePeak, 0.5);
    EXPECT_EQ(again->bpm, 128.0);
    // No file named after the database with the .apartado- suffix is left behind.
    EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral(".apartado-")));
}

} // namespace
