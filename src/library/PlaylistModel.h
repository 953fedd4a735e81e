#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

class QItemSelectionModel;

// One song of a playlist.
struct PlaylistItem {
    QString caption;     // the display title
    QString duracion;    // "mm:ss", empty for songs added in this run
    QByteArray path;     // file-system bytes, as the playlist file keeps them
    std::int32_t segs = 0;
};

// A deck's playlist: one row per song with the columns caption, "Duración", "Path" and "Segs", and one
// selected song at most. Views show it; every other part of the program works on this model. Window thread.
class PlaylistModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kCaption, kDuracion, kPath, kSegs, kColumnCount };

    explicit PlaylistModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Editing the caption renames the song (see rename); errors go to the error reporter.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    int count() const { return int(items_.size()); }
    const PlaylistItem& item(int row) const { return items_[row]; }
    const QList<PlaylistItem>& items() const { return items_; }
    // The song's path as a file name for QFile.
    QString filePath(int row) const;

    // Adds songs at the end in one insertion, so views redraw once.
    void appendItems(const QList<PlaylistItem>& items);
    void clear();

    // The one selection, shared with the views that show this model.
    QItemSelectionModel* selectionModel() const { return selection_; }
    int selectedRow() const;
    void select(int row); // -1 selects nothing

    // Removes the selected song and selects the one now in its place, or the new last one. Answers the row
    // now selected, or -1.
    int removeSelected();
    // Swaps the selected song with the one above/below; the selection follows it. Answers its new row or -1.
    int moveSelectedUp();
    int moveSelectedDown();
    // Sorts once by caption, locale-aware and case-sensitive; the selection stays on its song.
    void sortByCaption();
    // Gives a song a new caption; when it differs from the old one the edit is appended to VirtIDs.dat.
    // The caption changes even when that file cannot be written (the error is thrown afterwards).
    void rename(int row, const QString& caption);

    // The start-up selection rule for Cancion1/Cancion2: an index inside the list is selected and the answer is
    // the row to scroll into view (the next one, or itself when last); otherwise nothing is selected and -1.
    int selectCancion(int index);

    // The deck's title format: the template used for songs added from now on, and the title column's caption.
    void applyFormat(int formato);
    const QString& plantilla() const { return plantilla_; }
    void setPlantilla(const QString& plantilla) { plantilla_ = plantilla; }
    const QString& titleCaption() const { return titleCaption_; }
    void setTitleCaption(const QString& caption);

    // Deck 1 shows its "Duración" column right-aligned.
    void setDuracionRightAligned(bool on) { duracionRight_ = on; }

    // Where VirtIDs.dat lives (ending in '/'); the program's data folder unless set.
    QString dataFolder() const;
    void setDataFolder(const QString& folder) { dataFolder_ = folder; }

    // PList1.dat / PList2.dat: replaces the list with the file's records (a missing file gives an empty list),
    // and writes the list as records. Both throw std::runtime_error on file errors.
    void loadFromFile(const QString& path);
    void saveToFile(const QString& path) const;
    // A file the list could not read and could not move aside: saveToFile leaves it alone.
    void setProtectedFile(const QString& path) { protectedFile_ = path; }

    // After a tag write: rows of that song take a title made from the new tag with the current template,
    // except where the user gave the song a title of its own (VirtIDs.dat).
    void retitleSong(const QString& path);

    // "mm:ss" of a count of seconds.
    static QString durationText(std::int32_t segs);

private:
    QList<PlaylistItem> items_;
    QItemSelectionModel* selection_;
    QString plantilla_;
    QString titleCaption_;
    QString dataFolder_;
    QString protectedFile_;
    bool duracionRight_ = false;
};
