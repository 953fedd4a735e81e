#include "share/TransferList.h"

#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "share/TransferText.h"

#include <QFile>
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
}

int TransferList::newEntryId() const {
    QByteArrayList ids;
    for (int i = 0; i < topLevelItemCount(); ++i)
        ids.append(topLevelItem(i)->text(ColId).toLatin1());
    const int id = smallestFreeId(ids);
    if (id < 0)
        raiseError(noFreeIdMessage());
    return id;
}

QTreeWidgetItem* TransferList::entry(int id) const {
    const QString text = QString::number(id);
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->text(ColId) == text)
            return topLevelItem(i);
    return nullptr;
}

int TransferList::addUpload(const QByteArray& name, qint64 size, const QByteArray& nickname) {
    const int id = newEntryId();
    auto* item = new QTreeWidgetItem(this);
    item->setText(ColId, QString::number(id));
    item->setText(ColArchivo, QFile::decodeName(name)); // a file-system name
    item->setText(ColPct, QStringLiteral("0%"));
    item->setText(ColTamanio, sizeText(size));
    item->setText(ColEstado, QStringLiteral("Transmitiendo"));
    item->setText(ColUsuario, fromCp1252(nickname));
    return id;
}

void TransferList::setUploadProgress(int id, int percent) {
    QTreeWidgetItem* item = entry(id);
    const QString text = QString::number(percent) + QLatin1Char('%');
    if (item != nullptr && item->text(ColPct) != text)
        item->setText(ColPct, text);
}

void TransferList::removeUpload(int id) { delete entry(id); }
