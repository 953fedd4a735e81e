/*
 * Lists CD drives: libcdio's hardware drives first, then disc images named in SONARO_CD_IMAGES.
 * Each entry gets its vendor and product from libcdio's hardware info wherever the drive or image
 * opens.
 */
#include "cd/CdDrives.h"

#include "cd/CdImageFile.h"
#include "cd/CdLibrary.h"

#include <QFile>
#include <QFileInfo>

#include <cdio/cdio.h>

namespace {

// Strips spaces at both ends only: "  ABC  " gives "ABC", and a string of spaces alone gives an
// empty string.
std::string trimmed(const char* text) {
    std::string s(text);
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Vendor and product as the drive answers its inquiry; an image answers for the driver that reads it.
void readInquiry(CdDriveInfo& drive) {
    CdIo_t* cdio = drive.image ? openCdImage(drive.device) : cdio_open(drive.device.c_str(), DRIVER_DEVICE);
    // A device or image that will not open leaves vendor and product empty.
    if (cdio == nullptr)
        return;
    cdio_hwinfo_t info{};
    if (cdio_get_hwinfo(cdio, &info)) {
        drive.vendor = trimmed(info.psz_vendor);
        drive.product = trimmed(info.psz_model);
    }
    cdio_destroy(cdio);
}

} // namespace

std::vector<CdDriveInfo> GetCDList() {
    CdLibrary::init();
    std::vector<CdDriveInfo> drives;
    if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
        for (char** d = devices; *d != nullptr; ++d) {
            CdDriveInfo drive;
            drive.device = *d;
            readInquiry(drive);
            drives.push_back(std::move(drive));
        }
        cdio_free_device_list(devices);
    }
    const QByteArray images = qgetenv("SONARO_CD_IMAGES");
    // Empty pieces, as from "a::b" or a trailing colon, are skipped.
    for (const QByteArray& path : images.split(':')) {
        if (path.isEmpty())
            continue;
        CdDriveInfo drive;
        drive.device = path.toStdString();
        drive.image = true;
        // Only an existing file is opened for its info; a missing one is still listed, with empty
        // vendor and product.
        if (QFileInfo::exists(QFile::decodeName(path)))
            readInquiry(drive);
        drives.push_back(std::move(drive));
    }
    return drives;
}

QString driveCaption(const CdDriveInfo& drive) {
    const QString device = QFile::decodeName(QByteArray::fromStdString(drive.device));
    // An image shows only its file name, so "a/b/disc.cue" shows as "disc.cue".
    const QString shown = drive.image ? QFileInfo(device).fileName() : device;
    return QStringLiteral("Drive %1:, %2, %3")
        .arg(shown, QString::fromLocal8Bit(drive.vendor.c_str()), QString::fromLocal8Bit(drive.product.c_str()));
}
