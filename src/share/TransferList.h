#pragma once

#include "share/UploadRows.h"

#include <QTreeWidget>

// The transfer list of the Trovamesh page ("Estado de transferencias/descargas"): one row per download or
// upload, read-only, whole-row selection. Columns in order: ID (hidden), Archivo, %, Tamaño, Estado,
// Usuario, IP (hidden), Puerto (hidden), Bytes (hidden), Titulo, Autor, Tipo (hidden).
class TransferList : public QTreeWidget, public UploadRows {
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
};
