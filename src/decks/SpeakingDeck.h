#pragma once

// What the desktop's player controls need to know of a deck to pick the one they speak for.
struct DeckHeard {
    bool playing = false; // the engine plays (not paused, not stopped)
    int volume = 100;     // the volume slider, 0-100, where the crossfader leaves it
    bool muted = false;
};

// The deck the desktop's player controls (media keys, the MPRIS player) act on, 1 or 2: the one that plays;
// with both playing, the one heard louder (deck 1 when they are level); with neither, deck 1.
int speakingDeck(const DeckHeard& one, const DeckHeard& two);
