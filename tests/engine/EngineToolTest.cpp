/*
 * Runs the engine's command-line tool as a separate process and checks its observable behaviour.
 * Converting an MP3 to WAV must match libmpg123's decoding sample for sample, and playing to the
 * null output must print the expected event lines. Bad input and bad arguments must fail, and a
 * trace with strace must show that the file and null outputs touch no sound system. runTool
 * gathers the exit status, standard output lines and standard error for these checks.
 */
#include "EngineFixtures.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

struct ToolRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

ToolRun runTool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(SONARO_ENGINE_TOOL), arguments);
    // Waits up to 60 s; both output streams are read in full only after that.
    process.waitForFinished(60000);
    ToolRun run;
    // A process that did not end normally reports -1, so a crash can never pass as an exit code of
    // 0 or 1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Empty lines are dropped, so a trailing newline adds no line and last() is the final line
    // printed.
    run.lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

TEST(EngineToolTest, ToWavPlayAndErrors) {
    ensureApplication();
    TempFolder folder;
    const QString song = folder.file(QStringLiteral("tool.mp3"));
    writeMp3(song.toStdString(), tone(44100, 2, 1.0, 1000.0), 44100, 2);

    const QString wav = folder.file(QStringLiteral("tool.wav"));
    const ToolRun toWav = runTool({QStringLiteral("to-wav"), song, wav});
    EXPECT_EQ(toWav.exitCode, 0) << toWav.errors.toStdString();
    // The engine's WAV must hold exactly the samples that libmpg123 decodes from the same MP3.
    EXPECT_TRUE(readSound(wav.toStdString()).samples == decodeMp3(song.toStdString()).samples);

    // Playing to "null:x4" needs no device. After a seek of 50, a "timecode 0 0 0 50" line must
    // appear, and "state 3" must be the last line printed.
    const ToolRun play = runTool({QStringLiteral("play"), song, QStringLiteral("--output"), QStringLiteral("null:x4"),
                              QStringLiteral("--seek"), QStringLiteral("50")});
    EXPECT_EQ(play.exitCode, 0) << play.errors.toStdString();
    EXPECT_TRUE(play.lines.contains(QStringLiteral("duration 1")));
    EXPECT_TRUE(play.lines.contains(QStringLiteral("state 1")));
    EXPECT_EQ(play.lines.last(), QStringLiteral("state 3"));
    EXPECT_TRUE(play.lines.contains(QStringLiteral("timecode 0 0 0 50")));

    // A file that does not exist must exit with 1, print an error event as its first line and
    // explain itself on standard error.
    const ToolRun missing = runTool({QStringLiteral("play"), folder.file(QStringLiteral("none.mp3"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.lines.first().startsWith(QStringLiteral("error 8 -2 "))) << missing.lines.join('\n').toStdString();
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("El archivo no existe"))) << missing.errors.toStdString();

    EXPECT_EQ(runTool({QStringLiteral("devices")}).exitCode, 0);
    // play without a file is an argument error; any nonzero exit passes.
    EXPECT_NE(runTool({QStringLiteral("play")}).exitCode, 0);
}

// Saving as WAV or playing to "null:" needs no sound system: under strace the tool opens no sound device, no
// ALSA or PulseAudio configuration, no JACK or PulseAudio socket (the libraries themselves may load).
TEST(EngineToolTest, FileAndNullOutputsLeaveTheSoundSystemAlone) {
    // Where strace is not installed, the test is skipped rather than failed.
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    ensureApplication();
    TempFolder folder;
    const QString song = folder.file(QStringLiteral("quiet.mp3"));
    writeMp3(song.toStdString(), tone(44100, 2, 0.5, 440.0), 44100, 2);
    const QString wav = folder.file(QStringLiteral("quiet.wav"));
    const QString trace = folder.file(QStringLiteral("trace.txt"));
    for (const QStringList& arguments : {QStringList{QStringLiteral("to-wav"), song, wav},
                                         QStringList{QStringLiteral("play"), song, QStringLiteral("--output"),
                                                     QStringLiteral("null:x4")}}) {
        SCOPED_TRACE(arguments.first().toStdString());
        QProcess process;
        // The leak checker cannot run under a tracer; a sanitised build checks leaks in the other tests.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Appends to any ASAN_OPTIONS already set instead of replacing them.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        process.setProcessEnvironment(environment);
        // -f follows child processes and threads; only openat and connect calls are written to the
        // trace file, which is read right after each run.
        process.start(strace, QStringList{QStringLiteral("-f"), QStringLiteral("-e"), QStringLiteral("trace=openat,connect"),
                                          QStringLiteral("-o"), trace, QStringLiteral(SONARO_ENGINE_TOOL)} +
                                  arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        QFile file(trace);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        int opened = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
            // Every openat is counted, library loads included, so opened > 0 proves the trace
            // recorded something even when every line is then skipped.
            if (line.contains(QStringLiteral("openat(")))
                ++opened;
            // Lines that name a shared library are skipped before the checks, so loading an ALSA
            // or PulseAudio library does not fail the test. Any other line must make no connect
            // call and name no sound device or sound-server path, whatever its case.
            if (line.contains(QStringLiteral(".so")))
                continue; // a shared library being loaded
            EXPECT_FALSE(line.contains(QStringLiteral("connect("))) << line.toStdString();
            for (const char* forbidden : {"/dev/snd", "/dev/dsp", "alsa", "asound", "pulse", "jack"})
                EXPECT_FALSE(line.contains(QLatin1String(forbidden), Qt::CaseInsensitive)) << line.toStdString();
        }
        EXPECT_GT(opened, 0) << "strace recorded nothing";
    }
    // Shows that the to-wav run actually produced the file, beyond exiting with 0.
    EXPECT_TRUE(QFile::exists(wav));
}

} // namespace
