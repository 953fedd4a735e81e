/*
 * Keeps a lazily read folder tree. Each node stores its full path and a loaded flag as item data,
 * and load() fills in its children on first expansion or while reveal() walks down to a folder.
 * rebuild() deletes every node, so refresh() first records the open folders and the selection as
 * paths, then reopens them through reveal(). Rebuilds run under a signal blocker, and
 * folderChanged() comes from currentItemChanged or once at the end of refresh().
 */
#include "widgets/FolderTree.h"

#include "widgets/SkinPalette.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>

namespace {

// Both roles live in column 0: the path with its trailing '/', and whether the node's children
// have been read.
constexpr int kPathRole = Qt::UserRole;
constexpr int kLoadedRole = Qt::UserRole + 1;

QString withSlash(const QString& path) {
    // Native separators become '/', and dot segments and doubled or trailing slashes go before one
    // '/' is added. For example, "/home/user//Music/../" gives "/home/user/", and "/" stays "/".
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (!clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

bool hasSubfolders(const QString& folder) {
    // Only the first entry is looked for, so a big folder is not listed in full; hidden and
    // unreadable folders count as having none.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot);
    return it.hasNext();
}

// Kernel and container mounts that are not places where a user keeps songs.
bool isSystemMount(const QStorageInfo& volume) {
    static const QByteArrayList kPseudo = {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "tmpfs",
                                           "securityfs", "debugfs", "tracefs", "mqueue", "hugetlbfs", "pstore",
                                           "bpf", "configfs", "fusectl", "autofs", "binfmt_misc", "efivarfs",
                                           "overlay", "squashfs", "nsfs", "ramfs", "rpc_pipefs"};
    if (kPseudo.contains(volume.fileSystemType()))
        return true;
    const QString root = withSlash(volume.rootPath());
    // The root carries a trailing '/', so "/proc" matches "/proc/" but "/processes" does not.
    // Volumes under /run/media/ are kept.
    for (const char* prefix : {"/proc/", "/sys/", "/dev/", "/run/", "/snap/", "/etc/", "/boot/"}) {
        if (root.startsWith(QLatin1String(prefix)) && !root.startsWith(QLatin1String("/run/media/")))
            return true;
    }
    return false;
}

} // namespace

FolderTree::FolderTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    // The column follows its longest shown name rather than the view's width.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(SkinPalette::kRecess));
    pal.setColor(QPalette::AlternateBase, QColor(SkinPalette::kPanelDark));
    pal.setColor(QPalette::Window, QColor(SkinPalette::kWindow));
    pal.setColor(QPalette::Text, QColor(SkinPalette::kGlyph));
    pal.setColor(QPalette::WindowText, QColor(SkinPalette::kGlyph));
    pal.setColor(QPalette::Highlight, QColor(SkinPalette::kAccentDark));
    pal.setColor(QPalette::HighlightedText, QColor(SkinPalette::kText));
    setPalette(pal);

    connect(this, &QTreeWidget::itemExpanded, this, &FolderTree::load);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // A null current item, as when the tree is cleared, announces nothing.
        if (current)
            Q_EMIT folderChanged(folderOf(current));
    });
    setRootFolders(defaultRootFolders());
}

QStringList FolderTree::defaultRootFolders() {
    QStringList roots{QStringLiteral("/")};
    // When home is "/" itself, it is not listed twice.
    if (!roots.contains(withSlash(QDir::homePath())))
        roots.append(withSlash(QDir::homePath()));
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Invalid, unready and system mounts are skipped. So are roots already listed, such as the
        // "/" volume, and roots that are not folders.
        if (!volume.isValid() || !volume.isReady() || isSystemMount(volume))
            continue;
        const QString root = withSlash(volume.rootPath());
        if (!roots.contains(root) && QFileInfo(root).isDir())
            roots.append(root);
    }
    return roots;
}

QStringList FolderTree::subfolders(const QString& folder) {
    const QDir dir(folder);
    QStringList result;
    const QStringList names =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString& name : names)
        result.append(withSlash(folder) + name + QLatin1Char('/'));
    return result;
}

void FolderTree::setRootFolders(const QStringList& folders) {
    roots_.clear();
    for (const QString& f : folders)
        roots_.append(withSlash(f));
    // Rebuilding clears the current item; with signals blocked, that emits no folderChanged().
    const QSignalBlocker block(this);
    rebuild();
}

void FolderTree::rebuild() {
    // clear() deletes every node, so pointers from itemForFolder() or reveal() do not survive a
    // rebuild.
    clear();
    const QString home = withSlash(QDir::homePath());
    for (const QString& root : roots_) {
        QTreeWidgetItem* item = addFolderItem(nullptr, root);
        if (root == QLatin1String("/")) {
            item->setText(0, QStringLiteral("/"));
            item->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
        } else if (root == home) {
            item->setText(0, QStringLiteral("Carpeta personal"));
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirHomeIcon));
        } else {
            const QStorageInfo volume(root);
            // A volume's display name is used unless it is empty or just the root path again.
            const QString name = volume.isValid() ? volume.displayName() : QString();
            if (!name.isEmpty() && withSlash(name) != root)
                item->setText(0, name);
            else
                item->setText(0, root);
            item->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
        }
    }
}

