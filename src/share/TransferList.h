#pragma once

#include "share/DownloadRows.h"
#include "share/UploadRows.h"

#include <QTreeWidget>

class QAction;
class QMenu;

// The transfer list of the Trovamesh page ("Estado de transferencias/descargas"): one row per download or
// upload, read-only, whole-row selection. Columns in order: ID (hidden), Archivo, %, Tamaño, Estado,
// Usuario, IP (hidden), Puerto (hidden), Bytes (hidden), Titulo, Autor, Tipo (hidden). A download row keeps its
// source list in the ID column's data. The popup offers "Eliminar esta descarga"; a double-click asks for the
// row's summary.
class TransferList : public QTreeWidget, public UploadRows, public DownloadRows {
    Q_OBJECT
public:
    enum Column { ColId, ColArchivo, ColPct, ColTamanio, ColEstado, ColUsuario, ColIp, ColPuerto, ColBytes,
                  ColTitulo, ColAutor, ColTipo, ColumnCount };

    explicit TransferList(QWidget* parent = nullptr);

    // The smallest free entry ID; throws std::runtime_error when none is left.
    int newEntryId() const;
    // The row of an entry ID, or null.
    QTreeWidgetItem* entry(int id) const;

    int addUpload(const QByteArray& name, qint64 size, const QByteArray& nickname) override;
    void setUploadProgress(int id, int percent) override;
    void removeUpload(int id) override;

    int entryCount() const override { return topLevelItemCount(); }
    DownloadEntry entryAt(int index) const override;
    int indexOf(int id) const override;
    void appendEntry(const DownloadEntry& entry) override;
    void setEntryState(int id, const QString& state) override;
    void setEntryProgress(int id, const QString& progress) override;
    void removeEntry(int id) override;

    // "Eliminar esta descarga", enabled only while the list holds a row.
    QAction* deleteAction() const { return eliminar_; }

Q_SIGNALS:
    void deleteRequested(int id);
    void summaryRequested(int id);
    // A download row came or went, or took another state (its progress does not count): DownLst.dat follows.
    void downloadAddedOrRemoved();
    void downloadStateChanged(int id, const QString& state);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMenu* popup_;
    QAction* eliminar_;
};
