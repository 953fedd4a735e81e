#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One line of the service's search reply, as the result list shows it and as a download starts from it.
struct SearchResult {
    QString nombre;     // the file name as the sharer's server knows it
    QString sizeText;   // "3,375KB"
    QString usuario;    // the sharer's nickname
    QString ping = QStringLiteral("?");
    QString ip;         // the sharer's address, dotted
    QString puerto;     // the sharer's file-server port, decimal
    QString conexiones;
    QString bytes;      // "tamanio" unchanged: the exact size in bytes, decimal
    QString titulo, autor, tipo;

    // Reads one reply line (a comma text of name=value items, Windows-1252). Missing items give empty
    // texts. Throws std::invalid_argument when "tamanio" is not a decimal number.
    static SearchResult fromReplyLine(const QByteArray& line);
    // The reply's lines, split at CR, LF or CR LF; empty lines are skipped.
    static QList<QByteArray> replyLines(const QByteArray& reply);
};
