#include "BannerFiles.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

// The banner's resource lives in a static library, whose resources start only when asked.
static void initBannerResource() { Q_INIT_RESOURCE(banner); }

namespace {
QByteArray readSmall(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly) || file.size() > BannerFiles::kMaxFile)
        throw std::runtime_error(("cannot read " + path).toStdString());
    return file.readAll();
}
} // namespace

BannerFiles::BannerFiles(const QString& folder) {
    if (folder.isEmpty()) {
        // The resource is registered before the first read of a :/ path.
        initBannerResource();
        banner_ = readSmall(QStringLiteral(":/trovamesh/dbanner.gif"));
        return;
    }
    if (!QDir(folder).exists())
        throw std::runtime_error(("no banner folder " + folder).toStdString());
    custom_ = true;
    banner_ = readSmall(QDir(folder).filePath(QStringLiteral("dbanner.gif")));
    link_ = readSmall(QDir(folder).filePath(QStringLiteral("durl.txt")));
}

QByteArray BannerFiles::link(const QByteArray& host) const {
    if (custom_)
        return link_;
    QByteArray safeHost;
    for (char c : host)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
            c == ':' || c == '[' || c == ']')
            safeHost += c;
    if (safeHost.isEmpty())
        safeHost = "localhost";
    return "http://" + safeHost + "/\r\n";
}

QByteArray BannerFiles::homePage() {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Trovamesh</title></head>\n"
           "<body><h1>Trovamesh</h1><p>Una comunidad para compartir m&uacute;sica con Sonaro.</p></body></html>\n";
}
