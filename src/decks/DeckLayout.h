#pragma once

#include "decks/Decks.h"
#include "decks/TDJPlayer.h"

class QWidget;

// Builds a deck's controls on the main window at their places (deck 1 in the left frame, deck 2 in the
// right one), named with the deck's number (sbPlay1, lvLista2, …). The playlist model and engine are given.
void buildDeckControls(QWidget* window, TDJPlayer& d, int deck, EngineControl* engine, PlaylistModel* model);

// AutoMix down: playlist 1 takes playlist 2's place as well (586 pixels wide, its title column 500), above
// deck 1's panel, which would clip it; playlist 2 and its buttons hide under it, and deck 1's list buttons
// move to their place at the list's new right edge. Up puts every control back in its deck's panel.
void coverPlaylist2(TDJPlayer& one, TDJPlayer& two, bool cover);

// Builds the mixing desk on the volume page: both volume sliders and mute buttons, the crossfader with its
// centre button, the master volume and AutoMix.
MixerControls buildMixerControls(QWidget* page, TDJPlayer& deck1, TDJPlayer& deck2);

// The main window's own frame and caption, and the two deck frames.
class QPainter;
void paintMainWindowFrame(QPainter& p, const QSize& size, bool active, const QString& caption);
