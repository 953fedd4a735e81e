#pragma once

#include <QStringList>
#include <vector>

// The machine's sound output devices, in the order "/dev/dsound/N" counts them (N = index + 1): the
// desktop's default output first (the device every program shares), then PortAudio's other outputs in its
// own order. So device 1, the one a fresh configuration plays on, is the one the rest of the desktop uses.
namespace OutputDevices {

// Names of the output devices; empty when there are none (or PortAudio cannot start).
QStringList names();
int count();

// PortAudio's device indexes in that order. The caller holds a PortAudioSession and its apiLock.
std::vector<int> orderedIndexes();

} // namespace OutputDevices
