#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A decoded song: 16-bit interleaved stereo frames at the stream's own rate, whatever the file holds.
class AudioSource {
public:
    // Error codes of a failed open (the engine's error event carries them).
    static constexpr int kCannotOpen = -2;   // missing or unreadable file
    static constexpr int kUndecodable = -3;  // not a song this engine can decode
    static constexpr int kEmpty = -4;        // a zero-length file

    virtual ~AudioSource() = default;

    // Opens path (file-system bytes), choosing the decoder by the file's contents. On failure answers
    // null with code and a readable text.
    static std::unique_ptr<AudioSource> open(const std::string& path, int& code, std::string& text);

    virtual int rate() const = 0;
    // Frames in the stream; 0 when unknown.
    virtual std::int64_t lengthFrames() const = 0;
    // Decodes up to maxFrames frames into frames; 0 at the end of the stream. Damaged parts are skipped.
    virtual std::size_t read(std::int16_t* frames, std::size_t maxFrames) = 0;
    // Moves to frame (clamped to the stream); answers the frame reached.
    virtual std::int64_t seek(std::int64_t frame) = 0;
};
