/*
 * Checks which deck speakingDeck picks from the two decks' playing, level and mute states: a deck
 * playing alone wins even when muted, with both playing the louder unmuted deck wins, and ties,
 * both muted, both silent or neither playing all fall to deck 1.
 */
#include "decks/SpeakingDeck.h"

#include <gtest/gtest.h>

TEST(SpeakingDeck, ThePlayingDeckOrTheLouderOfTwo) {
    struct {
        const char* what;
        DeckHeard one, two;
        int deck;
    } const cases[] = {
        {"neither plays", {false, 100, false}, {false, 100, false}, 1},
        {"neither plays, deck 2 louder", {false, 0, false}, {false, 100, false}, 1},
        {"only deck 1", {true, 10, false}, {false, 100, false}, 1},
        {"only deck 2", {false, 100, false}, {true, 10, false}, 2},
        {"only deck 2, muted", {false, 100, false}, {true, 100, true}, 2},
        {"both, crossfader towards deck 2", {true, 40, false}, {true, 100, false}, 2},
        {"both, crossfader towards deck 1", {true, 100, false}, {true, 70, false}, 1},
        {"both level", {true, 100, false}, {true, 100, false}, 1},
        {"both, louder deck 2 muted", {true, 20, false}, {true, 100, true}, 1},
        {"both, louder deck 1 muted", {true, 100, true}, {true, 20, false}, 2},
        {"both muted", {true, 30, true}, {true, 90, true}, 1},
        {"both silent", {true, 0, false}, {true, 0, false}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(speakingDeck(c.one, c.two), c.deck) << c.what;
}
