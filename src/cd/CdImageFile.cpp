#include "cd/CdImageFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cdio/cdio.h>

namespace {

// The .toc's bytes with every relative data file name prefixed by folder (file-system bytes, ending in '/');
// empty when none is relative. Latin-1 carries each byte through unchanged.
QByteArray withAbsoluteFiles(const QByteArray& toc, const QByteArray& folder) {
    static const QRegularExpression fileLine(QStringLiteral(R"re(\b(AUDIOFILE|DATAFILE|FILE)\s+"([^"]*)")re"));
    if (folder.contains('"') || folder.contains('\\'))
        return {}; // could not stand between the quotes as it is
    const QString text = QString::fromLatin1(toc);
    QByteArray out;
    qsizetype copied = 0;
    bool changed = false;
    for (auto it = fileLine.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2);
        if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
            continue;
        out += toc.mid(copied, m.capturedStart(2) - copied) + folder;
        copied = m.capturedStart(2);
        changed = true;
    }
    if (!changed)
        return {};
    return out + toc.mid(copied);
}

} // namespace

CdIo_t* openCdImage(const std::string& path) {
    const QString image = QFile::decodeName(QByteArray::fromStdString(path));
    if (QFileInfo(image).suffix().compare(QLatin1String("toc"), Qt::CaseInsensitive) != 0)
        return cdio_open(path.c_str(), DRIVER_UNKNOWN);
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray folder = QFile::encodeName(QFileInfo(image).absolutePath() + QLatin1Char('/'));
    const QByteArray rewritten = withAbsoluteFiles(file.readAll(), folder);
    if (rewritten.isEmpty())
        return cdio_open(path.c_str(), DRIVER_CDRDAO);
    // libcdio reads the data file names while it opens the image; the copy is needed only that long.
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/sonaro-XXXXXX.toc"));
    if (!copy.open() || copy.write(rewritten) != rewritten.size() || !copy.flush())
        return nullptr;
    return cdio_open(QFile::encodeName(copy.fileName()).constData(), DRIVER_CDRDAO);
}
