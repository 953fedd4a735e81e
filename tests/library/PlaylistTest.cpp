/*
 * Tests the playlist model from end to end: how it loads and saves binary record files, how it
 * selects, deletes, moves and sorts rows and formats columns, how LeePlaylist reads M3U and PLS
 * files, and how AgregaCanciones turns paths into rows. Each row is titled from an ID3 tag, a file
 * name, a playlist entry or an earlier rename. Renames are appended to VirtIDs.dat in the model's
 * data folder, so tests that add songs set that folder first. The helpers build record bytes and
 * tagged files, and Answering replies for the user at any message box the code opens.
 */
#include "support/ToneFiles.h"
#include "common/ErrorDJ.h"
#include "common/MessageBoxes.h"
#include "library/AgregaCanciones.h"
#include "library/LeePlaylist.h"
#include "library/PlaylistModel.h"
#include "library/PlaylistRecords.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QLocale>
#include <QSignalSpy>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Encodes one path, title and seconds record with recordsToBytes, so every byte size in these
// tests is a whole number of records.
QByteArray record(const QByteArray& path, const QByteArray& title, std::int32_t segs) {
    return recordsToBytes({{path, title, segs}});
}

QByteArray tagged(const QByteArray& title, const QByteArray& artist) {
    // Puts 400 filler bytes ahead of an ID3v1 block, which that standard keeps in the last 128
    // bytes of a file.
    return QByteArray(400, 'm') + id3v1Block({.title = title, .artist = artist});
}

QStringList captions(const PlaylistModel& m) {
    QStringList out;
    for (const PlaylistItem& it : m.items())
        out << it.caption;
    return out;
}

// Answers every message box with `answer` and keeps what was asked.
struct Answering {
    // The interceptor captures this, so the object must outlive every call that can show a
    // message; each box's text is kept in the order it was asked.
    explicit Answering(MessageButton answer) {
        setMessageInterceptor([this, answer](MessageKind, const QString& text, MessageButtons) {
            asked << text;
            return answer;
        });
    }
    // Clears the interceptor so nothing calls into this object once its scope ends.
    ~Answering() { setMessageInterceptor({}); }
    QStringList asked;
};

} // namespace

TEST(PlaylistFile, TwoRecordsLoadWithDurationAndSeconds) {
    TempFolder dir;
    const QByteArray bytes = record("/m/uno.mp3", "Uno", 125) + record("/m/dos.mp3", "D\xf3s", 7);
    // Two records make 1032 bytes, so one record is 516 bytes; the corrupt-file test below depends
    // on that size.
    ASSERT_EQ(bytes.size(), 1032);
    PlaylistModel m;
    m.loadFromFile(dir.write(QStringLiteral("PList1.dat"), bytes));
    ASSERT_EQ(m.count(), 2);
    EXPECT_EQ(m.item(0).caption, QStringLiteral("Uno"));
    // 125 seconds is 2 minutes and 5 seconds, shown as 02:05, while the raw count stays in segs
    // and in the kSegs column.
    EXPECT_EQ(m.item(0).duracion, QStringLiteral("02:05"));
    EXPECT_EQ(m.item(0).segs, 125);
    EXPECT_EQ(m.data(m.index(0, PlaylistModel::kSegs)).toString(), QStringLiteral("125"));
    EXPECT_EQ(m.data(m.index(0, PlaylistModel::kPath)).toString(), QStringLiteral("/m/uno.mp3"));
    // The title byte 0xF3 is read as the Windows-1252 character "ó".
    EXPECT_EQ(m.item(1).caption, QStringLiteral("Dós"));
    EXPECT_EQ(m.item(1).duracion, QStringLiteral("00:07"));

    // Save and reload give back the same bytes.
    m.saveToFile(dir.file(QStringLiteral("PList2.dat")));
    // Saving writes the records exactly as they were loaded, and a second load and save keeps them
    // the same.
    EXPECT_EQ(dir.read(QStringLiteral("PList2.dat")), bytes);
    PlaylistModel again;
    again.loadFromFile(dir.file(QStringLiteral("PList2.dat")));
    again.saveToFile(dir.file(QStringLiteral("PList3.dat")));
    EXPECT_EQ(dir.read(QStringLiteral("PList3.dat")), bytes);
}

