// The "Directorios compartidos" window: adding, refusing duplicates, removing, OK (with the note about names
// left out) and Cancel.
#include "net/NetTestSupport.h"
#include "share/SharedFolders.h"
#include "share/TfFolders.h"
#include "support/TempFolder.h"
#include "widgets/FolderTree.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <gtest/gtest.h>

// DirsComp.dat is seeded with music/banda/ before the window opens, so the window starts with that
// one entry, and adding music/Rock/ and Music2/ later gives three entries.
TEST(FoldersWindow, KeepsASortedListWithoutDuplicatesAndWritesItOnOK) {
    ensureApplication();
    TempFolder folder;
    for (const char* d : {"home", "music/Rock", "music/banda", "Music2"})
        QDir().mkpath(folder.file(QString::fromLatin1(d)));
    folder.write(QStringLiteral("music/Rock/a.mp3"), "abc");
    folder.write(QStringLiteral("Music2/Ελληνικά.mp3"), "abc"); // Windows-1252 cannot write it
    const QString data = folder.file(QStringLiteral("home/"));
    writeDirsComp(dirsCompPath(data), {QFile::encodeName(folder.file(QStringLiteral("music/banda/")))});

    QStringList status;
    TfFolders window(data, [&](const QString& s) { status.append(s); });
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Directorios compartidos"));
    window.tree()->setRootFolders({folder.path()});
    EXPECT_EQ(window.folders().size(), 1);

    // The last entry repeats music/Rock/ and must be refused. music/rock/ is only clicked when the
    // tree can select it. Either way the list ends with no fourth entry.
    for (const char* d : {"music/Rock/", "Music2/", "music/rock/", "music/Rock/"}) {
        if (window.tree()->selectFolder(folder.file(QString::fromLatin1(d))))
            window.sbAgregarClick();
    }
    const QByteArray root = QFile::encodeName(folder.path());
    // The order is case-insensitive. "music/banda/" comes before "music/Rock/" because b < r, and
    // "music/" comes before "Music2/" because '/' (0x2F) < '2' (0x32). A case-sensitive order
    // would put "Music2/" first, since 'M' < 'm'.
    EXPECT_EQ(window.folders(), QByteArrayList({root + "music/banda/", root + "music/Rock/", root + "Music2/"}));

    window.list()->setCurrentRow(0);
    window.sbRemoverClick();
    window.list()->setCurrentRow(-1);
    window.sbRemoverClick(); // nothing selected: nothing happens
    EXPECT_EQ(window.folders(), QByteArrayList({root + "music/Rock/", root + "Music2/"}));

    window.sbOKClick();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // DirsComp.dat keeps the list order, one folder per line, each ending in CRLF.
    EXPECT_EQ(folder.read(QStringLiteral("home/DirsComp.dat")), root + "music/Rock/\r\n" + root + "Music2/\r\n");
    // A SrdFiles.dat entry starts with the name, a BEL byte and the size: "abc" is 3 bytes.
    EXPECT_TRUE(folder.read(QStringLiteral("home/SrdFiles.dat")).contains("a.mp3\x07" "3\x07"));
    EXPECT_TRUE(status.contains(QStringLiteral("Escaneando ") + folder.path() + QStringLiteral("music/Rock/")));
    EXPECT_FALSE(folder.read(QStringLiteral("home/SrdFiles.dat")).contains("Music2"));
    EXPECT_EQ(status.last(), QStringLiteral("1 archivos no se comparten: su nombre no cabe en Windows-1252"));

    // Cancel writes nothing.
    TfFolders again(data, {});
    EXPECT_EQ(again.folders().size(), 2);
    again.list()->setCurrentRow(0);
    again.sbRemoverClick();
    // Removing a row and then rejecting leaves DirsComp.dat exactly as the OK above wrote it.
    again.reject();
    EXPECT_EQ(folder.read(QStringLiteral("home/DirsComp.dat")), root + "music/Rock/\r\n" + root + "Music2/\r\n");
}
