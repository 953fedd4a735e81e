#pragma once

#include "engine/AudioOutput.h"

#include <sys/types.h>

struct sf_private_tag;

// Writes a 16-bit stereo PCM WAV file at the stream's rate, as fast as decoding runs. The file is
// created when a stream starts and completed (header sizes written) when it ends or stops; until then it
// has the unfinished name beside the destination (common/AtomicFile.h). A file that could not be written
// whole (full disk) never replaces the destination.
class WavFileOutput : public AudioOutput {
public:
    explicit WavFileOutput(std::string path) : path_(std::move(path)) {}
    ~WavFileOutput() override;

    bool begin(int rate, std::string& error) override;
    std::size_t write(const std::int16_t* frames, std::size_t count) override;
    std::uint64_t written() const override { return written_; }
    std::uint64_t played() const override { return written_; }
    void pause() override {}
    void resume() override {}
    void discard() override {}
    void end() override;
    bool realTime() const override { return false; }
    // False after a write failed (full disk): the engine reports it.
    bool healthy() const { return healthy_; }

private:
    static constexpr off_t kWriteBackStep = 4 << 20; // bytes
    void startWriteBack();

    std::string path_;
    std::string unfinished_;
    sf_private_tag* file_ = nullptr;
    int fd_ = -1;         // file_'s descriptor
    off_t flushedTo_ = 0; // the disk has been asked to write up to here
    std::uint64_t written_ = 0;
    bool healthy_ = true;
};
