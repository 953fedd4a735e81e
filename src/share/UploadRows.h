#pragma once

#include <QByteArray>

// Where the file server shows the uploads it runs: the transfer list in the window, a log in the tool.
class UploadRows {
public:
    virtual ~UploadRows() = default;
    // A row "Transmitiendo" for name, size and the peer's nickname (both Windows-1252, as the peer asked);
    // answers its entry ID. Throws std::runtime_error when no ID is free.
    virtual int addUpload(const QByteArray& name, qint64 size, const QByteArray& nickname) = 0;
    virtual void setUploadProgress(int id, int percent) = 0;
    virtual void removeUpload(int id) = 0;
};
