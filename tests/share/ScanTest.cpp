// The shared-folder scan into SrdFiles.dat, DirsComp.dat, and the lookup the file server makes in it.
#include "share/ScanSharedFolders.h"
#include "share/SharedFileList.h"
#include "share/SharedFolders.h"
#include "share/SrdFilesLookup.h"
#include "net/NetTestSupport.h"
#include "support/TempFolder.h"
#include "support/ToneFiles.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Files are given as relative path → size; a size of -1 makes a folder.
struct Tree {
    QList<QPair<QString, qsizetype>> entries;
};

// Converts a path to the bytes the file system uses, via QFile::encodeName.
QByteArray fs(const QString& s) { return QFile::encodeName(s); }

// Builds one SrdFiles.dat line: name, size, title, artist and "0", joined by BEL bytes and ended
// by CRLF. The artist defaults to the text used when a file has no tag.
QByteArray file(const QByteArray& name, qsizetype size, const QByteArray& title,
                const QByteArray& artist = "Artista desconocido") {
    return name + '\x07' + QByteArray::number(size) + '\x07' + title + '\x07' + artist + "\x07" "0\r\n";
}

// Creates every entry under folder, making parent folders first, then scans only the shared
// subfolder and returns the scan's bytes.
QByteArray scanOf(const TempFolder& folder, const Tree& tree, const QString& shared = QStringLiteral("s/")) {
    for (const auto& [path, size] : tree.entries) {
        if (size < 0) {
            QDir().mkpath(folder.file(path));
        } else {
            QDir().mkpath(QFileInfo(folder.file(path)).path());
            folder.write(path, QByteArray(size, 'x'));
        }
    }
    SharedFileList list;
    list.scanFolder(fs(folder.file(shared)));
    return list.bytes();
}

} // namespace

// Each case lists files under s/ and, given s/'s encoded path, the exact bytes the scan must
// produce. The title is the file name less its extension, except as the mpeg cases show.
TEST(Scan, TheEdgeCasesOfWhatIsSharedAndHowItIsNamed) {
    struct Case {
        const char* what;
        Tree tree;
        std::function<QByteArray(const QByteArray& s)> expected; // given the shared folder's path
    } cases[] = {
        {"Song.MP3 is shared, notes.txt is not", {{{"s/Song.MP3", 300}, {"s/notes.txt", 10}}},
         [](const QByteArray& s) { return '*' + s + "\r\n" + file("Song.MP3", 300, "Song"); }},
        {"track.ogg is never shared", {{{"s/track.ogg", 300}}}, [](const QByteArray&) { return QByteArray(); }},
        {"a.mpeg and c.mpeg4 keep five characters off, d.wave is not shared",
         {{{"s/a.mpeg", 200}, {"s/c.mpeg4", 201}, {"s/d.wave", 202}}},
         [](const QByteArray& s) { return '*' + s + "\r\n" + file("a.mpeg", 200, "a") + file("c.mpeg4", 201, "c4"); }},
        {"a subfolder between two files repeats the parent's folder line",
         {{{"s/a.mp3", 10}, {"s/m/x.mp2", 11}, {"s/m/y.WAV", 12}, {"s/z.mp3", 13}}},
         [](const QByteArray& s) {
             // Traced: the s/ line, a.mp3, the s/m/ line, x.mp2, y.WAV, then the s/ line again so
             // that z.mp3 is read under s/ rather than s/m/.
             return '*' + s + "\r\n" + file("a.mp3", 10, "a") + '*' + s + "m/\r\n" + file("x.mp2", 11, "x") +
                    file("y.WAV", 12, "y") + '*' + s + "\r\n" + file("z.mp3", 13, "z");
         }},
        {"a folder holding only subfolders gets no line of its own",
         {{{"s/one/a.mp3", 5}, {"s/two/b.mpg", 6}, {"s/empty", -1}}},
         [](const QByteArray& s) {
             // s/ holds no file, so only one/ and two/ get folder lines, and empty/ adds nothing.
             return '*' + s + "one/\r\n" + file("a.mp3", 5, "a") + '*' + s + "two/\r\n" + file("b.mpg", 6, "b");
         }},
        {"a subfolder without songs does not repeat the folder line",
         {{{"s/a.mp3", 10}, {"s/m/readme.txt", 1}, {"s/z.mp3", 13}}},
         [](const QByteArray& s) { return '*' + s + "\r\n" + file("a.mp3", 10, "a") + file("z.mp3", 13, "z"); }},
        {"a missing folder gives nothing", {{}}, [](const QByteArray&) { return QByteArray(); }},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // The expected bytes are computed per case because they hold the temporary folder's
        // absolute path.
        EXPECT_EQ(scanOf(folder, c.tree), c.expected(fs(folder.file(QStringLiteral("s/"))))) << c.what;
    }
}

