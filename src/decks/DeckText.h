#pragma once

#include <QString>

// Texts the deck displays show.
namespace DeckText {

// "01:02:05" for 3725 seconds.
QString duration(int seconds);
// "00:01:02:05" from a timecode.
QString timecode(int hours, int minutes, int seconds, int fractions);
// "-500f", "0f", "120f".
QString pitch(int value);
// "128.0 BPM".
QString tempo(double bpm);
// "+3.5 dB", "-6.0 dB", "0.0 dB": the gain that levels the song.
QString gain(double decibels);

} // namespace DeckText

// The automatic crossfade's volume for a deck with remaining seconds left: remaining × 100 / lapso, the
// integer product divided in floating point and rounded to the nearest integer, ties to even.
int autoMixVolume(int remaining, int lapso);
