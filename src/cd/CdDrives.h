#pragma once

#include <QString>
#include <string>
#include <vector>

// One CD drive: an optical drive of the machine, or a disc image (.cue, .toc, .nrg) that behaves as a drive
// with that disc in it.
struct CdDriveInfo {
    std::string device;  // "/dev/sr0", or the image's path (file-system bytes)
    std::string vendor;  // from the drive's own inquiry; trimmed
    std::string product; // trimmed
    bool image = false;
};

// GetCDList: every optical drive libcdio finds, then every image named in SONARO_CD_IMAGES (colon-separated
// paths), in that order. An image is listed whether or not its file is there, as a drive is listed without
// a disc.
std::vector<CdDriveInfo> GetCDList();

// What the drop-down list shows: "Drive /dev/sr0:, VENDOR, PRODUCT"; an image shows its file name where a
// drive shows its device.
QString driveCaption(const CdDriveInfo& drive);