TEST(Scan, ANamedPipeWithASongsNameIsPassedOver) {
    TempFolder folder;
    folder.write(QStringLiteral("s/a.mp3"), "aaaa");
    // A named pipe with a song's name is created next to a real song. The expected bytes list only
    // a.mp3.
    ASSERT_EQ(::mkfifo(fs(folder.file(QStringLiteral("s/pipe.mp3"))).constData(), 0600), 0);
    SharedFileList list;
    list.scanFolder(fs(folder.file(QStringLiteral("s/"))));
    EXPECT_EQ(list.bytes(), '*' + fs(folder.file(QStringLiteral("s/"))) + "\r\n" + file("a.mp3", 4, "a"));
}

TEST(Scan, TagTextsWinOverTheFileName) {
    TempFolder folder;
    QDir().mkpath(folder.file(QStringLiteral("s")));
    // The artist holds a BEL, which would split the line's fields, and it comes back as a space.
    // Sizes count the 128 tag bytes: 1000 + 128 = 1128, and 10 + 128 = 138.
    const QByteArray tag = id3v1Block({.title = "Cielito Lindo", .artist = "Trio\x07" "Bel"});
    folder.write(QStringLiteral("s/cielito.mp3"), QByteArray(1000, 'x') + tag);
    folder.write(QStringLiteral("s/only-title.mp3"), QByteArray(10, 'x') + id3v1Block({.title = "Solo"}));
    SharedFileList list;
    list.scanFolder(fs(folder.file(QStringLiteral("s/"))));
    EXPECT_EQ(list.bytes(), '*' + fs(folder.file(QStringLiteral("s/"))) + "\r\n" +
                                file("cielito.mp3", 1128, "Cielito Lindo", "Trio Bel") +
                                file("only-title.mp3", 138, "Solo"));
    EXPECT_EQ(list.fileCount(), 2);
}

TEST(Scan, NamesStayTheFileSystemsBytes) {
    TempFolder folder;
    QDir().mkpath(folder.file(QStringLiteral("s")));
    // The name holds the bytes 0xE9 and 0xFF, which are not valid UTF-8, and is created with fopen
    // so the raw bytes land on disk unchanged.
    const QByteArray raw = fs(folder.file(QStringLiteral("s/"))) + "caf\xe9 \xff.mp3"; // not UTF-8
    FILE* f = std::fopen(raw.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);
    SharedFileList list;
    list.scanFolder(fs(folder.file(QStringLiteral("s/"))));
    // Name and title come out as the same raw bytes, and the lookup maps them back to the path on
    // disk.
    EXPECT_TRUE(list.bytes().contains("\r\ncaf\xe9 \xff.mp3\x07" "3\x07" "caf\xe9 \xff\x07"));
    const SharedFileMatch m = lookupSharedFile(list.bytes(), "caf\xe9 \xff.mp3;3");
    EXPECT_EQ(m.kind, SharedFileMatch::Kind::Found);
    EXPECT_EQ(m.path, raw);
}

