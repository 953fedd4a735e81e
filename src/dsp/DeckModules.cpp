/*
 * Wires a deck's effects filter and feedback display into its engine. For deck 2, the property
 * names take the suffix "2" and addOutputFilter gets 3 instead of 2. At shutdown, feedback is
 * stopped and the filter is removed by name.
 */
#include "dsp/DeckModules.h"

#include "dsp/EffectsFilter.h"
#include "dsp/FeedbackDisplay.h"
#include "engine/EngineControl.h"

#include <QWidget>

DeckModules attachDeckModules(EngineControl& engine, int deck, QWidget* box) {
    DeckModules modules;
    modules.filter = std::make_shared<EffectsFilter>(deck);
    modules.display = std::make_shared<FeedbackDisplay>(deck);
    const QByteArray suffix = deck == 2 ? QByteArrayLiteral("2") : QByteArray();

    engine.addOutputFilter(modules.filter, deck == 2 ? 3 : 2);
    engine.setFeedbackProperty("CLIENT.MAIN-WINDOW" + suffix, QVariant::fromValue(box));
    engine.setFeedbackProperty("DISPLAY.LEFT" + suffix, 5);
    engine.setFeedbackProperty("DISPLAY.TOP" + suffix, 70);
    engine.registerFeedbackModule(modules.display);
    // The module is selected by the name it reports, which works only after it has been
    // registered.
    engine.selectFeedbackModule(modules.display->moduleName(), 0);
    engine.setFeedbackRate(50);
    engine.startFeedback();
    return modules;
}

void detachDeckModules(EngineControl& engine) {
    engine.stopFeedback();
    // The filter is removed by this fixed name, not through the pointer that attachDeckModules
    // returned.
    engine.removeOutputFilter(QByteArrayLiteral("Efectos básicos"));
}
