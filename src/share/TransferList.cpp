/*
 * The transfers list. Downloads and uploads share one tree, and each row is found by its numeric
 * ID, written as decimal text in the hidden ID column. A download row may also keep its source
 * addresses as a QStringList in that column's Qt::UserRole. That is what marks it as a download
 * that can be summarised. Download rows are added through appendEntry and report changes through
 * signals; upload rows are added by addUpload and removed by removeUpload without any signal.
 */
#include "share/TransferList.h"

#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "share/TransferText.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QHeaderView>

TransferList::TransferList(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("lvTransferencias"));
    setToolTip(QStringLiteral("Estado de transferencias/descargas"));
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Archivo"), QStringLiteral("%"), QStringLiteral("Tamaño"),
                     QStringLiteral("Estado"), QStringLiteral("Usuario"), QStringLiteral("IP"),
                     QStringLiteral("Puerto"), QStringLiteral("Bytes"), QStringLiteral("Titulo"),
                     QStringLiteral("Autor"), QStringLiteral("Tipo")});
    for (int column : {ColId, ColIp, ColPuerto, ColBytes, ColTipo})
        setColumnHidden(column, true);
    setColumnWidth(ColArchivo, 160);
    setColumnWidth(ColPct, 40);
    setColumnWidth(ColTamanio, 70);
    setColumnWidth(ColEstado, 90);

    popup_ = new QMenu(this);
    eliminar_ = popup_->addAction(QStringLiteral("Eliminar esta descarga"));
    eliminar_->setObjectName(QStringLiteral("Eliminar1"));
    eliminar_->setEnabled(false);
    // The action only asks for the deletion by ID. The row itself is removed by whoever handles
    // deleteRequested.
    connect(eliminar_, &QAction::triggered, this, [this] {
        if (currentItem() != nullptr)
            Q_EMIT deleteRequested(currentItem()->text(ColId).toInt());
    });
    const auto enable = [this] { eliminar_->setEnabled(topLevelItemCount() > 0); };
    connect(model(), &QAbstractItemModel::rowsInserted, this, enable);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, enable);
    // Rows without source data, such as the ones addUpload makes, never emit summaryRequested.
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item->data(ColId, Qt::UserRole).isValid())
            Q_EMIT summaryRequested(item->text(ColId).toInt());
    });
}

void TransferList::contextMenuEvent(QContextMenuEvent* event) {
    eliminar_->setEnabled(topLevelItemCount() > 0);
    popup_->popup(event->globalPos());
}

// An index outside the list gives a default DownloadEntry; hasSources tells whether the sources
// data was present.
DownloadEntry TransferList::entryAt(int index) const {
    const QTreeWidgetItem* item = topLevelItem(index);
    DownloadEntry e;
    if (item == nullptr)
        return e;
    e.id = item->text(ColId).toInt();
    e.nombre = item->text(ColArchivo);
    e.pctaje = item->text(ColPct);
    e.sizekb = item->text(ColTamanio);
    e.estado = item->text(ColEstado);
    e.user = item->text(ColUsuario);
    e.ip = item->text(ColIp);
    e.puerto = item->text(ColPuerto);
    e.size = item->text(ColBytes);
    e.titulo = item->text(ColTitulo);
    e.autor = item->text(ColAutor);
    e.tipo = item->text(ColTipo);
    const QVariant sources = item->data(ColId, Qt::UserRole);
    e.hasSources = sources.isValid();
    e.ips = sources.toStringList();
    return e;
}

// Answers -1 when no row has that ID.
int TransferList::indexOf(int id) const {
    QTreeWidgetItem* item = entry(id);
    return item == nullptr ? -1 : indexOfTopLevelItem(item);
}

void TransferList::appendEntry(const DownloadEntry& e) {
    auto* item = new QTreeWidgetItem(this);
    item->setText(ColId, QString::number(e.id));
    item->setText(ColArchivo, e.nombre);
    item->setText(ColPct, e.pctaje);
    item->setText(ColTamanio, e.sizekb);
    item->setText(ColEstado, e.estado);
    item->setText(ColUsuario, e.user);
    item->setText(ColIp, e.ip);
    item->setText(ColPuerto, e.puerto);
    item->setText(ColBytes, e.size);
    item->setText(ColTitulo, e.titulo);
    item->setText(ColAutor, e.autor);
    item->setText(ColTipo, e.tipo);
    // The data is stored only when hasSources is set, so entryAt can tell an empty source list
    // from no list at all.
    if (e.hasSources)
        item->setData(ColId, Qt::UserRole, QStringList(e.ips));
    Q_EMIT downloadAddedOrRemoved();
}

// A state equal to the one shown emits nothing, and neither does an unknown ID.
void TransferList::setEntryState(int id, const QString& state) {
    QTreeWidgetItem* item = entry(id);
    if (item == nullptr || item->text(ColEstado) == state)
        return;
    item->setText(ColEstado, state);
    Q_EMIT downloadStateChanged(id, state);
}

void TransferList::removeEntry(int id) {
    QTreeWidgetItem* item = entry(id);
    if (item == nullptr)
        return;
    delete item;
    Q_EMIT downloadAddedOrRemoved();
}

void TransferList::setEntryProgress(int id, const QString& progress) {
    if (QTreeWidgetItem* item = entry(id))
        item->setText(ColPct, progress);
}

// The ID is picked from the texts of the rows now listed. A negative answer from smallestFreeId
// raises noFreeIdMessage instead of returning an ID.
int TransferList::newEntryId() const {
    QByteArrayList ids;
    for (int i = 0; i < topLevelItemCount(); ++i)
        ids.append(topLevelItem(i)->text(ColId).toLatin1());
    const int id = smallestFreeId(ids);
    if (id < 0)
        raiseError(noFreeIdMessage());
    return id;
}

// A linear scan comparing decimal text, so the ID 7 matches only a cell reading exactly "7".
QTreeWidgetItem* TransferList::entry(int id) const {
    const QString text = QString::number(id);
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->text(ColId) == text)
            return topLevelItem(i);
    return nullptr;
}

// Takes a free ID like the downloads do, but it leaves out the source data and emits no signal.
int TransferList::addUpload(const QByteArray& name, qint64 size, const QByteArray& nickname) {
    const int id = newEntryId();
    auto* item = new QTreeWidgetItem(this);
    item->setText(ColId, QString::number(id));
    item->setText(ColArchivo, fromCp1252(name));
    item->setText(ColPct, QStringLiteral("0%"));
    item->setText(ColTamanio, sizeText(size));
    item->setText(ColEstado, QStringLiteral("Transmitiendo"));
    item->setText(ColUsuario, fromCp1252(nickname));
    return id;
}

// The cell is rewritten only when the text changes. For example, 42 becomes "42%", and a second
// call with 42 does nothing.
void TransferList::setUploadProgress(int id, int percent) {
    QTreeWidgetItem* item = entry(id);
    const QString text = QString::number(percent) + QLatin1Char('%');
    if (item != nullptr && item->text(ColPct) != text)
        item->setText(ColPct, text);
}

// An unknown ID deletes nothing and emits no signal.
void TransferList::removeUpload(int id) { delete entry(id); }
