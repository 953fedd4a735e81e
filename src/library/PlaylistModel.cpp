/*
 * Backs the playlist views with a list of PlaylistItem rows and one QItemSelectionModel, owned by
 * the model and shared with every view. Row edits (remove, move, sort) keep that selection on the
 * moved song. Caption edits are stored in VirtIDs.dat through appendVirtId. A TagNotifier signal
 * sends each tag write to retitleSong, which reads that file to leave user-given titles alone.
 * loadFromFile and saveToFile convert between items and PlaylistRecord lists; durationText makes
 * the "mm:ss" text of loaded rows.
 */
#include "library/PlaylistModel.h"

#include "common/Cp1252.h"
#include "common/DataFolder.h"
#include "common/ErrorReporter.h"
#include "library/PlaylistRecords.h"
#include "library/TagNotifier.h"
#include "library/TitleFormat.h"
#include "library/TmCancion.h"

#include <QCollator>
#include <QFile>
#include <QItemSelectionModel>
#include <algorithm>
#include <numeric>

PlaylistModel::PlaylistModel(QObject* parent)
    : QAbstractTableModel(parent), selection_(new QItemSelectionModel(this, this)) {
    applyFormat(2);
    // The connection's lambda runs retitleSong inside guarded, in the same way setData runs
    // rename.
    connect(&TagNotifier::instance(), &TagNotifier::tagWritten, this,
            [this](const QString& path) { guarded([&] { retitleSong(path); }); });
}

int PlaylistModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

int PlaylistModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
    // The alignment answer comes before the validity check. An invalid index has column -1, so it
    // never matches kDuracion.
    if (role == Qt::TextAlignmentRole && index.column() == kDuracion && duracionRight_)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (!index.isValid() || index.row() >= count() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const PlaylistItem& it = items_[index.row()];
    switch (index.column()) {
    case kCaption:
        return it.caption;
    case kDuracion:
        return it.duracion;
    case kPath:
        return QFile::decodeName(it.path);
    case kSegs:
        return QString::number(it.segs);
    default:
        return {};
    }
}

QVariant PlaylistModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kCaption:
        return titleCaption_;
    case kDuracion:
        return QStringLiteral("Duración");
    case kPath:
        return QStringLiteral("Path");
    case kSegs:
        return QStringLiteral("Segs");
    default:
        return {};
    }
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == kCaption)
        f |= Qt::ItemIsEditable;
    return f;
}

bool PlaylistModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the caption column accepts edits; the answer is true whenever the index passes these
    // checks, even when the caption is unchanged.
    if (!index.isValid() || index.column() != kCaption || role != Qt::EditRole || index.row() >= count())
        return false;
    guarded([&] { rename(index.row(), value.toString()); });
    return true;
}

// No bounds check: row must be inside 0..count()-1.
QString PlaylistModel::filePath(int row) const { return QFile::decodeName(items_[row].path); }

void PlaylistModel::appendItems(const QList<PlaylistItem>& items) {
    if (items.isEmpty())
        return;
    // The new rows run from the old count to the old count plus the number added, minus one: 3
    // rows plus 2 items announce rows 3 to 4.
    beginInsertRows({}, count(), count() + int(items.size()) - 1);
    items_.reserve(items_.size() + items.size());
    items_.append(items);
    endInsertRows();
}

void PlaylistModel::clear() {
    beginResetModel();
    items_.clear();
    endResetModel();
}

int PlaylistModel::selectedRow() const {
    const QModelIndexList sel = selection_->selectedIndexes();
    return sel.isEmpty() ? -1 : sel.front().row();
}