TEST(PlaylistFile, ShortCorruptEmptyAndMissingFiles) {
    TempFolder dir;
    PlaylistModel m;
    // A trailing partial record is ignored.
    QByteArray bytes = record("/a.mp3", "A", 1) + record("/b.mp3", "B", 2) + QByteArray(300, '\xff');
    // The 300 extra bytes are less than one 516-byte record, so only the two whole records load.
    m.loadFromFile(dir.write(QStringLiteral("p.dat"), bytes));
    EXPECT_EQ(m.count(), 2);
    // A length byte of 255 with garbage after it reads 255 bytes and no more.
    QByteArray garbage(516, '\xff');
    m.loadFromFile(dir.write(QStringLiteral("g.dat"), garbage));
    ASSERT_EQ(m.count(), 1);
    EXPECT_EQ(m.item(0).path.size(), 255);
    EXPECT_EQ(m.item(0).segs, -1);

    // An empty file and a missing file both leave an empty model without an error, and selecting
    // in it gives -1.
    m.loadFromFile(dir.write(QStringLiteral("vacio.dat"), {}));
    EXPECT_EQ(m.count(), 0);
    m.loadFromFile(dir.file(QStringLiteral("falta.dat")));
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.selectCancion(0), -1);
    EXPECT_EQ(m.selectedRow(), -1);

    // Texts longer than 255 bytes are cut.
    const QList<PlaylistRecord> cut = parseRecords(recordsToBytes({{QByteArray(300, 'p'), QByteArray(256, 't'), 0}}));
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(cut[0].path, QByteArray(255, 'p'));
    EXPECT_EQ(cut[0].title, QByteArray(255, 't'));
}

TEST(PlaylistModelOps, CancionSelectionRule) {
    PlaylistModel m;
    m.appendItems({{"a", "", "/a", 0}, {"b", "", "/b", 0}, {"c", "", "/c", 0}});
    // Row indexes 1 and 2 of three rows select that row, and both calls return 2 here; index 3 is
    // past the last row, so it gives -1 and leaves no row selected.
    EXPECT_EQ(m.selectCancion(1), 2);
    EXPECT_EQ(m.selectedRow(), 1);
    EXPECT_EQ(m.selectCancion(2), 2);
    EXPECT_EQ(m.selectedRow(), 2);
    EXPECT_EQ(m.selectCancion(3), -1);
    EXPECT_EQ(m.selectedRow(), -1);
    EXPECT_EQ(m.selectCancion(-1), -1);
}

TEST(PlaylistModelOps, DeleteSelectsTheNextOrTheNewLast) {
    PlaylistModel m;
    m.appendItems({{"a", "", "/a", 0}, {"b", "", "/b", 0}, {"c", "", "/c", 0}});
    // removeSelected returns the row selected afterwards. Removing the last row selects the new
    // last row, and removing row 0 selects the row that moved up into its place; -1 means nothing
    // is selected, either because nothing was removed or because the list is now empty.
    EXPECT_EQ(m.removeSelected(), -1); // nothing selected: nothing removed
    EXPECT_EQ(m.count(), 3);
    m.select(2);
    EXPECT_EQ(m.removeSelected(), 1);
    EXPECT_EQ(captions(m), QStringList({"a", "b"}));
    EXPECT_EQ(m.selectedRow(), 1);
    m.select(0);
    EXPECT_EQ(m.removeSelected(), 0);
    EXPECT_EQ(captions(m), QStringList({"b"}));
    EXPECT_EQ(m.removeSelected(), -1);
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.selectedRow(), -1);
}

TEST(PlaylistModelOps, MoveAndSortKeepTheSelectionOnItsSong) {
    // Sorting compares captions by the default locale, so the locale is set here and reset to C at
    // the end for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
    PlaylistModel m;
    m.appendItems({{"banana", "01:00", "/b", 60}, {"Apple", "", "/A", 0}, {"apple", "", "/a", 0}, {"Ñu", "", "/n", 0},
                   {"cereza", "", "/c", 0}});
    m.select(0);
    // Row 0 cannot move up, so the call returns -1; moving down returns the new row and takes the
    // row's duration and seconds along with it.
    EXPECT_EQ(m.moveSelectedUp(), -1);
    EXPECT_EQ(m.moveSelectedDown(), 1);
    EXPECT_EQ(m.item(1).path, "/b");
    EXPECT_EQ(m.item(1).duracion, QStringLiteral("01:00"));
    EXPECT_EQ(m.item(1).segs, 60);
    EXPECT_EQ(m.selectedRow(), 1);
    m.select(4);
    EXPECT_EQ(m.moveSelectedDown(), -1);

    m.select(1); // banana
    m.sortByCaption();
    // Locale order: letters before case, "Ñ" after "N", not byte order.
    EXPECT_EQ(captions(m), QStringList({"apple", "Apple", "banana", "cereza", "Ñu"}));
    // banana was selected before the sort and is still selected at its new row 2.
    EXPECT_EQ(m.selectedRow(), 2);
    // Sorting is done once: later songs go to the end.
    m.appendItems({{"aaa", "", "/z", 0}});
    // Appending after a sort does not sort again, so "aaa" lands at row 5.
    EXPECT_EQ(m.item(5).caption, QStringLiteral("aaa"));
    QLocale::setDefault(QLocale::c());
}

