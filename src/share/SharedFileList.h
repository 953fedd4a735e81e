#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <functional>

// Builds the lines of SrdFiles.dat from the shared folders: depth first, entries of a folder in byte order
// of their names, a "*"+folder line before the first file of each run of a folder's files, and one line per
// shared file: name BEL size BEL title BEL artist BEL "0". Shared are regular files whose extension in
// lower case begins with ".mp" or is ".wav". Folders and names are written in Windows-1252, like every
// text of the file; a file whose path Windows-1252 cannot write is left out and counted. Runs on any
// thread: it touches only the disk.
class SharedFileList {
public:
    // Called with "Escaneando " + folder, on the scanning thread.
    using Status = std::function<void(const QByteArray& text)>;

    explicit SharedFileList(Status status = {}) : status_(std::move(status)) {}

    void scanFolder(const QByteArray& folder); // folder ends with '/'
    // The whole file: every line ended by CR LF.
    QByteArray bytes() const;
    int fileCount() const { return files_; }
    // Files that would be shared but for a name Windows-1252 cannot write.
    int leftOutCount() const { return leftOut_; }

    // A file line for a file, given its name, size and tag texts (empty when there is no tag).
    static QByteArray fileLine(const QByteArray& name, qint64 size, const QByteArray& tagTitle,
                               const QByteArray& tagArtist);
    // Whether a name's extension makes the file shared.
    static bool isSharedName(const QByteArray& name);

private:
    void report(const QByteArray& folder);

    Status status_;
    QByteArrayList lines_;
    int files_ = 0;
    int leftOut_ = 0;
};
