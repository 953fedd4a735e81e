/*
 * Serves reads and seeks from one 64 KiB buffer refilled with pread at bufferStart_, so the
 * descriptor's own offset is never used. read drains the buffer and calls refill when it is empty.
 * seek moves within the buffer when it can; otherwise it only records the new offset, and the next
 * refill reads from there.
 */
#include "engine/BufferedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

BufferedFile::BufferedFile(int fd) : fd_(fd), buffer_(kBufferSize) {}

BufferedFile::~BufferedFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Called only once the buffer is used up, so adding end_ moves bufferStart_ to the current
// position. pread is retried on EINTR, and a count of zero means end of file.
bool BufferedFile::refill() {
    bufferStart_ += static_cast<off_t>(end_);
    at_ = end_ = 0;
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer_.data(), buffer_.size(), bufferStart_);
        if (got >= 0) {
            end_ = static_cast<std::size_t>(got);
            // Zeros the part of this block that lies in the hidden prefix. With hidden_ 10 and a
            // block at offset 0, the first 10 bytes go out as zeros; a block at 65536 is left as
            // read.
            if (bufferStart_ < static_cast<off_t>(hidden_))
                std::memset(buffer_.data(), 0,
                            std::min(end_, hidden_ - static_cast<std::size_t>(bufferStart_)));
            return true;
        }
        if (errno != EINTR)
            return false;
    }
}

ssize_t BufferedFile::read(void* to, std::size_t size) {
    auto* out = static_cast<unsigned char*>(to);
    std::size_t done = 0;
    while (done < size) {
        if (at_ == end_) {
            if (!refill())
                return done > 0 ? static_cast<ssize_t>(done) : -1;
            if (end_ == 0)
                break; // end of the file
        }
        const std::size_t n = std::min(size - done, end_ - at_);
        std::memcpy(out + done, buffer_.data() + at_, n);
        at_ += n;
        done += n;
    }
    return static_cast<ssize_t>(done);
}

off_t BufferedFile::seek(off_t offset, int whence) {
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = bufferStart_ + static_cast<off_t>(at_);
    } else if (whence == SEEK_END) {
        struct stat info {};
        if (::fstat(fd_, &info) != 0)
            return -1;
        base = info.st_size;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    const off_t target = base + offset;
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    // A seek within what the buffer holds (mpg123 steps back over a header it peeked at) costs nothing.
    if (target >= bufferStart_ && target <= bufferStart_ + static_cast<off_t>(end_)) {
        at_ = static_cast<std::size_t>(target - bufferStart_);
    } else {
        // Nothing is read yet. With end_ at 0, the next refill reads from target, which may lie
        // past the end of the file, as lseek allows.
        bufferStart_ = target;
        at_ = end_ = 0;
    }
    return target;
}