TEST(PlaylistModelOps, FormatSetsTemplateAndCaption) {
    PlaylistModel m;
    // A new model's first header is "Artista - Titulo", the caption that titleFormat gives for
    // format 2 and for numbers outside its table.
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Artista - Titulo"));
    m.applyFormat(0);
    EXPECT_EQ(m.plantilla(), QStringLiteral("%003"));
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Álbum"));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Duración"));
}

TEST(LeePlaylistFiles, M3uWithAndWithoutHeader) {
    TempFolder dir;
    QList<QByteArray> entries;
    // With the #EXTM3U header, #EXTINF lines and blank lines are dropped and the other lines are
    // trimmed, but other lines starting with # stay as entries.
    LeePlaylist(dir.write(QStringLiteral("a.m3u"), "#EXTM3U\r\n#EXTINF:12,Uno\r\n /m/uno.mp3 \r\n\r\n#otro\r\nrel.mp3\r\n"),
                entries);
    EXPECT_EQ(entries, QList<QByteArray>({"/m/uno.mp3", "#otro", "rel.mp3"}));
    entries.clear();
    // Without the header, every non-empty line is an entry, #EXTINF lines included.
    LeePlaylist(dir.write(QStringLiteral("b.M3U"), "#EXTINF:1,x\r\n/m/dos.mp3\r\n#EXTINF:2,y\r\n"), entries);
    EXPECT_EQ(entries, QList<QByteArray>({"#EXTINF:1,x", "/m/dos.mp3", "#EXTINF:2,y"}));
    entries.clear();
    LeePlaylist(dir.file(QStringLiteral("falta.m3u")), entries);
    EXPECT_TRUE(entries.isEmpty());
}

TEST(LeePlaylistFiles, PlsHeaderQuestion) {
    TempFolder dir;
    // Only upper-case FILE entries are taken: File1 is skipped, FILE3 with no "=" is kept whole,
    // and NumberOfEntries is dropped.
    const QString lower = dir.write(QStringLiteral("l.pls"),
                                    "[playlist]\r\nFile1=/m/uno.mp3\r\nFILE2=/m/dos.mp3\r\nFILE3\r\nNumberOfEntries=3\r\n");
    {
        Answering yes(MessageButton::Yes);
        QList<QByteArray> entries;
        LeePlaylist(lower, entries);
        // A lower-case "[playlist]" header asks one question, and Yes reads the file anyway.
        EXPECT_EQ(yes.asked, QStringList({QStringLiteral("El header del archivo es invalido. ¿Intento leerlo?")}));
        EXPECT_EQ(entries, QList<QByteArray>({"/m/dos.mp3", "FILE3"}));
    }
    {
        Answering no(MessageButton::No);
        QList<QByteArray> entries;
        LeePlaylist(lower, entries);
        EXPECT_TRUE(entries.isEmpty());
    }
    {
        Answering never(MessageButton::No);
        QList<QByteArray> entries;
        // An upper-case header asks nothing, and only the text after the first "=" is taken, so
        // "a=b.mp3" stays whole.
        LeePlaylist(dir.write(QStringLiteral("u.PLS"), "[PLAYLIST]\nFILE1=a=b.mp3\n"), entries);
        EXPECT_TRUE(never.asked.isEmpty());
        EXPECT_EQ(entries, QList<QByteArray>({"a=b.mp3"}));
    }
}

