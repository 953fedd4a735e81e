/*
 * Runs the sonaro-engine tool as a separate process against a temporary data folder. It checks
 * what the bpm and info commands print and what they keep in the SQLite file Analisis.db. Library
 * makes the folder, points SONARO_HOME at its home subfolder, writes songs as 16-bit stereo WAV,
 * and reads the table through its own Qt SQL connection. The tests cover reuse of kept values
 * until a file's modification time changes, survival of a kill mid-run, setting aside a damaged or
 * foreign table, and the fields printed by info.
 */
#include "EngineFixtures.h"
#include "support/DrumPatterns.h"
#include "support/TaggedFiles.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <sndfile.h>

using namespace fixtures;

namespace {

// The data folder and the songs of one test; runs sonaro-engine bpm on them.
struct Library {
    TempFolder folder;
    // Built from folder, so folder must be declared first, since members initialise in declaration
    // order.
    QString home = folder.file(QStringLiteral("home"));
    QString database = home + QStringLiteral("/Analisis.db");

    // The home folder exists before the tool first runs.
    Library() { QDir().mkpath(home); }

    QString song(const QString& name, const std::vector<std::int16_t>& samples) {
        const QString path = folder.file(name);
        writeSound(path.toStdString(), samples, kPatternRate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return path;
    }

    void start(QProcess& process, const QStringList& files) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SONARO_HOME"), home);
        process.setProcessEnvironment(env);
        // "bpm" comes first, then the file paths; the tool's path is given by the
        // SONARO_ENGINE_TOOL macro.
        process.start(QStringLiteral(SONARO_ENGINE_TOOL), QStringList{QStringLiteral("bpm")} + files);
    }