QTreeWidgetItem* FolderTree::addFolderItem(QTreeWidgetItem* parent, const QString& folder, int index) {
    auto* item = new QTreeWidgetItem;
    const QString name = QDir(folder).dirName();
    item->setText(0, name.isEmpty() ? folder : name);
    item->setToolTip(0, folder);
    item->setData(0, kPathRole, folder);
    item->setData(0, kLoadedRole, false);
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    // The arrow comes from a quick look at the disk, before the children exist.
    item->setChildIndicatorPolicy(hasSubfolders(folder) ? QTreeWidgetItem::ShowIndicator
                                                        : QTreeWidgetItem::DontShowIndicator);
    if (parent) {
        if (index < 0)
            parent->addChild(item);
        else
            parent->insertChild(index, item);
    } else {
        addTopLevelItem(item);
    }
    return item;
}

QString FolderTree::folderOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kPathRole).toString() : QString();
}

bool FolderTree::isLoaded(const QTreeWidgetItem* item) {
    return item && item->data(0, kLoadedRole).toBool();
}

void FolderTree::load(QTreeWidgetItem* item) {
    if (!item || isLoaded(item))
        return;
    // Whatever children the node held are deleted before the read, so none appear twice.
    item->setData(0, kLoadedRole, true);
    qDeleteAll(item->takeChildren());
    const QStringList folders = subfolders(folderOf(item));
    for (const QString& f : folders)
        addFolderItem(item, f);
    // Once the node is read, the arrow follows its real children instead of the first guess.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QString FolderTree::selectedFolder() const {
    return folderOf(currentItem());
}

QTreeWidgetItem* FolderTree::itemForFolder(const QString& folder) const {
    const QString wanted = withSlash(folder);
    QList<QTreeWidgetItem*> pending;
    for (int i = 0; i < topLevelItemCount(); ++i)
        pending.append(topLevelItem(i));
    while (!pending.isEmpty()) {
        QTreeWidgetItem* item = pending.takeLast();
        const QString path = folderOf(item);
        if (path == wanted)
            return item;
        // The search goes into a node only when its path prefixes the wanted one; trailing slashes
        // keep "/home/us/" from matching "/home/user/".
        if (wanted.startsWith(path)) {
            for (int i = 0; i < item->childCount(); ++i)
                pending.append(item->child(i));
        }
    }
    // Nodes not yet read are not searched, so an existing folder can still give null.
    return nullptr;
}

QTreeWidgetItem* FolderTree::reveal(const QString& folder) {
    const QString wanted = withSlash(folder);
    // Only the target is checked on disk; the folders on the way are read through load().
    if (!QFileInfo(wanted).isDir())
        return nullptr;
    // The deepest top node holding the folder (the home folder before "/").
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        const QString root = folderOf(top);
        if (wanted.startsWith(root) && (!node || root.size() > folderOf(node).size()))
            node = top;
    }
    if (!node)
        return nullptr;
    // With roots "/" and "/home/user/", the folder "/home/user/Music/Live/" picks the home node
    // and walks "Music" and then "Live".
    const QStringList parts = wanted.mid(folderOf(node).size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        load(node);
        const QString next = folderOf(node) + part + QLatin1Char('/');
        QTreeWidgetItem* child = nullptr;
        int insertAt = node->childCount();
        for (int i = 0; i < node->childCount(); ++i) {
            const QString name = QDir(folderOf(node->child(i))).dirName();
            if (folderOf(node->child(i)) == next) {
                child = node->child(i);
                break;
            }
            // A missing node goes before the first child whose name sorts after it, ignoring case.
            if (insertAt == node->childCount() && QString::localeAwareCompare(name.toLower(), part.toLower()) > 0)
                insertAt = i;
        }
        // A hidden folder is not listed but may still be asked for: give it a node of its own.
        if (!child)
            child = addFolderItem(node, next, insertAt);
        node->setExpanded(true);
        node = child;
    }
    return node;
}

bool FolderTree::selectFolder(const QString& folder) {
    QTreeWidgetItem* item = reveal(folder);
    if (!item)
        return false;
    // folderChanged() follows from currentItemChanged only when this item differs from the current
    // one.
    setCurrentItem(item);
    scrollToItem(item);
    return true;
}

void FolderTree::refresh() {
    const QString selected = selectedFolder();
    QStringList expanded;
    QList<QTreeWidgetItem*> pending;
    for (int i = 0; i < topLevelItemCount(); ++i)
        pending.append(topLevelItem(i));
    while (!pending.isEmpty()) {
        QTreeWidgetItem* item = pending.takeLast();
        if (item->isExpanded())
            expanded.append(folderOf(item));
        for (int i = 0; i < item->childCount(); ++i)
            pending.append(item->child(i));
    }
    // Sorting puts each folder before the folders inside it, because a path sorts before its
    // extensions.
    std::sort(expanded.begin(), expanded.end());

    QString reselect;
    {
        const QSignalBlocker block(this);
        rebuild();
        for (const QString& f : std::as_const(expanded)) {
            if (QTreeWidgetItem* item = reveal(f)) {
                load(item);
                item->setExpanded(true);
            }
        }
        // A selected folder that has gone gives way to its nearest remaining parent.
        QString candidate = selected;
        while (!candidate.isEmpty()) {
            if (QTreeWidgetItem* item = reveal(candidate)) {
                setCurrentItem(item);
                scrollToItem(item);
                reselect = folderOf(item);
                break;
            }
            // Up one level, "/home/user/Old/" becomes "/home/user/"; the walk ends once the parent
            // no longer changes.
            const QString up = withSlash(QFileInfo(candidate.chopped(1)).path());
            if (up == candidate)
                break;
            candidate = up;
        }
    }
    // Emitted after the blocker is gone, and even when the folder is unchanged, so its listing can
    // be read again. When nothing was reselected, no signal is sent.
    if (!reselect.isEmpty())
        Q_EMIT folderChanged(reselect);
}
