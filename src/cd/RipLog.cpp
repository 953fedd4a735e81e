/*
 * Turns a rip's header and its per-track reports into the text of its log and of its cue sheet,
 * and picks the base name both files share. The log gives the drive, the settings and the table of
 * contents with the disc IDs, then each track's figures and status, and ends with a count of
 * inexact tracks. The cue sheet points each track at a file of its own, starting at time zero.
 * Sector counts become times at 75 sectors a second.
 */
#include "cd/RipLog.h"

#include "cd/DiscIds.h"
#include "cd/RipFileName.h"
#include "common/Version.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// Minutes, seconds and leftover sectors, with a dot before the sectors: 4500 sectors are 60
// seconds, so "01:00.00".
QString msf(std::int32_t frames) {
    return QString::asprintf("%02d:%02d.%02d", frames / 75 / 60, frames / 75 % 60, frames % 75);
}

// The same split as msf, but with colons between all three fields, as the cue sheet writes it.
QString cueTime(std::int32_t frames) {
    return QString::asprintf("%02d:%02d:%02d", frames / 75 / 60, frames / 75 % 60, frames % 75);
}

QString hex(std::uint32_t value) {
    return QString::asprintf("%08X", value);
}

// An image shows only its file name. A drive shows its vendor and product, each only when not
// empty, then its device in parentheses.
QString driveText(const CdDriveInfo& drive) {
    if (drive.image)
        return QStringLiteral("imagen ") + QFileInfo(QString::fromStdString(drive.device)).fileName();
    QStringList words;
    for (const std::string& w : {drive.vendor, drive.product})
        if (!w.empty())
            words << QString::fromStdString(w);
    words << QStringLiteral("(%1)").arg(QString::fromStdString(drive.device));
    return words.join(QLatin1Char(' '));
}

// Double quotes inside the text become single quotes, so the quoted field cannot end early.
QString quoted(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('"'), QLatin1Char('\''));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

} // namespace

// Slashes, backslashes and control characters become '_', so "AC/DC" gives "AC_DC". An empty
// result, ".", or ".." falls back to "Rip".
QString ripLogBaseName(const QString& album) {
    QString name = album;
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    name = fitFileName(name, QStringLiteral(".log")); // the cue sheet's ".cue" is as long
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Rip");
    return name;
}

// Counts the tracks not marked exact. An empty list also gets the "all exact" sentence.
QString ripLogVerdict(const std::vector<RipLogTrack>& tracks) {
    int inexact = 0;
    for (const RipLogTrack& t : tracks)
        if (!t.exact)
            ++inexact;
    if (inexact == 0)
        return QStringLiteral("Todas las pistas son exactas.");
    return inexact == 1 ? QStringLiteral("Una pista no es exacta.")
                        : QStringLiteral("%1 pistas no son exactas.").arg(inexact);
}

