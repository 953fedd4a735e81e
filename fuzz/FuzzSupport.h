#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Small helpers shared by the fuzz targets: the input as bytes, cut into pieces, and a scratch file for the
// readers that only take a path.
namespace fuzz {

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Takes bytes from the front of the input, for the choices a target makes (chunk sizes, a mode).
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() {
        if (size_ == 0)
            return 0;
        --size_;
        return *data_++;
    }
    // The rest up to the first LF (not included) and moves past it; everything when there is no LF.
    QByteArray line() {
        std::size_t n = 0;
        while (n < size_ && data_[n] != '\n')
            ++n;
        QByteArray out = bytes(data_, n);
        const std::size_t used = n < size_ ? n + 1 : n;
        data_ += used;
        size_ -= used;
        return out;
    }
    QByteArray rest() {
        QByteArray out = bytes(data_, size_);
        data_ += size_;
        size_ = 0;
        return out;
    }
    std::size_t left() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Hands bytes to feed in pieces of piece bytes (the last may be shorter), the way a socket delivers them,
// while more() holds.
template <typename Feed, typename More>
void inPieces(const QByteArray& bytes, qsizetype piece, Feed feed, More more) {
    for (qsizetype at = 0; at < bytes.size() && more(); at += piece)
        feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
}

// One scratch folder per fuzzing process, in memory where the system has it, removed at exit.
inline const QString& scratchFolder() {
    static const QString folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sonaro-fuzz-XXXXXX";
        if (::access("/dev/shm", W_OK) == 0 && std::getenv("TMPDIR") == nullptr)
            pattern = "/dev/shm/sonaro-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        if (made == nullptr)
            std::abort();
        static const QString path = QString::fromLocal8Bit(made);
        std::atexit([] { QDir(path).removeRecursively(); });
        return path;
    }();
    return folder;
}

// Writes the input to a file of that name in the scratch folder and answers its path.
inline QString writeScratch(const QString& name, const QByteArray& content) {
    const QString path = scratchFolder() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        std::abort();
    return path;
}

} // namespace fuzz
