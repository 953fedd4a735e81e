// sonaro-cd on BIN/CUE images: its drive list, table of contents, rips and exit codes.
#include "cd/CdError.h"
#include "support/CdImages.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

// Outcome of one run of the tool: exitCode stays -1 when the process times out or does not exit
// normally, out holds standard output as non-empty lines, and err keeps standard error whole.
struct Run {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// Starts the tool whose path comes from the SONARO_CD_TOOL macro, with SONARO_HOME set to the
// temporary folder and SONARO_CD_IMAGES set to the cue file, so the tool lists that image among
// its drives; after 120 s without an exit it returns an untouched Run, so a hang fails the
// comparisons.
Run sonaroCd(const TempFolder& home, const QString& images, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SONARO_HOME"), home.path());
    env.insert(QStringLiteral("SONARO_CD_IMAGES"), images);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SONARO_CD_TOOL), arguments);
    Run run;
    if (!process.waitForFinished(120000))
        return run;
    // A crash maps to -1, so it can never pass for exit code 0, 1 or 2.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // SkipEmptyParts drops the empty piece after the final newline, so out.last() is the last line
    // actually printed.
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class CdToolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drivesAndToc() {
        TempFolder dir;
        // The fourth entry, whose first field is true, gets no line in the expected table of
        // contents below.
        const QString cue = writeCdImage(dir.path(), QStringLiteral("a"), {{false, 1, 440}, {false, 1, 550}, {false, 1, 660}, {true, 1, 0}});
        const Run drives = sonaroCd(dir, cue, {QStringLiteral("drives")});
        QCOMPARE(drives.exitCode, 0);
        // The image drive comes last in the listing, named after its cue file.
        QVERIFY(drives.out.last().startsWith(QStringLiteral("Drive a.cue:, ")));
        // The image is addressed by the position of its line, counting from 0.
        const int index = static_cast<int>(drives.out.size()) - 1;
        const Run toc = sonaroCd(dir, cue, {QStringLiteral("toc"), QString::number(index)});
        QCOMPARE(toc.exitCode, 0);
        // Each line holds track number, start and length in sectors; a 1 s track is 75 sectors, so
        // track 2 starts at 0 + 75 and track 3 at 75 + 75 = 150.
        QCOMPARE(toc.out, QStringList({"Pista 1 0 75", "Pista 2 75 75", "Pista 3 150 75"}));
        // An index one past the last drive fails with exit code 1.
        QCOMPARE(sonaroCd(dir, cue, {QStringLiteral("toc"), QString::number(index + 1)}).exitCode, 1);
        QFile::remove(cue);
        // The drive index is still listed, but with its image gone the table of contents fails.
        const Run gone = sonaroCd(dir, cue, {QStringLiteral("toc"), QString::number(index)});
        QCOMPARE(gone.exitCode, 1);
    }

    void tocAddsCdTextTitles() {
        TempFolder dir;
        std::vector<CdImageTrack> tracks = {{false, 1, 440}, {false, 1, 550}};
        // The title keeps its slash and colon as they are.
        tracks[1].title = QStringLiteral("AC/DC: Back");
        const QString cue = writeCdImage(dir.path(), QStringLiteral("a"), tracks, false, {QStringLiteral("Disco"), {}});
        const Run drives = sonaroCd(dir, cue, {QStringLiteral("drives")});
        const Run toc = sonaroCd(dir, cue, {QStringLiteral("toc"), QString::number(drives.out.size() - 1)});
        QCOMPARE(toc.exitCode, 0);
        // Only a track with a title gets text after its length; the disc-level text "Disco"
        // appears on no line.
        QCOMPARE(toc.out, QStringList({"Pista 1 0 75", "Pista 2 75 75 AC/DC: Back"}));
    }

    void ripAndItsExitCodes() {
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("a"), {{false, 1, 440}, {false, 1, 550}, {false, 1, 660}});
        const int index = sonaroCd(dir, cue, {QStringLiteral("drives")}).out.size() - 1;
        const QString out = dir.file(QStringLiteral("out"));
        // Entry 3 holds "1,3", the track selection that the missing-track case below replaces.
        const QStringList rip{QStringLiteral("rip"), QString::number(index), QStringLiteral("--tracks"), QStringLiteral("1,3"),
                              QStringLiteral("--folder"), out, QStringLiteral("--quality"), QStringLiteral("13"),
                              QStringLiteral("--artist"), QStringLiteral("A"), QStringLiteral("--album"), QStringLiteral("B")};
        const Run done = sonaroCd(dir, cue, rip);
        QCOMPARE(done.exitCode, 0);
        for (const char* line : {"Pista 1 Leyendo...", "Pista 1 Convirtiendo", "Pista 1 OK", "Pista 3 OK"})
            QVERIFY2(done.out.contains(QString::fromLatin1(line)), line);
        // The unselected track is never mentioned, not even as a reading step.
        QVERIFY(!done.out.join(QLatin1Char('\n')).contains(QStringLiteral("Pista 2")));
        QVERIFY(QFile::exists(out + QStringLiteral("/Pista 1.mp3")) && QFile::exists(out + QStringLiteral("/Pista 3.mp3")));
        QVERIFY(!QFile::exists(out + QStringLiteral("/Pista 2.mp3")));
        // No Swap.dat is left behind in the home folder once the rip ends.
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("Swap.dat"))));

        // An existing MP3 is kept unless --replace: the track did not end well.
        const qint64 size = QFileInfo(out + QStringLiteral("/Pista 1.mp3")).size();
        QCOMPARE(sonaroCd(dir, cue, rip).exitCode, 1);
        // The unchanged size shows that the refused rip left the earlier file as it was.
        QCOMPARE(QFileInfo(out + QStringLiteral("/Pista 1.mp3")).size(), size);
        // The same command with --replace overwrites the file and succeeds.
        QCOMPARE(sonaroCd(dir, cue, rip + QStringList{QStringLiteral("--replace")}).exitCode, 0);

        QStringList missing = rip;
        // Asks for track 9 on a three-track disc.
        missing[3] = QStringLiteral("9");
        const Run noTrack = sonaroCd(dir, cue, missing);
        QCOMPARE(noTrack.exitCode, 1);
        QVERIFY(noTrack.err.contains(QStringLiteral("El disco no tiene la pista 9.")));
        // Exit code 2 marks a rejected command line, here a rip with no tracks or folder, as
        // opposed to 1 for a run that failed.
        QCOMPARE(sonaroCd(dir, cue, {QStringLiteral("rip"), QString::number(index)}).exitCode, 2);
    }

    void verifiedFlacRipWithAnOffset() {
        TempFolder dir;
        const QString cue = writeCdImage(dir.path(), QStringLiteral("a"), {{false, 1, 440}, {false, 1, 550}});
        const int index = sonaroCd(dir, cue, {QStringLiteral("drives")}).out.size() - 1;
        const QString out = dir.file(QStringLiteral("out"));
        const QStringList rip{QStringLiteral("rip"), QString::number(index), QStringLiteral("--tracks"), QStringLiteral("2"),
                              QStringLiteral("--folder"), out, QStringLiteral("--album"), QStringLiteral("Álbum"),
                              QStringLiteral("--format"), QStringLiteral("flac"), QStringLiteral("--offset"), QStringLiteral("-48"),
                              QStringLiteral("--verify")};
        const Run done = sonaroCd(dir, cue, rip);
        QCOMPARE(done.exitCode, 0);
        QVERIFY2(done.out.contains(QStringLiteral("Pista 2 OK (verificada)")), qPrintable(done.out.join('\n')));
        QVERIFY(QFile::exists(out + QStringLiteral("/Pista 2.flac")));
        // The log is named after the album and read as UTF-8, so the accented name must round-trip
        // through the file system.
        const QString log = QString::fromUtf8(dir.read(QStringLiteral("out/Álbum.log")));
        QVERIFY(log.contains(QStringLiteral("Desplazamiento de lectura: -48 muestras")));
        // No level was given, so the log reports level 5.
        QVERIFY(log.contains(QStringLiteral("Formato: FLAC (nivel 5)")));
        QVERIFY(QFile::exists(out + QStringLiteral("/Álbum.cue")));

        for (const QStringList& wrong : {QStringList{QStringLiteral("--format"), QStringLiteral("ogg")},
                                         QStringList{QStringLiteral("--offset"), QStringLiteral("3001")}}) {
            // mid(0, 6) keeps "rip", the index, "--tracks", "2", "--folder" and the folder, so
            // each bad option is tested on its own.
            QStringList bad = rip.mid(0, 6) + wrong;
            QCOMPARE(sonaroCd(dir, cue, bad).exitCode, 2);
        }
    }

    // The drive layer's messages, kept to the byte.
    void errorTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << 0 << QStringLiteral("No hay error.");
        // The expected #52 is 0x34, the low byte of the status 0x1234.
        QTest::newRow("-4") << -4 << 0x1234 << QStringLiteral("Error general ASPI #52");
        // This code's text is its symbolic name rather than a sentence.
        QTest::newRow("-5") << -5 << 0 << QStringLiteral("ALERR_NOCDSELECTED");
        QTest::newRow("-10") << -10 << 0 << QStringLiteral("La unidad no es un CD-ROM.");
        QTest::newRow("-15") << -15 << 0
                             << QStringLiteral("Un \"jitter correct\" fallo miserablemente, es probable que tu CD este demasiado sucio.");
        // -16 lies past the last listed code and yields an empty string.
        QTest::newRow("outside") << -16 << 0 << QString();
    }
    void errorTexts() {
        QFETCH(int, code);
        QFETCH(int, status);
        QFETCH(QString, text);
        // set stores the code and status in state that AkripErrorText then reads back, so the two
        // calls must come in this order.
        CdError::set(code, status);
        QCOMPARE(AkripErrorText(), text);
    }
};

// Runs with a QCoreApplication and no widgets, since only child processes and text are checked.
QTEST_GUILESS_MAIN(CdToolTest)
#include "CdToolTest.moc"
