/*
 * Turns three raw bytes into a note or controller message, and builds the note-on that lights a
 * controller's button.
 */
#include "midi/MidiMessage.h"

std::optional<MidiMessage> MidiMessage::decode(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 3)
        return std::nullopt;
    // The high nibble is the kind and the low one the channel from 0: {0x91, 36, 100} gives a
    // press of note 36 on channel 2.
    const int status = bytes[0] & 0xF0;
    MidiMessage m;
    m.address.channel = (bytes[0] & 0x0F) + 1;
    m.address.number = bytes[1] & 0x7F;
    m.value = bytes[2] & 0x7F;
    switch (status) {
    case 0x90:
        m.press = m.value > 0;
        break;
    case 0x80:
        m.value = 0;
        break;
    case 0xB0:
        m.address.source = MidiSource::Cc;
        break;
    default:
        return std::nullopt;
    }
    return m;
}

std::vector<std::uint8_t> noteOnBytes(int channel, int note, int velocity) {
    return {std::uint8_t(0x90 | ((channel - 1) & 0x0F)), std::uint8_t(note & 0x7F), std::uint8_t(velocity & 0x7F)};
}
