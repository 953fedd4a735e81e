#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>

class ExplorerModel;
class ExplorerView;
class FolderScan;
class FolderTree;
class QLabel;
class QMenu;
class QMimeData;
class SkinButton;
class QSplitter;

// The song explorer, first page of the lower panel: the folder tree dtExplorer and the song list lvExplorer
// side by side in a splitter, with the "Actualizar" button and the status line below. Choosing a folder
// lists its songs with their ID3v1 title, artist and album; the tags are read off the window thread. Songs
// are dragged from the list onto the playlists; a double click asks for the song on deck 1. Window thread.
class ExplorerPage : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerPage(QWidget* parent = nullptr);
    ~ExplorerPage() override;

    // The explorer's folder (DirExp): opens the tree down to it and lists it. A folder that does not exist
    // gives way to the data folder.
    void setFolder(const QString& folder);
    // The folder listed, ending in '/'; empty before any was chosen.
    QString folder() const { return folder_; }

    // The width of the folder tree (Split1).
    int splitterPosition() const { return split_; }
    void setSplitterPosition(int position);

    // F5 and "Actualizar": reads the folder tree again and lists the selected folder again.
    void refresh();

    // The selected songs' paths, in list order.
    QList<QByteArray> selectedPaths() const;
    // What a drag of the selected songs carries; null when none is selected. The caller owns it.
    QMimeData* selectionMimeData() const;

    // A folder is being read (its list or its tags).
    bool isListing() const { return listing_; }

    FolderTree* folderTree() const { return dtExplorer_; }
    ExplorerView* songList() const { return lvExplorer_; }
    ExplorerModel* songModel() const { return model_; }
    QLabel* statusLine() const { return lStatus_; }

Q_SIGNALS:
    // A song was double-clicked: it is to be opened and played on deck 1.
    void playOnDeck1Requested(const QString& path);
    // The folder's songs and tags are all listed.
    void listingFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void listFolder(const QString& folder);
    void finishListing();
    void playSelected();
    void applySplit();

    FolderTree* dtExplorer_;
    ExplorerView* lvExplorer_;
    ExplorerModel* model_;
    QSplitter* splitter_;
    SkinButton* sbActualizar_;
    QLabel* lStatus_;
    QMenu* pmPests_;
    std::unique_ptr<FolderScan> scan_;
    QString folder_;
    int split_ = 160;
    bool listing_ = false;
};