void PlaylistModel::select(int row) {
    if (row < 0 || row >= count()) {
        selection_->clear();
        return;
    }
    selection_->setCurrentIndex(index(row, kCaption),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int PlaylistModel::removeSelected() {
    const int row = selectedRow();
    if (row < 0)
        return -1;
    beginRemoveRows({}, row, row);
    items_.removeAt(row);
    endRemoveRows();
    if (count() == 0) {
        selection_->clear();
        return -1;
    }
    // The song that moved into the removed row is selected, or the new last row when the last was
    // removed: with 5 rows, removing row 4 leaves 4 rows and selects row 3.
    const int next = std::min(row, count() - 1);
    select(next);
    return next;
}

int PlaylistModel::moveSelectedUp() {
    const int row = selectedRow();
    if (row <= 0)
        return -1;
    // The swap is announced as a data change over both rows and every column, not as a row move,
    // so select moves the selection to the song's new row.
    items_.swapItemsAt(row, row - 1);
    Q_EMIT dataChanged(index(row - 1, 0), index(row, kColumnCount - 1));
    select(row - 1);
    return row - 1;
}

int PlaylistModel::moveSelectedDown() {
    const int row = selectedRow();
    if (row < 0 || row >= count() - 1)
        return -1;
    items_.swapItemsAt(row, row + 1);
    Q_EMIT dataChanged(index(row, 0), index(row + 1, kColumnCount - 1));
    select(row + 1);
    return row + 1;
}

void PlaylistModel::sortByCaption() {
    if (count() < 2)
        return;
    QCollator collator; // the system locale
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // The sort works on row numbers, not items, so it can record where each old row ends up.
    // stable_sort keeps rows with equal captions in their old order.
    std::vector<int> order(static_cast<std::size_t>(count()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(items_[a].caption, items_[b].caption) < 0; });

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    QList<PlaylistItem> sorted;
    sorted.reserve(count());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.append(items_[order[i]]);
        // newRowOf is the inverse of order. For order 2,0,1, old row 2 becomes row 0 and old row 0
        // becomes row 1, so newRowOf is 1,2,0.
        newRowOf[std::size_t(order[i])] = int(i);
    }
    items_ = std::move(sorted);
    // Persistent indexes, the selection's among them, still hold old row numbers here; they are
    // moved only through changePersistentIndexList.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& idx : from)
        to.append(index(newRowOf[std::size_t(idx.row())], idx.column()));
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void PlaylistModel::rename(int row, const QString& caption) {
    // An unchanged caption returns before anything is written, so it adds no record to
    // VirtIDs.dat.
    if (row < 0 || row >= count() || items_[row].caption == caption)
        return;
    // The caption is changed and announced before the file write, so a throw from appendVirtId
    // leaves the new caption in place.
    items_[row].caption = caption;
    Q_EMIT dataChanged(index(row, kCaption), index(row, kCaption));
    const QByteArray& path = items_[row].path;
    // The record keys on the bare file name after the last '/'. A path without '/' gives
    // lastIndexOf -1, so the whole path is used. The title is encoded to at most kRecordTextMax
    // bytes.
    appendVirtId(dataFolder(), path.mid(path.lastIndexOf('/') + 1), encodeTitle(caption, kRecordTextMax));
}

int PlaylistModel::selectCancion(int index) {
    if (index < 0 || index >= count()) {
        select(-1);
        return -1;
    }
    select(index);
    // With 10 rows, index 3 answers 4 and index 9 answers 9.
    return index + 1 < count() ? index + 1 : index;
}

void PlaylistModel::applyFormat(int formato) {
    const TitleFormat f = titleFormat(formato);
    plantilla_ = f.plantilla;
    setTitleCaption(f.caption);
}

void PlaylistModel::setTitleCaption(const QString& caption) {
    titleCaption_ = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, kCaption, kCaption);
}

QString PlaylistModel::dataFolder() const { return dataFolder_.isEmpty() ? ::dataFolder() : dataFolder_; }

QString PlaylistModel::durationText(std::int32_t segs) {
    // "%.2d" pads to at least two digits without capping them: 75 gives "01:15" and 6000 gives
    // "100:00".
    return QString::asprintf("%.2d:%.2d", int(segs / 60), int(segs % 60));
}

void PlaylistModel::loadFromFile(const QString& path) {
    // The records are read and converted before the reset, so a throw from readRecordFile leaves
    // the model as it was.
    const QList<PlaylistRecord> records = readRecordFile(path);
    QList<PlaylistItem> loaded;
    loaded.reserve(records.size());
    for (const PlaylistRecord& r : records)
        loaded.append({decodeTitle(r.title), durationText(r.segs), r.path, r.segs});
    beginResetModel();
    items_ = std::move(loaded);
    endResetModel();
}

void PlaylistModel::saveToFile(const QString& path) const {
    // The user was told at start-up; failing here would also stop the settings saved after the list.
    if (!protectedFile_.isEmpty() && path == protectedFile_)
        return;
    QList<PlaylistRecord> records;
    records.reserve(items_.size());
    for (const PlaylistItem& it : items_)
        records.append({it.path, encodeTitle(it.caption, kRecordTextMax), it.segs});
    writeRecordFile(path, records);
}

void PlaylistModel::retitleSong(const QString& path) {
    // Rows are found by an exact match of the path bytes; every row holding the song is retitled.
    const QByteArray bytes = QFile::encodeName(path);
    QList<int> rows;
    for (int row = 0; row < count(); ++row)
        if (items_[row].path == bytes)
            rows.append(row);
    if (rows.isEmpty())
        return;
    const QByteArray fileName = bytes.mid(bytes.lastIndexOf('/') + 1);
    // An unreadable VirtIDs.dat throws before any row changes: a title of the user's might be in it.
    for (const PlaylistRecord& edit : readRecordFile(virtIdsPath(dataFolder())))
        if (edit.path == fileName)
            return;
    TmCancion cancion;
    // A song whose tag LeeCancion cannot read keeps its captions.
    if (!LeeCancion(path, cancion))
        return;
    const QString caption = FormateaTitulo(plantilla_, cancion);
    for (int row : rows) {
        items_[row].caption = caption;
        Q_EMIT dataChanged(index(row, kCaption), index(row, kCaption));
    }
}
