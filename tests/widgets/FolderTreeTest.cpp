/*
 * Qt Test cases for FolderTree built over a TempFolder. They check that top nodes load their
 * subfolders only when expanded, and that selecting by path expands the ancestors and announces
 * the folder once with a trailing slash. They also check that unreadable or deleted folders yield
 * no children, that refresh rereads the tree while keeping or moving the selection, and which
 * default top nodes are offered.
 */
#include "widgets/FolderTree.h"

#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace {

// Column 0 texts of the item's direct children in tree order, so the sort order can be compared.
QStringList childNames(const QTreeWidgetItem* item) {
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i)
        names.append(item->child(i)->text(0));
    return names;
}

} // namespace

class FolderTreeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void childrenAreReadOnlyWhenANodeExpands();
    void selectingAFolderAnnouncesItWithItsSlash();
    void aFolderThatCannotBeReadHasNoChildren();
    void refreshPicksUpNewFoldersAndKeepsTheSelection();
    void defaultTopNodesHoldTheRootAndHome();
};

void FolderTreeTest::childrenAreReadOnlyWhenANodeExpands() {
    TempFolder tmp;
    // Rock has a subfolder, .oculto is hidden and vacio is empty, which gives one case each for
    // the expectations below.
    for (const char* d : {"Rock/Clasico", "salsa", "Cumbia", ".oculto/dentro"})
        QDir().mkpath(tmp.file(QString::fromLatin1(d)));
    tmp.write(QStringLiteral("cancion.mp3"), "x"); // files are not folders
    QDir().mkpath(tmp.file(QStringLiteral("vacio")));

    FolderTree tree;
    tree.setRootFolders({tmp.path()});
    QCOMPARE(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree.topLevelItem(0);
    QCOMPARE(FolderTree::folderOf(top), tmp.path());
    // A top node starts unloaded and childless, yet shows an expand indicator so it can be opened.
    QVERIFY(!FolderTree::isLoaded(top));
    QCOMPARE(top->childCount(), 0);
    QCOMPARE(top->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    top->setExpanded(true);
    QVERIFY(FolderTree::isLoaded(top));
    // Sorted without regard to case; hidden folders left out.
    QCOMPARE(childNames(top), (QStringList{QStringLiteral("Cumbia"), QStringLiteral("Rock"), QStringLiteral("salsa"),
                                           QStringLiteral("vacio")}));
    QTreeWidgetItem* rock = top->child(1);
    QCOMPARE(FolderTree::folderOf(rock), tmp.path() + QStringLiteral("Rock/"));
    QVERIFY(!FolderTree::isLoaded(rock));
    QCOMPARE(rock->childCount(), 0);
    QCOMPARE(rock->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // vacio has no subfolders, so it gets no indicator, while Rock shows one though its children
    // are not loaded yet. child(3) is vacio under the case-insensitive order Cumbia, Rock, salsa,
    // vacio.
    QCOMPARE(top->child(3)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

    rock->setExpanded(true);
    QCOMPARE(childNames(rock), QStringList{QStringLiteral("Clasico")});
}

void FolderTreeTest::selectingAFolderAnnouncesItWithItsSlash() {
    TempFolder tmp;
    QDir().mkpath(tmp.file(QStringLiteral("a/b/c")));
    QDir().mkpath(tmp.file(QStringLiteral(".config/sonaro")));
    FolderTree tree;
    tree.setRootFolders({tmp.path()});
    QSignalSpy changed(&tree, &FolderTree::folderChanged);

    // Asking without the trailing slash still finds the folder. The signal and selectedFolder
    // carry the slash, and every ancestor is expanded on the way.
    QVERIFY(tree.selectFolder(tmp.path() + QStringLiteral("a/b/c"))); // without its slash
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toString(), tmp.path() + QStringLiteral("a/b/c/"));
    QCOMPARE(tree.selectedFolder(), tmp.path() + QStringLiteral("a/b/c/"));
    QVERIFY(tree.itemForFolder(tmp.path() + QStringLiteral("a/"))->isExpanded());

    // Selecting the same folder again is no change.
    QVERIFY(tree.selectFolder(tmp.path() + QStringLiteral("a/b/c/")));
    QCOMPARE(changed.count(), 1);

    // A hidden folder is reachable when asked for by name.
    QVERIFY(tree.selectFolder(tmp.path() + QStringLiteral(".config/sonaro/")));
    QCOMPARE(changed.last().at(0).toString(), tmp.path() + QStringLiteral(".config/sonaro/"));

    // Missing folders and folders outside every top node change nothing.
    QVERIFY(!tree.selectFolder(tmp.path() + QStringLiteral("nada/")));
    QVERIFY(!tree.selectFolder(QDir::rootPath()));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(tree.selectedFolder(), tmp.path() + QStringLiteral(".config/sonaro/"));
}

void FolderTreeTest::aFolderThatCannotBeReadHasNoChildren() {
    TempFolder tmp;
    QDir().mkpath(tmp.file(QStringLiteral("cerrado/dentro")));
    QDir().mkpath(tmp.file(QStringLiteral("borrado/dentro")));

    // Without permission (run as an ordinary user: root reads anything).
    const QString closed = tmp.file(QStringLiteral("cerrado"));
    // The temporary folder is opened to other users so the unprivileged child can reach cerrado
    // inside it; cerrado itself gets no permissions at all.
    QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0) == 0);
    // The child's exit code carries the subfolder count, so a -1 or 99 from runUnprivileged would
    // also fail the compare.
    const int found = runUnprivileged([&] { return int(FolderTree::subfolders(closed).size()); });
    ::chmod(QFile::encodeName(closed).constData(), 0755);
    QCOMPARE(found, 0);

    // A folder gone from the disk once listed: expanding it shows nothing and keeps the tree whole.
    FolderTree tree;
    tree.setRootFolders({tmp.path()});
    // Expanding the top lists borrado, which is then deleted before its own expansion loads it.
    tree.topLevelItem(0)->setExpanded(true);
    QTreeWidgetItem* gone = tree.itemForFolder(tmp.file(QStringLiteral("borrado")));
    QVERIFY(gone);
    QVERIFY(QDir(tmp.file(QStringLiteral("borrado"))).removeRecursively());
    gone->setExpanded(true);
    QVERIFY(FolderTree::isLoaded(gone));
    QCOMPARE(gone->childCount(), 0);
    // A path that never existed lists as empty too.
    QCOMPARE(FolderTree::subfolders(tmp.file(QStringLiteral("no-existe"))), QStringList());
}

void FolderTreeTest::refreshPicksUpNewFoldersAndKeepsTheSelection() {
    TempFolder tmp;
    QDir().mkpath(tmp.file(QStringLiteral("a/b")));
    QDir().mkpath(tmp.file(QStringLiteral("z")));
    FolderTree tree;
    tree.setRootFolders({tmp.path()});
    QVERIFY(tree.selectFolder(tmp.file(QStringLiteral("a/b"))));
    // The spy starts after the first selection, so only what refresh emits is counted.
    QSignalSpy changed(&tree, &FolderTree::folderChanged);

    QDir().mkpath(tmp.file(QStringLiteral("m")));
    QDir().mkpath(tmp.file(QStringLiteral("a/nuevo")));
    // refresh must pick up m at the top and nuevo under the already expanded a, each in its sorted
    // place.
    tree.refresh();
    QCOMPARE(childNames(tree.topLevelItem(0)),
             (QStringList{QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("z")}));
    QCOMPARE(childNames(tree.itemForFolder(tmp.file(QStringLiteral("a")))),
             (QStringList{QStringLiteral("b"), QStringLiteral("nuevo")}));
    QCOMPARE(tree.selectedFolder(), tmp.path() + QStringLiteral("a/b/"));
    // Announced once, so the song list beside the tree is read again too.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toString(), tmp.path() + QStringLiteral("a/b/"));

    // The selected folder removed: its parent takes the selection.
    QVERIFY(QDir(tmp.file(QStringLiteral("a/b"))).removeRecursively());
    tree.refresh();
    QCOMPARE(tree.selectedFolder(), tmp.path() + QStringLiteral("a/"));
    QCOMPARE(changed.last().at(0).toString(), tmp.path() + QStringLiteral("a/"));
}

void FolderTreeTest::defaultTopNodesHoldTheRootAndHome() {
    // The first entry is the root. Every entry ends in a slash and none lies under /proc/.
    // removeDuplicates returning 0 shows that no entry repeats.
    QStringList roots = FolderTree::defaultRootFolders();
    QCOMPARE(roots.value(0), QStringLiteral("/"));
    QVERIFY(roots.contains(QDir::homePath() + QLatin1Char('/')));
    for (const QString& r : roots)
        QVERIFY2(r.endsWith(QLatin1Char('/')) && !r.startsWith(QStringLiteral("/proc/")), qPrintable(r));
    QCOMPARE(roots.removeDuplicates(), 0);
}

QTEST_MAIN(FolderTreeTest)
#include "FolderTreeTest.moc"
