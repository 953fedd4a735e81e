#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The tag texts the explorer shows beside a song's file name; empty when the file has no tag.
struct ExplorerTags {
    QString titulo;
    QString artista;
    QString album;
};

// The songs of the explorer's folder (lvExplorer): "Archivo", "Titulo", "Artista", "Album" and "BPM", one row per
// song in the order given (sorted by file name by whoever fills it). A folder without songs shows the single
// disabled row "No hay canciones.". Window thread.
class ExplorerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kArchivo, kTitulo, kArtista, kAlbum, kBpm, kColumnCount };

    explicit ExplorerModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // No rows at all (while a folder is being read).
    void clear();
    // The songs of a folder, names with extension; none gives the "No hay canciones." row.
    void setNames(const QStringList& names);
    // The tag texts of the rows from firstRow on.
    void setTags(int firstRow, const QList<ExplorerTags>& tags);
    // The tempo of the song of that file name ("128.0"), once known.
    void setTempo(const QString& name, const QString& bpm);

    // True while the "No hay canciones." row is shown.
    bool showsNoSongs() const { return noSongs_; }
    // The songs listed (the placeholder row is not one).
    int songCount() const { return int(rows_.size()); }
    QString name(int row) const { return rows_.value(row).name; }

    static QString noSongsText() { return QStringLiteral("No hay canciones."); }

private:
    struct Row {
        QString name;
        ExplorerTags tags;
        QString bpm;
    };
    QList<Row> rows_;
    QHash<QString, int> rowOf_;
    bool noSongs_ = false;
};

// Whether the explorer lists a file: its extension, lower-cased and cut to four characters, begins with
// ".mp" or is ".wav"; or it is ".flac" in any letter case.
bool isExplorerSong(const QString& fileName);
