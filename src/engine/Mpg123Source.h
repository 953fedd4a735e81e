#pragma once

#include "engine/AudioSource.h"

#include <vector>

class BufferedFile;
struct mpg123_handle_struct;

// MPEG audio layers I, II and III through libmpg123. Mono streams come out on both channels.
class Mpg123Source : public AudioSource {
public:
    ~Mpg123Source() override;
    static std::unique_ptr<AudioSource> open(const std::string& path, int& code, std::string& text);

    int rate() const override { return rate_; }
    std::int64_t lengthFrames() const override { return length_; }
    std::size_t read(std::int16_t* frames, std::size_t maxFrames) override;
    std::int64_t seek(std::int64_t frame) override;

private:
    Mpg123Source() = default;

    std::unique_ptr<BufferedFile> file_; // what handle_ reads; outlives it (destroyed after the destructor's body)
    mpg123_handle_struct* handle_ = nullptr;
    int rate_ = 0;
    int channels_ = 2;
    std::int64_t length_ = 0;
    bool ended_ = false;
    std::vector<std::int16_t> mono_; // scratch for mono streams
};
