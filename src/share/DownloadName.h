#pragma once

#include <QByteArrayView>

// A name from the network may become a file only as a plain name inside the download folder: not empty, no
// '/', not "." or "..", no NUL, at most 255 bytes.
bool plainDownloadName(QByteArrayView name);
