#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

// Tempo without a change of key, through Rubber Band in real-time mode: a pitch of 1080 thousandths plays
// 8% faster at the same key. Decoding thread only; nothing is allocated per block once the stream's rate
// is set.
class TimeStretcher {
public:
    // The most frames one process() call is given.
    static constexpr std::size_t kMaxBlock = 4096;

    TimeStretcher();
    ~TimeStretcher();
    TimeStretcher(const TimeStretcher&) = delete;
    TimeStretcher& operator=(const TimeStretcher&) = delete;

    // The stream's sample rate; a new rate builds a new stretcher (on opening a song, never per block).
    void setRate(int rate);
    // 500..1500; 0 counts as 1000.
    void setPitch(int thousandths);
    int pitch() const { return pitch_; }
    // A new stream or a seek: the output starts exactly with the next frame given.
    void reset();
    // Takes the stretcher into the path in the middle of a stream: it hears the frames that came just
    // before (history, oldest first) so that its output follows at once, without the start-up delay.
    void primeWith(const std::int16_t* history, std::size_t count);
    // Stretches count frames (at most kMaxBlock); out holds the result until the next call.
    void process(const std::int16_t* in, std::size_t count, std::vector<std::int16_t>& out);
    // What the stretcher still holds at the end of the stream.
    void flush(std::vector<std::int16_t>& out);
    // Source frames the stretcher holds back before they are heard.
    std::size_t heldFrames() const;

private:
    void build(int rate);
    void feed(const std::int16_t* in, std::size_t count, bool last);
    void collect(std::vector<std::int16_t>* out);

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher_;
    int rate_ = 0;
    int pitch_ = 1000;
    std::size_t dropping_ = 0; // start-up delay still to trim from the output
    std::vector<float> in_[2];
    std::vector<float> out_[2];
};
