#pragma once

#include <QStringList>
#include <QTreeWidget>

// The explorer's tree of folders: the file-system root, the user's home and the mounted volumes at the top,
// each folder's subfolders read only when it is first expanded. Every folder text ends with '/'. Hidden
// folders are not listed, but selectFolder() still reaches a folder inside one. A folder that cannot be
// read simply has no children.
class FolderTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit FolderTree(QWidget* parent = nullptr);

    // The top nodes shown by default: "/", the home folder and every mounted volume with a folder root.
    static QStringList defaultRootFolders();
    // The subfolders of a folder (full paths with '/'), sorted by name; none when it cannot be read.
    static QStringList subfolders(const QString& folder);

    // Replaces the top nodes (the default ones are set by the constructor).
    void setRootFolders(const QStringList& folders);
    QStringList rootFolders() const { return roots_; }

    // The selected folder with its trailing '/', or empty when nothing is selected.
    QString selectedFolder() const;
    // Opens the tree down to an existing folder and selects it (folderChanged() follows when the selection
    // moves). False, and nothing changes, when the folder does not exist or lies under no top node.
    bool selectFolder(const QString& folder);
    // The node of a folder among the nodes read so far, or null.
    QTreeWidgetItem* itemForFolder(const QString& folder) const;
    // Whether a node's subfolders have been read.
    static bool isLoaded(const QTreeWidgetItem* item);
    // The folder a node stands for.
    static QString folderOf(const QTreeWidgetItem* item);

public Q_SLOTS:
    // Reads the tree again from the disk, keeping the open nodes and the selection where they still exist;
    // announces the selected folder again so its contents can be re-read too.
    void refresh();

Q_SIGNALS:
    // The selected folder changed; path ends with '/'.
    void folderChanged(const QString& path);

private:
    void rebuild();
    void load(QTreeWidgetItem* item);
    QTreeWidgetItem* addFolderItem(QTreeWidgetItem* parent, const QString& folder, int index = -1);
    // Walks from the best top node down to folder, reading nodes on the way; null when it cannot.
    QTreeWidgetItem* reveal(const QString& folder);

    QStringList roots_;
};
