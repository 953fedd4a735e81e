#pragma once

#include <QStringList>

// The machine's sound output devices, in the order "/dev/dsound/N" counts them (N = index + 1).
namespace OutputDevices {

// Names of the output devices PortAudio offers; empty when there are none (or PortAudio cannot start).
QStringList names();
int count();

} // namespace OutputDevices
