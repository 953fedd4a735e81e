#pragma once

#include <cstddef>
#include <sys/types.h>
#include <vector>

// A read-only file read through a 64 KiB buffer, with read() and lseek() semantics. libmpg123 asks for a
// frame header, then the frame's body, a few hundred bytes at a time; one system call for each was most of
// the time a decode spent outside decoding. Owns the descriptor. One thread at a time.
class BufferedFile {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    explicit BufferedFile(int fd);
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Up to size bytes from the current position: fewer only at the end of the file; -1 with errno on error.
    ssize_t read(void* to, std::size_t size);
    // As lseek(2): the new position, or -1 with errno set.
    off_t seek(off_t offset, int whence);
    // The file's first count bytes read as zeros: a damaged tag's marker the decoder must not believe.
    void hideFirstBytes(std::size_t count) { hidden_ = count; }

private:
    bool refill();

    int fd_;
    std::vector<unsigned char> buffer_;
    off_t bufferStart_ = 0; // the file offset of buffer_[0]
    std::size_t at_ = 0;    // next byte of buffer_ to hand out
    std::size_t end_ = 0;   // bytes of buffer_ that hold file data
    std::size_t hidden_ = 0; // leading bytes of the file read as zeros
};