TEST(AgregaCancionesCases, ExtensionsDecideHowASongIsTitled) {
    TempFolder dir;
    // A .mp3 file takes its caption from its tag through the default "%002 - %001" template, which
    // gives "Grupo - Tema".
    const QString mp3 = dir.write(QStringLiteral("a.mp3"), tagged("Tema", "Grupo"));
    // The upper-case .MP3 extension is not read for a tag, so this row takes the file name.
    const QString caps = dir.write(QStringLiteral("Song.MP3"), tagged("No", "Leer"));
    const QString ogg = dir.write(QStringLiteral("b.ogg"), "OggS");
    // A playlist file adds its entries, each titled by its file name, instead of a row for itself.
    const QString m3u = dir.write(QStringLiteral("l.m3u"), "/x/uno.mp3\r\n/x/dos.ogg\r\n");
    PlaylistModel m;
    m.setDataFolder(dir.path());
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    AgregaCanciones(m, QStringList({mp3, caps, ogg, m3u}));
    EXPECT_EQ(inserted.count(), 1); // one insertion for the whole batch
    EXPECT_EQ(captions(m), QStringList({"Grupo - Tema", "Song.MP3", "b.ogg", "uno.mp3", "dos.ogg"}));
    EXPECT_EQ(m.item(0).path, QFile::encodeName(mp3));
    EXPECT_EQ(m.item(3).path, "/x/uno.mp3");
    for (const PlaylistItem& it : m.items()) {
        EXPECT_TRUE(it.duracion.isEmpty());
        EXPECT_EQ(it.segs, 0);
    }
    // A PLS in small letters answered Yes.
    Answering yes(MessageButton::Yes);
    // FILE1 is taken and the mixed-case File2 is skipped; the caption is cut at the backslash,
    // which gives "tres.mp3".
    const QString pls = dir.write(QStringLiteral("p.pls"), "[playlist]\r\nFILE1=C:\\Musica\\tres.mp3\r\nFile2=/no.mp3\r\n");
    AgregaCanciones(m, QStringList({pls}));
    ASSERT_EQ(m.count(), 6);
    EXPECT_EQ(m.item(5).caption, QStringLiteral("tres.mp3"));
    EXPECT_EQ(m.item(5).path, "C:\\Musica\\tres.mp3");
}

TEST(AgregaCancionesCases, RenamingAppendsAndTheFirstEditWins) {
    TempFolder dir;
    PlaylistModel m;
    m.setDataFolder(dir.path());
    m.appendItems({{"b.ogg", "", "/m/b.ogg", 0}});
    // Each rename that changes the caption appends a record to VirtIDs.dat, keyed by the bare file
    // name and not by the full path.
    m.rename(0, QStringLiteral("Primero"));
    m.rename(0, QStringLiteral("Segundo"));
    m.rename(0, QStringLiteral("Segundo")); // unchanged: nothing appended
    EXPECT_EQ(m.item(0).caption, QStringLiteral("Segundo"));
    const QList<PlaylistRecord> edits = readRecordFile(dir.file(QStringLiteral("VirtIDs.dat")));
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[0].path, "b.ogg");
    EXPECT_EQ(edits[0].title, "Primero");
    EXPECT_EQ(edits[1].title, "Segundo");

    // Editing through the model (the view's in-place editor) appends as well.
    EXPECT_TRUE(m.setData(m.index(0, 0), QStringLiteral("Ter\u00e7ero")));
    // The stored title holds the Windows-1252 byte 0xE7 for "ç".
    EXPECT_EQ(readRecordFile(dir.file(QStringLiteral("VirtIDs.dat"))).at(2).title, "Ter\xe7" "ero");

    const QString mp3 = dir.write(QStringLiteral("otra/b.ogg"), "x");
    // A different path with the name b.ogg gets "Primero", the first record for that name, not the
    // latest one; c.wav does not exist but is still added under its file name.
    AgregaCanciones(m, QStringList({mp3, dir.file(QStringLiteral("c.wav"))}));
    EXPECT_EQ(captions(m), QStringList({"Ter\u00e7ero", "Primero", "c.wav"}));
}

TEST(AgregaCancionesCases, AnUnreadablePlaylistKeepsTheSongsBeforeIt) {
    TempFolder dir;
    // A folder with an M3U name cannot be read as a playlist.
    QDir().mkpath(dir.file(QStringLiteral("carpeta.m3u")));
    PlaylistModel m;
    m.setDataFolder(dir.path());
    // The unreadable playlist throws: uno.wav, added before it, stays, and dos.wav, after it, is
    // never added.
    EXPECT_THROW(AgregaCanciones(m, QList<QByteArray>({"/m/uno.wav", QFile::encodeName(dir.file(QStringLiteral("carpeta.m3u"))),
                                                       "/m/dos.wav"})),
                 std::runtime_error);
    EXPECT_EQ(captions(m), QStringList({"uno.wav"}));
}

