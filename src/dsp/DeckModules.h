#pragma once

#include <memory>

class EngineControl;
class EffectsFilter;
class FeedbackDisplay;
class QWidget;

// A deck's two modules as registered in its engine.
struct DeckModules {
    std::shared_ptr<EffectsFilter> filter;
    std::shared_ptr<FeedbackDisplay> display;
};

// Start-up for one deck (1 or 2), after the engine's output is set: the effects filter, then the feedback
// module with its display inside box (the deck's box of the effects window), and feedback switched on.
DeckModules attachDeckModules(EngineControl& engine, int deck, QWidget* box);
// Shutdown for one deck: feedback off and the effects filter removed.
void detachDeckModules(EngineControl& engine);
