#pragma once

// Converts between the master slider's 0-65535 and a mixer control's own range, rounding both ways so that
// neither direction drifts. The value last written reads back as the level it came from, so the mixer's echo
// of our own change leaves the slider where the user put it.
class MixerLevelMap {
public:
    MixerLevelMap(long min, long max) : min_(min), max_(max) {}

    // The mixer value for a level; remembers the pair.
    long toMixer(int level);
    // The level a mixer value stands for.
    int toLevel(long value) const;

private:
    long min_, max_;
    long written_ = -1; // the last value toMixer answered, and the level it came from
    int writtenLevel_ = -1;
};