TEST(AgregaCancionesCases, M3uExportWritesOnePathPerLine) {
    TempFolder dir;
    writeM3U(dir.file(QStringLiteral("Playlist.m3u")), {"/m/uno.mp3", "C:\\dos.mp3"});
    EXPECT_EQ(dir.read(QStringLiteral("Playlist.m3u")), QByteArray("/m/uno.mp3\r\nC:\\dos.mp3\r\n"));
}

TEST(PlaylistTitles, FileNameTitlesSurviveSaveAndReload) {
    struct Case {
        const char* name;
        QString fileName;
    };
    // File names outside Windows-1252 have to come back unchanged after a save and a reload.
    const Case cases[] = {
        {"cyrillic", QStringLiteral("Кино - Группа крови.wav")},
        {"japanese", QStringLiteral("夜に駆ける.wav")},
        {"spanish", QStringLiteral("Canción.wav")},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaylistModel m;
        m.setDataFolder(dir.path());
        AgregaCanciones(m, QStringList({dir.write(c.fileName, "x")}));
        ASSERT_EQ(m.count(), 1);
        EXPECT_EQ(m.item(0).caption, c.fileName);
        m.saveToFile(dir.file(QStringLiteral("PList1.dat")));
        PlaylistModel again;
        again.loadFromFile(dir.file(QStringLiteral("PList1.dat")));
        ASSERT_EQ(again.count(), 1);
        EXPECT_EQ(again.item(0).caption, c.fileName);
        EXPECT_EQ(again.item(0).path, QFile::encodeName(dir.file(c.fileName)));
    }
    // A title that fits Windows-1252 keeps its old bytes in the file.
    const QList<PlaylistRecord> stored = readRecordFile(dir.file(QStringLiteral("PList1.dat")));
    // The Spanish case is saved last, and its "ó" is stored as the single byte 0xF3.
    EXPECT_EQ(stored.at(0).title, "Canci\xf3n.wav");
}

TEST(PlaylistTitles, EditedTitlesKeepTheirCharacters) {
    TempFolder dir;
    PlaylistModel m;
    m.setDataFolder(dir.path());
    m.appendItems({{"b.ogg", "", "/m/b.ogg", 0}});
    // A Cyrillic title recorded in VirtIDs.dat reaches another model that uses the same data
    // folder, for a b.ogg in a different folder.
    m.rename(0, QStringLiteral("Звезда по имени Солнце"));
    PlaylistModel other;
    other.setDataFolder(dir.path());
    AgregaCanciones(other, QList<QByteArray>({"/otra/b.ogg"}));
    ASSERT_EQ(other.count(), 1);
    EXPECT_EQ(other.item(0).caption, QStringLiteral("Звезда по имени Солнце"));
}

TEST(PlaylistTitles, PathsLongerThanARecordAreRefused) {
    TempFolder dir;
    // 3 + 250 + 4 = 257 bytes, two more than a record holds; the fitting path is 3 + 248 + 4 =
    // 255.
    const QByteArray longPath = "/m/" + QByteArray(250, 'a') + ".wav";
    const QByteArray fits = "/m/" + QByteArray(248, 'b') + ".wav"; // 255 bytes exactly
    ASSERT_EQ(fits.size(), 255);
    const QString m3u = dir.write(QStringLiteral("l.m3u"), "/x/uno.mp3\r\n" + longPath + "\r\n");
    PlaylistModel m;
    m.setDataFolder(dir.path());
    try {
        // The long path shows up twice, once on its own and once from the M3U, and the error lists
        // both after the whole batch has been processed, unlike the unreadable playlist above.
        AgregaCanciones(m, QList<QByteArray>({"/m/uno.wav", longPath, fits, QFile::encodeName(m3u)}));
        FAIL() << "no message";
    } catch (const ErrorDJ& e) {
        const QString text = exceptionText(e);
        EXPECT_TRUE(text.startsWith(QStringLiteral("No se agregaron estos archivos porque su ruta es demasiado "
                                                   "larga: la playlist guarda rutas de hasta 255 bytes.")));
        EXPECT_EQ(text.count(QString::fromLatin1(longPath)), 2);
    }
    // The other paths are added in order, and the 255-byte path's caption is its name without
    // "/m/".
    EXPECT_EQ(captions(m), QStringList({"uno.wav", QString::fromLatin1(fits.mid(3)), "uno.mp3"}));
    m.saveToFile(dir.file(QStringLiteral("PList1.dat")));
    // The 255-byte path is saved whole.
    EXPECT_EQ(readRecordFile(dir.file(QStringLiteral("PList1.dat"))).at(1).path, fits);
}
