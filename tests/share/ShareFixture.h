#pragma once

#include "share/THiloTM.h"
#include "share/TransferList.h"
#include "support/TempFolder.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

// A data folder with shared songs scanned into SrdFiles.dat and a file server on a port the system picks,
// logged in as "pepe".
class ShareFixture {
public:
    ShareFixture();

    // Writes a song into a shared folder ("music/" unless given) and returns its bytes.
    QByteArray addSong(const QString& relative, qsizetype size, quint32 seed);
    // Writes DirsComp.dat with these folders (relative to the fixture) and scans.
    int shareAndScan(const QStringList& folders = {QStringLiteral("music/")});
    quint16 startServer();

    QString root() const { return folder.path(); }
    QString data() const { return folder.path() + QStringLiteral("home/"); }

    TempFolder folder;
    std::unique_ptr<TransferList> list;
    std::unique_ptr<THiloTM> service;
    QByteArray userName = "pepe";
    int firstPort = 0;
    QStringList questions;
    bool answer = true;
};

QByteArray randomSong(qsizetype size, quint32 seed);
// "trovador 0.mp3" … of about 1.5 MB each in folder (with its trailing '/'), the one folder DirsComp.dat of the
// data folder shares; their bytes, in order.
QList<QByteArray> shareTrovadorSongs(const QString& folder, const QString& data, int count = 3);
