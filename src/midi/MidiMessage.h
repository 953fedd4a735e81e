#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// A channel message a mapping can name: a note or a controller on one of the sixteen channels.
enum class MidiSource { Note, Cc };

struct MidiAddress {
    MidiSource source = MidiSource::Note;
    int channel = 1; // 1-16
    int number = 0;  // note or controller number, 0-127
    bool operator==(const MidiAddress&) const = default;
};

struct MidiMessage {
    MidiAddress address;
    int value = 0;      // velocity or controller value, 0-127
    bool press = false; // a note-on with velocity above 0 (note-offs and note-ons at 0 are releases)

    // The note or controller message in raw bytes; nothing for anything else (clock, sysex, pitch bend…).
    static std::optional<MidiMessage> decode(const std::vector<std::uint8_t>& bytes);
};

// The three bytes of a note-on: how a controller's light is switched on (127) or off (0).
std::vector<std::uint8_t> noteOnBytes(int channel, int note, int velocity);
