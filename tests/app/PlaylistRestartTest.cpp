/*
 * Checks that the decks' playlist files PList1.dat and PList2.dat survive restarts of a real
 * TfMain started from a temporary folder. It covers titles in any script written back byte for
 * byte, titles read from ID3v2 and FLAC tags, and an unreadable list moved aside with a single
 * warning. Each test builds its main window from options(), which uses a RecordingEngine unless
 * the test clears makeEngine, and init routes every message box into boxes_ with the answer Ok.
 */
#include "app/TfMain.h"
#include "common/Cp1252.h"
#include "common/MessageBoxes.h"
#include "decks/TDJPlayer.h"
#include "library/AgregaCanciones.h"
#include "library/PlaylistModel.h"
#include "library/PlaylistRecords.h"
#include "support/RecordingEngine.h"
#include "support/TaggedFiles.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"
#include "widgets/SkinButton.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <sndfile.h>

// The decks' playlist files across a restart of the real main window.
class PlaylistRestartTest : public QObject {
    Q_OBJECT

    QList<QPair<MessageKind, QString>> boxes_;

    StartupOptions options(const TempFolder& dir) {
        StartupOptions o;
        // An empty command line, so no startup switch changes how the lists are loaded.
        o.commandLine = CommandLine::parse({});
        o.dataFolder = dir.path();
        o.outputDeviceCount = [] { return 1; };
        o.makeEngine = [] { return std::make_unique<RecordingEngine>(); };
        o.openUrl = [](const QUrl&) { return true; };
        return o;
    }

private Q_SLOTS:
    // Records each box's kind and text and answers Ok, so no test waits on a dialog.
    void init() {
        boxes_.clear();
        setMessageInterceptor([this](MessageKind kind, const QString& text, MessageButtons) {
            boxes_.append({kind, text});
            return MessageButton::Ok;
        });
    }
    void cleanup() { setMessageInterceptor(nullptr); }