TEST(Scan, WholeScanWritesSrdFilesAndShowsItsProgress) {
    ensureApplication();
    TempFolder folder;
    QDir().mkpath(folder.file(QStringLiteral("home")));
    QDir().mkpath(folder.file(QStringLiteral("m/sub")));
    folder.write(QStringLiteral("m/a.mp3"), "aaaa");
    folder.write(QStringLiteral("m/sub/b.wav"), "bb");
    const QString data = folder.file(QStringLiteral("home/"));

    // Without DirsComp.dat an existing SrdFiles.dat stays as it was.
    folder.write(QStringLiteral("home/SrdFiles.dat"), "old contents\r\n");
    // With no DirsComp.dat the scan returns -1 and does not touch SrdFiles.dat.
    EXPECT_EQ(ScanSharedFolders(data), -1);
    EXPECT_EQ(folder.read(QStringLiteral("home/SrdFiles.dat")), "old contents\r\n");

    writeDirsComp(dirsCompPath(data), {fs(folder.file(QStringLiteral("m/"))), fs(folder.file(QStringLiteral("gone/")))});
    EXPECT_EQ(folder.read(QStringLiteral("home/DirsComp.dat")),
              fs(folder.file(QStringLiteral("m/"))) + "\r\n" + fs(folder.file(QStringLiteral("gone/"))) + "\r\n");
    QStringList shown;
    // gone/ does not exist and adds nothing, so the count is 2: m/a.mp3 and m/sub/b.wav.
    EXPECT_EQ(ScanSharedFolders(data, [&](const QString& text) { shown.append(text); }), 2);
    const QByteArray m = fs(folder.file(QStringLiteral("m/")));
    EXPECT_EQ(folder.read(QStringLiteral("home/SrdFiles.dat")),
              '*' + m + "\r\n" + file("a.mp3", 4, "a") + '*' + m + "sub/\r\n" + file("b.wav", 2, "b"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Escaneando ") + folder.file(QStringLiteral("m/"))));
    EXPECT_TRUE(shown.contains(QStringLiteral("Escaneando ") + folder.file(QStringLiteral("m/sub/"))));
    EXPECT_EQ(shown.last(), QString()); // the status line is cleared at the end
}

TEST(Scan, TheCallingThreadKeepsRunningDuringAScan) {
    ensureApplication();
    TempFolder folder;
    // 40 folders of 50 files make 2000 files, enough for the scan to last a while. The
    // zero-interval timer can only tick if the calling thread's event loop keeps running
    // meanwhile.
    for (int d = 0; d < 40; ++d) {
        QDir().mkpath(folder.file(QStringLiteral("m/%1").arg(d)));
        for (int i = 0; i < 50; ++i)
            folder.write(QStringLiteral("m/%1/s%2.mp3").arg(d).arg(i), QByteArray(300, 'x'));
    }
    QDir().mkpath(folder.file(QStringLiteral("home")));
    const QString data = folder.file(QStringLiteral("home/"));
    writeDirsComp(dirsCompPath(data), {fs(folder.file(QStringLiteral("m/")))});
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    EXPECT_EQ(ScanSharedFolders(data), 2000);
    EXPECT_GT(ticks, 0) << "the window thread's timers ran while the disk was read";
}

TEST(Lookup, OnlyAWholeSharedNameWithItsSizeIsFound) {
    TempFolder folder;
    QDir().mkpath(folder.file(QStringLiteral("one")));
    QDir().mkpath(folder.file(QStringLiteral("two")));
    folder.write(QStringLiteral("one/song.mp3"), QByteArray(100, 'a'));
    folder.write(QStringLiteral("one/song.mp3.secret"), QByteArray(7, 's'));
    folder.write(QStringLiteral("two/song.mp3"), QByteArray(200, 'b'));
    const QByteArray one = fs(folder.file(QStringLiteral("one/")));
    const QByteArray two = fs(folder.file(QStringLiteral("two/")));
    // Built by hand, with a blank line between the two folders, so the same name appears twice
    // with different sizes.
    const QByteArray srd = '*' + one + "\r\n" + file("song.mp3", 100, "song") + "\r\n" + '*' + two + "\r\n" +
                           file("song.mp3", 200, "song");
    using K = SharedFileMatch::Kind;
    // A match needs the whole name and the decimal size, and a leading zero is accepted. A
    // missing, empty or non-numeric size, an empty or dot name, a path, or an embedded NUL is
    // Failed rather than NotFound.
    const struct {
        QByteArray request;
        K kind;
        QByteArray path;
    } cases[] = {
        {"song.mp3;100", K::Found, one + "song.mp3"},
        {"song.mp3;200", K::Found, two + "song.mp3"}, // the first folder's file has another size
        {"song.mp3;300", K::NotFound, {}},
        {"song.mp;100", K::NotFound, {}},            // a prefix of a shared name
        {"song.mp3.secret;7", K::NotFound, {}},      // begins like a shared name, is not one
        {"song.mp3;0100", K::Found, one + "song.mp3"},
        {"song.mp3", K::Failed, {}},
        {"song.mp3;", K::Failed, {}},
        {"song.mp3;1x", K::Failed, {}},
        {";100", K::Failed, {}},
        {".;100", K::Failed, {}},
        {"..;100", K::Failed, {}},
        {"../one/song.mp3;100", K::Failed, {}},
        {"/etc/passwd;100", K::Failed, {}},
        {QByteArray("song.mp3\0x;100", 14), K::Failed, {}},
    };
    for (const auto& c : cases) {
        const SharedFileMatch m = lookupSharedFile(srd, c.request);
        EXPECT_EQ(m.kind, c.kind) << c.request.constData();
        EXPECT_EQ(m.path, c.path) << c.request.constData();
    }
    // A copy gone from the disk does not hide a later one; with no other match it fails the lookup.
    QFile::remove(folder.file(QStringLiteral("one/song.mp3")));
    // Once one/song.mp3 is removed from disk, the request for size 200 still reaches the copy in
    // two/.
    EXPECT_EQ(lookupSharedFile(srd, "song.mp3;200").path, two + "song.mp3");
    // The 100-byte copy has no other match, so the lookup fails with a message instead of
    // reporting NotFound.
    const SharedFileMatch gone = lookupSharedFile(srd, "song.mp3;100");
    EXPECT_EQ(gone.kind, K::Failed);
    EXPECT_EQ(gone.errorText, "El archivo ya no existe.");
}

// Of the eight files, the Japanese name and both files under the Greek folder cannot be written in
// Windows-1252 and are left out, which leaves five shared files.
TEST(Scan, NamesGoInWindows1252AndNamesItCannotWriteAreLeftOut) {
    ensureApplication();
    TempFolder folder;
    const Tree tree{{{QStringLiteral("s/Canción.mp3"), 10},
                     {QStringLiteral("s/Artist; Song.mp3"), 11},
                     {QStringLiteral("s/Música/Árbol de acá.mp3"), 12},
                     {QStringLiteral("s/日本の歌.mp3"), 13},
                     {QStringLiteral("s/Ελληνικά/uno.mp3"), 14},
                     {QStringLiteral("s/Ελληνικά/dos/tres.mp3"), 15},
                     {QStringLiteral("s/ok/€ euro.wav"), 16},
                     {QString::fromUtf8("s/otra/Cancio\xCC\x81n dos.mp3"), 17}}}; // a decomposed accent
    const QByteArray s = fs(folder.file(QStringLiteral("s/")));
    // Names are written in Windows-1252, with € as 0x80 and ó as 0xF3. The decomposed "o" plus
    // combining accent becomes the single byte 0xF3. Within s/, "Artist; Song" sorts before
    // "Canción".
    EXPECT_EQ(scanOf(folder, tree),
              '*' + s + "\r\n" + file("Artist; Song.mp3", 11, "Artist; Song") +
                  file("Canci\xF3n.mp3", 10, "Canci\xF3n") + '*' + s + "M\xFAsica/\r\n" +
                  file("\xC1rbol de ac\xE1.mp3", 12, "\xC1rbol de ac\xE1") + '*' + s + "ok/\r\n" +
                  file("\x80 euro.wav", 16, "\x80 euro") + '*' + s + "otra/\r\n" +
                  file("Canci\xF3n dos.mp3", 17, "Canci\xF3n dos"));

    // The names the peers ask for find the files on disk.
    const QByteArray srd = scanOf(folder, {});
    const struct {
        QByteArray request, path;
    } found[] = {
        {"Canci\xF3n.mp3;10", s + fs(QStringLiteral("Canción.mp3"))},
        {"Artist; Song.mp3;11", s + "Artist; Song.mp3"},
        {"\xC1rbol de ac\xE1.mp3;12", s + fs(QStringLiteral("Música/Árbol de acá.mp3"))},
        {"\x80 euro.wav;16", s + fs(QStringLiteral("ok/€ euro.wav"))},
        {"Canci\xF3n dos.mp3;17", s + "otra/Cancio\xCC\x81n dos.mp3"},
    };
    // Each Windows-1252 request finds the on-disk path, including the decomposed spelling. name
    // and size joined by ';' rebuild the request.
    for (const auto& f : found) {
        const SharedFileMatch m = lookupSharedFile(srd, f.request);
        EXPECT_EQ(m.kind, SharedFileMatch::Kind::Found) << f.request.toHex().constData();
        EXPECT_EQ(m.path, f.path) << f.request.toHex().constData();
        EXPECT_EQ(m.name + ';' + QByteArray::number(m.size), f.request);
    }

    // The whole scan counts what it left out, and the note says how many.
    QDir().mkpath(folder.file(QStringLiteral("home")));
    const QString data = folder.file(QStringLiteral("home/"));
    writeDirsComp(dirsCompPath(data), {s});
    int leftOut = -1;
    // leftOut receives the 3 names the whole scan dropped, and the return value counts the 5 files
    // shared.
    EXPECT_EQ(ScanSharedFolders(data, {}, &leftOut), 5);
    EXPECT_EQ(leftOut, 3);
    EXPECT_EQ(leftOutNote(leftOut), QStringLiteral("3 archivos no se comparten: su nombre no cabe en Windows-1252"));
    // A count of zero gives no note.
    EXPECT_EQ(leftOutNote(0), QString());
}
