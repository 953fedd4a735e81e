/*
 * Turns a title template into a playlist caption by replacing percent codes with a song's texts.
 * It also maps each deck's format setting to its template and column caption. Path parts are split
 * at the last '/' only.
 */
#include "library/TitleFormat.h"

#include "library/TmCancion.h"

// With no '/', lastIndexOf gives -1, so the whole path is the file name and the folder part is
// empty.
QString fileNamePart(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString folderPart(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString FormateaTitulo(const QString& format, const TmCancion& cancion) {
    QString out;
    out.reserve(format.size() + 32);
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out.append(c);
            ++i;
            continue;
        }
        // Near the end of the template fewer than three characters may follow; i still moves past
        // them, and the default case copies them back after the "%".
        const QString digits = format.mid(i + 1, 3);
        i += 1 + digits.size();
        int code = -1;
        // isDigit also accepts digits of other scripts, so the ASCII check leaves those as plain
        // text. Example: "%02" or "%0a1" give code -1 and are copied unchanged.
        if (digits.size() == 3 && digits[0].isDigit() && digits[1].isDigit() && digits[2].isDigit() &&
            digits[0].unicode() < 128 && digits[1].unicode() < 128 && digits[2].unicode() < 128)
            code = digits.toInt();
        switch (code) {
        case 0:
            out.append(QLatin1Char('%'));
            break;
        case 1:
            // Example with "%002 - %001", artist "X" and an empty title on "/m/a.mp3": "X -
            // a.mp3".
            out.append(cancion.Titulo.isEmpty() ? fileNamePart(cancion.Archivo) : cancion.Titulo);
            break;
        case 2:
            out.append(cancion.Artista.isEmpty() ? QStringLiteral("Sin artista") : cancion.Artista);
            break;
        case 3:
            out.append(cancion.Album.isEmpty() ? QStringLiteral("Sin álbum") : cancion.Album);
            break;
        case 4:
            out.append(fileNamePart(cancion.Archivo));
            break;
        case 5:
            out.append(folderPart(cancion.Archivo));
            break;
        default:
            out.append(QLatin1Char('%'));
            out.append(digits);
            break;
        }
    }
    return out;
}

TitleFormat titleFormat(int formato) {
    switch (formato) {
    case 0:
        return {QStringLiteral("%003"), QStringLiteral("Álbum")};
    case 1:
        return {QStringLiteral("%002"), QStringLiteral("Artista")};
    case 3:
        return {QStringLiteral("%002 - %001 - %003"), QStringLiteral("Artista - Titulo - Álbum")};
    case 4:
        return {QStringLiteral("%004"), QStringLiteral("Archivo")};
    case 5:
        return {QStringLiteral("%001"), QStringLiteral("Titulo")};
    case 6:
        return {QStringLiteral("%001 - %003"), QStringLiteral("Titulo - Álbum")};
    // Format 2 and any value not listed use "Artista - Titulo".
    default:
        return {QStringLiteral("%002 - %001"), QStringLiteral("Artista - Titulo")};
    }
}
