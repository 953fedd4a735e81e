#pragma once

#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class AudioOutput;

// The machine's sound output devices, in the order "/dev/dsound/N" counts them (N = index + 1): the
// desktop's default output first (the device every program shares), then PortAudio's other outputs in its
// own order. So device 1, the one a fresh configuration plays on, is the one the rest of the desktop uses.
// Where a PulseAudio server answers (PipeWire's PulseAudio service too), device 1 is that server, played to
// directly: it takes the place of ALSA's default device, which would only lead to the server through ALSA.
namespace OutputDevices {

// The name device 1 has when it is the sound server.
inline constexpr const char* kSoundServerName = "Servidor de sonido (PulseAudio)";

// Names of the output devices; empty when there are none (or PortAudio cannot start and no server answers).
QStringList names();
int count();

// PortAudio's device indexes in PortAudio's order of the list, default first. The caller holds a
// PortAudioSession and its apiLock.
std::vector<int> orderedIndexes();

// An output playing to device number (1-based); null with a text when it does not exist or cannot start.
std::unique_ptr<AudioOutput> open(int number, std::string& error);

} // namespace OutputDevices