    void titlesInAnyScriptSurviveTwoRestarts() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\n");
        // Cyrillic, Japanese and Latin titles; each is turned into bytes by encodeTitle before the
        // file is written.
        const QStringList titles = {QStringLiteral("Кино - Группа крови"), QStringLiteral("夜に駆ける"),
                                    QStringLiteral("Canción")};
        QList<PlaylistRecord> records;
        for (const QString& title : titles)
            records.append({QFile::encodeName(QStringLiteral("/m/") + title + QStringLiteral(".wav")),
                            encodeTitle(title), 0});
        // The same bytes must come back after each of the two runs, so loading and then saving a
        // list must reproduce the file exactly.
        const QByteArray saved = recordsToBytes(records);
        dir.write("PList1.dat", saved);
        for (int run = 0; run < 2; ++run) {
            TfMain main(options(dir));
            main.show();
            QCOMPARE(main.playlist(1).count(), 3);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(main.playlist(1).item(i).caption, titles[i]);
            main.close();
            QCOMPARE(dir.read("PList1.dat"), saved);
        }
        QCOMPARE(records[2].title, QByteArray("Canci\xf3n")); // Windows-1252 where it fits
    }

    // Songs tagged only in ID3v2 or in FLAC comments keep their titles across a restart, and the FLAC song
    // plays on a deck with the real engine, its title on the deck display.
    void newerTagsSurviveARestartAndTheFlacPlays() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\n");
        NewerTagTexts texts;
        texts.title = QStringLiteral("Canción de prueba");
        texts.artist = QStringLiteral("Artista ñandú");
        const QString mp3 = dir.file(QStringLiteral("v23.mp3"));
        ToneSpec tone;
        QVERIFY(writeToneMp3(mp3, tone));
        QVERIFY(writeId3v2Tag(mp3, 3, texts, 1)); // UTF-16
        NewerTagTexts flacTexts = texts;
        flacTexts.title = QStringLiteral("Tono sin pérdida");
        const QString flac = dir.file(QStringLiteral("tono.flac"));
        writeSamples(QFile::encodeName(flac).toStdString(), toneSamples(44100, 2, 3.0, 440), 44100, 2,
                     SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        QVERIFY(writeFlacComments(flac, flacTexts));
        // The captions are "artist - title", built from the texts each file was tagged with.
        const QStringList captions = {texts.artist + QStringLiteral(" - ") + texts.title,
                                      flacTexts.artist + QStringLiteral(" - ") + flacTexts.title};
        {
            // The inner scope destroys this window and its saved lists before the window with the
            // real engines starts.
            TfMain main(options(dir));
            main.show();
            AgregaCanciones(main.playlist(1), {mp3, flac}, &main);
            QCOMPARE(main.playlist(1).count(), 2);
            for (int i = 0; i < 2; ++i)
                QCOMPARE(main.playlist(1).item(i).caption, captions[i]);
            main.close();
        }
        StartupOptions real = options(dir);
        // The real engines run with -noaudiocheck and no output device, which must still let the
        // deck play.
        real.commandLine = CommandLine::parse({QStringLiteral("-noaudiocheck")});
        real.outputDeviceCount = [] { return 0; };
        real.makeEngine = nullptr; // the real engines, playing to no device
        TfMain main(real);
        main.show();
        QCOMPARE(main.playlist(1).count(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(main.playlist(1).item(i).caption, captions[i]);
        TDJPlayer& one = main.deck(1);
        main.playlist(1).select(1);
        one.sbPlay->click();
        // Up to 10 seconds for the deck to show the FLAC title and its 00:00:03 length, which
        // matches the 3.0-second tone.
        QTRY_COMPARE_WITH_TIMEOUT(one.lTitulo->text(), flacTexts.title, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(one.lDur->text(), QStringLiteral("00:00:03"), 10000);
        QCOMPARE(one.playingFlag, 1);
        main.close();
        // No message box at all during either run.
        QVERIFY(boxes_.isEmpty());
    }

    void keptAsideThroughShutdownAndTheUserIsTold() {
        TempFolder dir;
        dir.write("sonaro.ini", "1stRun=no\r\n");
        const QByteArray saved = recordsToBytes({{"/m/uno.mp3", "Uno", 61}});
        // PList1.dat is made a directory holding a file, so it cannot be read as a list.
        dir.write("PList1.dat/lista", saved); // a folder in its place: unreadable even for root
        // Seven stray bytes after one whole record: the list still loads with its one song and is
        // not moved aside.
        dir.write("PList2.dat", saved + QByteArray(7, 'x')); // a partial record is no failure
        {
            TfMain main(options(dir));
            main.show();
            QCOMPARE(main.playlist(1).count(), 0);
            QCOMPARE(main.playlist(2).count(), 1);
            main.close(); // saves both lists
        }
        // The unreadable directory is renamed with ".ilegible", its content untouched, and a fresh
        // empty PList1.dat is written in its place.
        const QString kept = dir.file("PList1.dat.ilegible");
        QCOMPARE(dir.read("PList1.dat.ilegible/lista"), saved);
        QCOMPARE(readRecordFile(dir.file("PList1.dat")).size(), 0);
        QCOMPARE(readRecordFile(dir.file("PList2.dat")).size(), 1);
        QVERIFY(!QFile::exists(dir.file("PList2.dat.ilegible")));
        QList<QPair<MessageKind, QString>> told;
        // Only boxes naming a playlist file are counted, so other startup messages do not affect
        // the count.
        for (const auto& box : boxes_)
            if (box.second.contains(QStringLiteral("PList")))
                told.append(box);
        QCOMPARE(told.size(), 1); // once, for the unreadable list only
        QCOMPARE(told[0].first, MessageKind::Warning);
        QVERIFY2(told[0].second.contains(kept), qPrintable(told[0].second));
    }
};

QTEST_MAIN(PlaylistRestartTest)
#include "PlaylistRestartTest.moc"
