/*
 * Accepts a name from the network only as one plain file-name component, with the length counted
 * in bytes.
 */
#include "share/DownloadName.h"

bool plainDownloadName(QByteArrayView name) {
    return !name.isEmpty() && name.size() <= 255 && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\0');
}
