/*
 * Deck 2 wins only when it alone plays or, with both playing, is heard strictly louder; a muted
 * deck counts as level 0.
 */
#include "decks/SpeakingDeck.h"

namespace {

int heardLevel(const DeckHeard& d) { return d.muted ? 0 : d.volume; }

} // namespace

int speakingDeck(const DeckHeard& one, const DeckHeard& two) {
    if (one.playing && two.playing)
        return heardLevel(two) > heardLevel(one) ? 2 : 1;
    return two.playing && !one.playing ? 2 : 1;
}
