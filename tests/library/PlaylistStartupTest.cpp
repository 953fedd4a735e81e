/*
 * Checks loadPlaylistAtStartup and unreadablePlaylistWarning. A missing or partly valid playlist
 * file loads as usual. A file that cannot be read is renamed aside under a .ilegible name and the
 * model is emptied; the next save then writes a fresh file and leaves the kept one untouched. A
 * folder at the playlist path makes it unreadable for any user, while runUnprivileged with
 * permission bits makes a plain file unreadable for another user. kSaved is the shared saved
 * content that kept files are compared against.
 */
#include "library/PlaylistModel.h"
#include "library/PlaylistRecords.h"
#include "library/PlaylistStartup.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Two whole records form the saved list; tests compare kept files against these exact bytes.
const QByteArray kSaved = recordsToBytes({{"/m/uno.mp3", "Uno", 61}, {"/m/dos.mp3", "Dos", 62}});

// Turns an octal Unix mode into Qt permission flags: bit i of octal picks bits[i], so 0600 sets
// bits 7 and 8, WriteOwner and ReadOwner.
QFileDevice::Permissions modeOf(int octal) {
    QFileDevice::Permissions p;
    const QFileDevice::Permission bits[9] = {QFile::ExeOther, QFile::WriteOther, QFile::ReadOther,
                                             QFile::ExeGroup, QFile::WriteGroup, QFile::ReadGroup,
                                             QFile::ExeOwner, QFile::WriteOwner, QFile::ReadOwner};
    for (int i = 0; i < 9; ++i)
        if (octal & (1 << i))
            p |= bits[i];
    return p;
}

} // namespace

TEST(PlaylistStartup, ReadableMissingAndPartialFilesLoadAsBefore) {
    TempFolder dir;
    PlaylistModel m;
    // A missing playlist is not unreadable and loads as an empty list.
    EXPECT_FALSE(loadPlaylistAtStartup(m, dir.file(QStringLiteral("PList1.dat"))).unreadable);
    EXPECT_EQ(m.count(), 0);
    // A trailing partial record is not a failure: the file stays and the whole records load.
    dir.write(QStringLiteral("PList1.dat"), kSaved + QByteArray(100, 'x'));
    EXPECT_FALSE(loadPlaylistAtStartup(m, dir.file(QStringLiteral("PList1.dat"))).unreadable);
    EXPECT_EQ(m.count(), 2);
    // Nothing was moved aside: the folder still holds only PList1.dat.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("PList1.dat")}));
}

TEST(PlaylistStartup, AnUnreadableFileIsMovedAsideWhole) {
    TempFolder dir;
    // A folder in the list's place: root cannot read it either. Its contents stand for the user's data.
    const QString path = dir.file(QStringLiteral("PList1.dat"));
    dir.write(QStringLiteral("PList1.dat/dentro"), kSaved);
    PlaylistModel m;
    // The stale row shows that an unreadable file empties the model rather than leaving earlier
    // rows.
    m.appendItems({{"viejo", "", "/m/viejo.mp3", 0}});
    const PlaylistLoadResult r = loadPlaylistAtStartup(m, path);
    EXPECT_TRUE(r.unreadable);
    EXPECT_EQ(r.keptAs, path + QStringLiteral(".ilegible"));
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(dir.read(QStringLiteral("PList1.dat.ilegible/dentro")), kSaved);
    const QString warning = unreadablePlaylistWarning(path, r);
    EXPECT_TRUE(warning.contains(path + QStringLiteral(".ilegible"))) << warning.toStdString();
    // The warning starts with a fixed Spanish sentence and names where the file was kept.
    EXPECT_TRUE(warning.startsWith(QStringLiteral("No se pudo leer la playlist ")));

    // The saved list now goes to a file of its own, beside the kept one.
    m.appendItems({{"nuevo", "", "/m/nuevo.mp3", 0}});
    m.saveToFile(path);
    // The new save holds only the one new record, written at the original path.
    EXPECT_EQ(readRecordFile(path).size(), 1);
    EXPECT_EQ(dir.read(QStringLiteral("PList1.dat.ilegible/dentro")), kSaved);
}

TEST(PlaylistStartup, KeptNamesNeverReplaceAnEarlierOne) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("PList2.dat"));
    QStringList kept;
    for (int i = 0; i < 3; ++i) {
        // Each round places a fresh folder with its own marker file at the path, then has it moved
        // aside.
        dir.write(QStringLiteral("PList2.dat/vez%1").arg(i), QByteArray::number(i));
        PlaylistModel m;
        const PlaylistLoadResult r = loadPlaylistAtStartup(m, path);
        ASSERT_TRUE(r.unreadable);
        ASSERT_FALSE(r.keptAs.isEmpty());
        kept << r.keptAs;
    }
    EXPECT_EQ(kept[0], path + QStringLiteral(".ilegible"));
    // Once .ilegible is taken, a longer name starting with .ilegible- is chosen, and the third
    // name differs from the second.
    EXPECT_TRUE(kept[1].startsWith(path + QStringLiteral(".ilegible-")));
    EXPECT_NE(kept[2], kept[1]);
    // Each kept folder still holds its own marker, so no move overwrote an earlier kept one.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QFile(kept[i] + QStringLiteral("/vez%1").arg(i)).exists(), true) << kept[i].toStdString();
}

// A plain file the user may not read, in a folder where it can and where it cannot be moved aside.
TEST(PlaylistStartup, AFileThatCannotBeReadByItsUser) {
    struct Case {
        const char* name;
        int folderMode;
        bool movable;
    };
    for (const Case& c : {Case{"movable", 0777, true}, Case{"stuck", 0555, false}}) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const QString path = dir.write(QStringLiteral("PList1.dat"), kSaved);
        QFile::setPermissions(path, modeOf(0600)); // the program runs as another user than the file's owner
        // Folder mode 0777 lets the other user rename the file aside; 0555 does not, so the file
        // stays where it is.
        QFile::setPermissions(dir.path(), modeOf(c.folderMode));
        // The lambda runs as another user; its return codes 1 to 4 name which check failed, and 0
        // means all passed.
        const int code = runUnprivileged([&] {
            PlaylistModel m;
            m.appendItems({{"viejo", "", "/m/viejo.mp3", 0}});
            const PlaylistLoadResult r = loadPlaylistAtStartup(m, path);
            if (!r.unreadable || m.count() != 0)
                return 1;
            if (r.keptAs.isEmpty() == c.movable)
                return 2;
            // When the file cannot be moved, the warning must say the list will not be saved ("no
            // se grabará").
            if (!c.movable && !unreadablePlaylistWarning(path, r).contains(QStringLiteral("no se grabará")))
                return 3;
            // Saving at shutdown must not throw in either case.
            try {
                m.saveToFile(path); // at shutdown
            } catch (const std::exception&) {
                return 4;
            }
            return 0;
        });
        // The folder is given back to its owner with 0700 so the file can be reached and the
        // folder removed.
        QFile::setPermissions(dir.path(), modeOf(0700));
        ASSERT_EQ(code, 0);
        const QString kept = c.movable ? path + QStringLiteral(".ilegible") : path;
        // Owner read and write are set again before the kept file is read.
        QFile::setPermissions(kept, modeOf(0600));
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The kept file, moved or left in place, still holds the original two records unchanged.
        EXPECT_EQ(file.readAll(), kSaved);
        if (c.movable) {
            EXPECT_EQ(readRecordFile(path).size(), 0); // the empty list, in a new file
        }
    }
}