    QStringList bpm(const QStringList& files, QString* errors = nullptr) const {
        QProcess process;
        start(process, files);
        // Waits up to two minutes for the tool to finish.
        process.waitForFinished(120000);
        EXPECT_EQ(process.exitCode(), 0);
        if (errors != nullptr)
            *errors = QString::fromLocal8Bit(process.readAllStandardError());
        // One line per file, as "tempo\tpath"; empty lines, such as the one after the final
        // newline, are dropped.
        return QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // Runs sonaro-engine with the given arguments; answers its standard output.
    QString run(const QStringList& arguments, int& exitCode) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SONARO_HOME"), home);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SONARO_ENGINE_TOOL), arguments);
        process.waitForFinished(120000);
        exitCode = process.exitCode();
        // Only standard output is returned; the exit code goes back through the reference.
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    // Runs a statement on the table as another program would; answers the first value.
    QVariant sql(const QString& statement) const {
        QVariant value;
        {
            // The connection and the query live inside this block, so both are gone before
            // removeDatabase; Qt expects a named connection to be unused when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
            db.setDatabaseName(database);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
            // With no row, the value stays invalid, which reads as 0 or an empty string.
            if (q.next())
                value = q.value(0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
        return value;
    }
};

// For example "120.0\t/tmp/…/120.wav".
QString line(const QString& bpm, const QString& file) { return bpm + QLatin1Char('\t') + file; }

TEST(TempoToolTest, PrintsKeepsAndRefreshesTempos) {
    ensureApplication();
    Library library;
    const QString beat = library.song(QStringLiteral("120.wav"), drumPattern(120.0, 30.0));
    const QString noise = library.song(QStringLiteral("noise.wav"), whiteNoise(20.0));
    const QString text = library.folder.write(QStringLiteral("notes.mp3"), "not a song at all");
    // The noise decodes but has no beat, and the text is no song; both print "-".
    EXPECT_EQ(library.bpm({beat, noise, text}),
              (QStringList{line(QStringLiteral("120.0"), beat), line(QStringLiteral("-"), noise), line(QStringLiteral("-"), text)}));

    // A kept song is read from the table, not analysed again...
    library.sql(QStringLiteral("UPDATE songs SET bpm = 99.9 WHERE path = '%1'").arg(beat));
    // The 99.9 written straight into the table comes back, so the song was not analysed again.
    EXPECT_EQ(library.bpm({beat}), QStringList{line(QStringLiteral("99.9"), beat)});
    // ...until the file changes.
    QFile file(beat);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Moving the modification time a minute ahead marks the file as changed, so the next run
    // analyses it again.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(library.bpm({beat}), QStringList{line(QStringLiteral("120.0"), beat)});
    EXPECT_EQ(library.sql(QStringLiteral("SELECT count(*) FROM songs")).toInt(), 2); // what cannot be decoded is not kept
}

TEST(TempoToolTest, KilledMidwayKeepsEveryFinishedSong) {
    ensureApplication();
    Library library;
    QStringList songs;
    // Eight 60-second songs at 100 to 135 BPM, in steps of 5.
    for (int i = 0; i < 8; ++i)
        songs << library.song(QStringLiteral("song%1.wav").arg(i), drumPattern(100.0 + 5 * i, 60.0));
    QProcess process;
    library.start(process, songs);
    QStringList printed;
    // Reads until two result lines have arrived, or until a minute passes with no output.
    while (printed.size() < 2 && process.waitForReadyRead(60000))
        printed += QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    process.kill(); // SIGKILL, in the middle of the next song
    process.waitForFinished();
    ASSERT_GE(printed.size(), 2);
    // Fewer than all eight printed, so the kill landed before the tool finished.
    ASSERT_LT(printed.size(), songs.size());
    // The kill must leave the database file whole.
    EXPECT_EQ(library.sql(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    for (const QString& done : printed) {
        const QStringList parts = done.split('\t');
        // Each tempo printed before the kill is already stored in the table.
        EXPECT_DOUBLE_EQ(library.sql(QStringLiteral("SELECT bpm FROM songs WHERE path = '%1'").arg(parts.at(1))).toDouble(),
                         parts.at(0).toDouble());
    }
}

TEST(TempoToolTest, DamagedOrForeignTableIsSetAside) {
    ensureApplication();
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"damaged", [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // Starts like an SQLite file, followed by 4000 bytes of filler.
             f.write(QByteArray("SQLite format 3") + QByteArray(4000, '\x5a'));
         }},
        {"foreign", [](const QString& path) {
             {
                 QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                 db.setDatabaseName(path);
                 ASSERT_TRUE(db.open());
                 // A valid database that holds only a table of another kind.
                 QSqlQuery(db).exec(QStringLiteral("CREATE TABLE invoices (id INTEGER)"));
             }
             QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        c.make(library.database);
        const QString beat = library.song(QStringLiteral("126.wav"), drumPattern(126.0, 30.0));
        QString errors;
        // The tempo is still printed despite the bad table.
        EXPECT_EQ(library.bpm({beat}, &errors), QStringList{line(QStringLiteral("126.0"), beat)});
        EXPECT_TRUE(errors.contains(QStringLiteral("se apartó como"))) << errors.toStdString();
        // Exactly one renamed copy of the old file sits in home.
        EXPECT_EQ(QDir(library.home).entryList({QStringLiteral("Analisis.db.apartado-*")}).size(), 1);
        // The fresh table holds just this song.
        EXPECT_EQ(library.sql(QStringLiteral("SELECT count(*) FROM songs")).toInt(), 1);
    }
}

} // namespace

// info prints the tags and the analysis of each file, analysing and keeping what the table does not know.
TEST(TempoToolTest, InfoPrintsTagsTempoAndLoudness) {
    ensureApplication();
    Library library;
    const QString beat = library.folder.file(QStringLiteral("beat.mp3"));
    // The title is written as single-byte text and must come back as "Canción" in the output.
    writeSamplesMp3(beat.toStdString(), drumPattern(120.0, 20.0), kPatternRate, 2, "Canci\xf3n", "Grupo");
    const QString missing = library.folder.file(QStringLiteral("missing.mp3"));
    int exitCode = 0;
    const QString printed = library.run({QStringLiteral("info"), beat, missing}, exitCode);
    // Exit code 1 because missing.mp3 does not exist, yet beat.mp3 is still printed in full.
    EXPECT_EQ(exitCode, 1); // one file does not exist
    const QStringList lines = printed.split('\n');
    ASSERT_EQ(lines.size(), 13) << printed.toStdString(); // eleven fields, the empty line, the end
    const QStringList names = {"file", "title", "artist", "album", "year", "genre", "comment", "track", "bpm", "loudness", "peak"};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE(lines.at(i).startsWith(names.at(i) + QLatin1Char('='))) << lines.at(i).toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("file=") + beat);
    EXPECT_EQ(lines.at(1), QStringLiteral("title=Canción"));
    EXPECT_EQ(lines.at(2), QStringLiteral("artist=Grupo"));
    EXPECT_EQ(lines.at(8), QStringLiteral("bpm=120.0"));
    // mid(9) skips "loudness=", and mid(5) skips "peak=".
    const double loudness = lines.at(9).mid(9).toDouble();
    const double peak = lines.at(10).mid(5).toDouble();
    // Negative with exactly one decimal, such as "loudness=-12.3".
    EXPECT_TRUE(lines.at(9).contains(QRegularExpression(QStringLiteral("^loudness=-\\d+\\.\\d$")))) << lines.at(9).toStdString();
    EXPECT_LT(loudness, -3.0);
    EXPECT_GT(loudness, -30.0);
    EXPECT_GT(peak, loudness);
    EXPECT_TRUE(lines.at(11).isEmpty());
    // The measured value was stored, within 0.05 of the printed one-decimal figure.
    EXPECT_NEAR(library.sql(QStringLiteral("SELECT loudness FROM songs WHERE path = '%1'").arg(beat)).toDouble(), loudness, 0.05);

    // Kept: read back from the table, not measured again.
    library.sql(QStringLiteral("UPDATE songs SET loudness = -5.04 WHERE path = '%1'").arg(beat));
    // -5.04 prints as -5.0: the value is read from the table and rounded to one decimal, not
    // measured again.
    EXPECT_TRUE(library.run({QStringLiteral("info"), beat}, exitCode).contains(QStringLiteral("\nloudness=-5.0\n")));
    EXPECT_EQ(exitCode, 0);

    // A song tagged only in ID3v2 gives its texts and its track number.
    const QString tagged = library.folder.file(QStringLiteral("tagged.mp3"));
    writeSamplesMp3(tagged.toStdString(), drumPattern(120.0, 5.0), kPatternRate, 2);
    // The track is given as "3/12" in the tag.
    ASSERT_TRUE(writeId3v2Tag(tagged, 4, {QStringLiteral("Otra canción"), QStringLiteral("Otro grupo"), {}, {}, {}, {},
                                          QStringLiteral("3/12")}, 3));
    const QString taggedInfo = library.run({QStringLiteral("info"), tagged}, exitCode);
    EXPECT_TRUE(taggedInfo.contains(QStringLiteral("\ntitle=Otra canción\nartist=Otro grupo\n"))) << taggedInfo.toStdString();
    // Only the track number before the slash is printed.
    EXPECT_TRUE(taggedInfo.contains(QStringLiteral("\ntrack=3\n"))) << taggedInfo.toStdString();
}