QString ripLogText(const RipLogHeader& header, const std::vector<RipLogTrack>& tracks) {
    QStringList lines;
    lines << QStringLiteral("Sonaro %1 - registro de extracción").arg(QString::fromUtf8(sonaroVersion()));
    lines << QStringLiteral("Fecha: ") + header.when.toString(Qt::ISODate);
    lines << QStringLiteral("Unidad: ") + driveText(header.drive);
    // Only a positive offset gets an explicit "+", since arg writes the minus of a negative one
    // and zero takes no sign: 30 gives "+30 muestras".
    lines << QStringLiteral("Desplazamiento de lectura: %1%2 muestras")
                 .arg(header.offset > 0 ? QStringLiteral("+") : QString())
                 .arg(header.offset);
    lines << QStringLiteral("Extracción verificada: ") +
                 (header.verify ? QStringLiteral("sí (dos lecturas)") : QStringLiteral("no"));
    lines << QStringLiteral("Formato: ") + header.format;
    if (!header.artist.isEmpty())
        lines << QStringLiteral("Artista: ") + header.artist;
    if (!header.album.isEmpty())
        lines << QStringLiteral("Álbum: ") + header.album;
    lines << QString();
    lines << QStringLiteral("Tabla de contenidos");
    lines << QStringLiteral("  Pista   Inicio   Duración  Sectores (inicio - fin)");
    for (const CdToc::Track& t : header.toc.tracks) {
        // A track's end is the first sector after it, so the last sector shown is end - 1.
        lines << QString::asprintf("  %5d  %s  %s  %8d - %d", t.number, qPrintable(msf(t.start)),
                                   qPrintable(msf(t.end - t.start)), t.start, t.end - 1) +
                     (t.data ? QStringLiteral(" datos") : QString());
    }
    // The disc IDs are written only when the table of contents could be read.
    if (!header.toc.tracks.empty()) {
        const DiscIds ids = discIds(header.toc);
        lines << QStringLiteral("ID de disco AccurateRip: ") + ids.accurateRipText();
        lines << QStringLiteral("ID de disco freedb: ") + ids.freedbText();
    }
    for (const RipLogTrack& t : tracks) {
        lines << QString();
        lines << QStringLiteral("Pista %1").arg(t.track);
        lines << QStringLiteral("  Archivo: ") + t.file;
        if (!t.read.crcs.empty()) {
            // The peak as a share of 32768: a peak of 16384 prints "50.0 %".
            lines << QString::asprintf("  Nivel de pico: %.1f %%", t.read.peak * 100.0 / 32768.0);
            for (std::size_t i = 0; i < t.read.crcs.size(); ++i) {
                // With verification the CRCs alternate copy and verification, so index 0 is copy
                // 1, index 1 is verification 1, and index 2 is copy 2. Without it, each one is
                // copy i + 1.
                const bool copy = !header.verify || i % 2 == 0;
                lines << QStringLiteral("  CRC32 %1 %2: %3")
                             .arg(copy ? QStringLiteral("de la copia") : QStringLiteral("de la verificación"))
                             .arg(i / (header.verify ? 2 : 1) + 1)
                             .arg(hex(t.read.crcs[i]));
            }
            lines << QStringLiteral("  AccurateRip v1: ") + hex(t.read.accurateRipV1);
            lines << QStringLiteral("  AccurateRip v2: ") + hex(t.read.accurateRipV2);
            if (t.read.counted)
                lines << QStringLiteral("  Paranoia: %1 saltos, %2 reparaciones, %3 derivas")
                             .arg(t.read.counts.skips)
                             .arg(t.read.counts.repairs)
                             .arg(t.read.counts.drifts);
        }
        if (t.read.mismatch)
            lines << QStringLiteral("  Copia sin verificar: las lecturas nunca coincidieron");
        lines << QStringLiteral("  Estado: ") + t.status;
    }
    lines << QString();
    lines << ripLogVerdict(tracks);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString ripCueText(const RipLogHeader& header, const std::vector<RipLogTrack>& tracks) {
    QStringList lines;
    // As in the log, the disc ID lines need a table of contents.
    if (!header.toc.tracks.empty()) {
        const DiscIds ids = discIds(header.toc);
        lines << QStringLiteral("REM DISCID ") + ids.freedbText().toUpper();
        lines << QStringLiteral("REM ACCURATERIPID ") + ids.accurateRipText();
    }
    lines << QStringLiteral("REM COMMENT \"Sonaro %1\"").arg(QString::fromUtf8(sonaroVersion()));
    if (!header.artist.isEmpty())
        lines << QStringLiteral("PERFORMER ") + quoted(header.artist);
    if (!header.album.isEmpty())
        lines << QStringLiteral("TITLE ") + quoted(header.album);
    for (const RipLogTrack& t : tracks) {
        // The type follows the extension: ".mp3" in any case gives MP3, and any other file is
        // written as WAVE.
        const bool mp3 = t.file.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive);
        lines << QStringLiteral("FILE %1 %2")
                     .arg(quoted(t.file), mp3 ? QStringLiteral("MP3") : QStringLiteral("WAVE"));
        lines << QString::asprintf("  TRACK %02d AUDIO", t.track);
        // The title is the file name without its last extension, so "Pista 3.mp3" gives "Pista 3".
        lines << QStringLiteral("    TITLE ") + quoted(QFileInfo(t.file).completeBaseName());
        // Each track is a file of its own, so its index 01 always sits at the file's start.
        lines << QStringLiteral("    INDEX 01 ") + cueTime(0);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
