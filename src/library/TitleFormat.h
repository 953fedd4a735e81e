#pragma once

#include <QString>

struct TmCancion;

// Expands a title format: "%" and three decimal digits is a code (000 "%", 001 title or file name, 002 artist
// or "Sin artista", 003 album or "Sin álbum", 004 file name, 005 folder with its separator); any other "%"
// is copied together with the characters after it.
QString FormateaTitulo(const QString& format, const TmCancion& cancion);

// A deck's title format (setting Formato1/Formato2): the template and the caption of the title column.
struct TitleFormat {
    QString plantilla;
    QString caption;
};
TitleFormat titleFormat(int formato);

// The file name part of a path (after the last separator), and the folder part with its separator.
QString fileNamePart(const QString& path);
QString folderPart(const QString& path);
