/*
 * Table model of a folder's songs. setNames replaces every row and rebuilds rowOf_, a name-to-row
 * index. setTags fills the tag columns of a block of rows as slices arrive, and setTempo updates
 * one row's BPM by file name. An empty name list turns on noSongs_, which shows a single
 * placeholder row with text only in the Archivo column and with no item flags. isExplorerSong is
 * the extension test for which files count as songs.
 */
#include "library/ExplorerModel.h"

ExplorerModel::ExplorerModel(QObject* parent) : QAbstractTableModel(parent) {}

int ExplorerModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // The placeholder counts as one row even though songCount() is 0.
    return noSongs_ ? 1 : songCount();
}

int ExplorerModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ExplorerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    if (noSongs_)
        return index.column() == kArchivo ? QVariant(noSongsText()) : QVariant();
    // An index past the rows gets no data instead of reading out of range.
    if (index.row() >= songCount())
        return {};
    const Row& r = rows_[index.row()];
    switch (index.column()) {
    case kArchivo:
        return r.name;
    case kTitulo:
        return r.tags.titulo;
    case kArtista:
        return r.tags.artista;
    case kAlbum:
        return r.tags.album;
    case kBpm:
        return r.bpm;
    default:
        return {};
    }
}

QVariant ExplorerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kArchivo:
        return QStringLiteral("Archivo");
    case kTitulo:
        return QStringLiteral("Titulo");
    case kArtista:
        return QStringLiteral("Artista");
    case kAlbum:
        return QStringLiteral("Album");
    case kBpm:
        return QStringLiteral("BPM");
    default:
        return {};
    }
}

Qt::ItemFlags ExplorerModel::flags(const QModelIndex& index) const {
    // The placeholder has no flags, so it cannot be selected or dragged and never turns into a
    // path.
    if (!index.isValid() || noSongs_)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

void ExplorerModel::clear() {
    beginResetModel();
    rows_.clear();
    rowOf_.clear();
    noSongs_ = false;
    endResetModel();
}

void ExplorerModel::setNames(const QStringList& names) {
    beginResetModel();
    rows_.clear();
    rowOf_.clear();
    rows_.reserve(names.size());
    for (const QString& n : names) {
        // If a name appears twice, the later row replaces the first in rowOf_, so setTempo reaches
        // only the last one.
        rowOf_.insert(n, int(rows_.size()));
        rows_.append({n, {}, {}});
    }
    // Set inside the reset so that views see the placeholder row and the row count change
    // together.
    noSongs_ = rows_.isEmpty();
    endResetModel();
}

void ExplorerModel::setTags(int firstRow, const QList<ExplorerTags>& tags) {
    // A start outside the rows or an empty slice changes nothing and emits nothing.
    if (firstRow < 0 || tags.isEmpty() || firstRow >= songCount())
        return;
    // Extra tags are dropped. For example, with 250 songs, firstRow 200 and 200 tags, last is
    // min(250, 400) - 1 = 249, so only the first 50 tags are used.
    const int last = std::min(songCount(), firstRow + int(tags.size())) - 1;
    for (int r = firstRow; r <= last; ++r)
        rows_[r].tags = tags[r - firstRow];
    // Only the Titulo through Album columns are reported as changed. Archivo and BPM keep their
    // values.
    Q_EMIT dataChanged(index(firstRow, kTitulo), index(last, kAlbum), {Qt::DisplayRole});
}

bool isExplorerSong(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // Lower-casing comes first, so "X.MP3" gives ".mp3". The four-character cut lets ".mpeg" and
    // ".wave" pass, while ".flac" is compared in full.
    const QString ext = fileName.mid(dot).toLower();
    const QString ext4 = ext.left(4);
    return ext4.startsWith(QLatin1String(".mp")) || ext4 == QLatin1String(".wav") || ext == QLatin1String(".flac");
}

void ExplorerModel::setTempo(const QString& name, const QString& bpm) {
    const auto it = rowOf_.constFind(name);
    // Unknown names and unchanged tempos emit no dataChanged.
    if (it == rowOf_.constEnd() || rows_[*it].bpm == bpm)
        return;
    rows_[*it].bpm = bpm;
    Q_EMIT dataChanged(index(*it, kBpm), index(*it, kBpm));
}
