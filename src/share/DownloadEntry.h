#pragma once

#include <QList>
#include <QString>

// One row of the transfer list, as the scheduler and DownLst.dat see it. Uploads are rows too ("Transmitiendo",
// no source list).
struct DownloadEntry {
    int id = 0;
    QString nombre;  // file name, no folder
    QString pctaje;  // "50%"
    QString sizekb;  // "3,375KB"
    QString estado;  // state text
    QString user;    // the sharer's nickname
    QString ip;      // the sharer's address, dotted
    QString puerto;  // the sharer's file-server port
    QString size;    // exact size in bytes, decimal
    QString titulo, autor, tipo;
    bool hasSources = true; // download entries own a source list; uploads have none
    QList<QString> ips;     // the source list

    bool isUpload() const { return estado == QLatin1String("Transmitiendo"); }
};
