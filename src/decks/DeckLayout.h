#pragma once

#include "decks/Decks.h"
#include "decks/TDJPlayer.h"

class QWidget;

// Builds a deck's controls on the main window at their places (deck 1 in the left frame, deck 2 in the
// right one), named with the deck's number (sbPlay1, lvLista2, …). The playlist model and engine are given.
void buildDeckControls(QWidget* window, TDJPlayer& d, int deck, EngineControl* engine, PlaylistModel* model);

// Builds the mixing desk on the volume page: both volume sliders and mute buttons, the crossfader with its
// centre button, the master volume and AutoMix.
MixerControls buildMixerControls(QWidget* page, TDJPlayer& deck1, TDJPlayer& deck2);

// The main window's own frame and caption, and the two deck frames.
class QPainter;
void paintMainWindowFrame(QPainter& p, const QSize& size, bool active, const QString& caption);
