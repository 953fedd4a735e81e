#pragma once

#include "dsp/FxSettings.h"

#include <QWidget>
#include <array>
#include <cstdint>

class EngineControl;
class QCheckBox;
class QGroupBox;

// The effects window "Efectos": per deck, the four effect switches, the deck's display (placed in the
// deck's box by its feedback module) and the three display layers. Showing and hiding the window shows and
// hides both displays.
class TfFX : public QWidget {
    Q_OBJECT
public:
    TfFX(EngineControl* deck1, EngineControl* deck2, QWidget* parent = nullptr);

    // The deck's box (1 or 2): the parent its display is created in.
    QWidget* deckBox(int deck) const;
    // Bit 0 "Espectro", bit 1 "Onda", bit 2 "Picos" of that deck's boxes.
    std::uint8_t layerByte(int deck) const;

    // Start-up: position, the fourteen boxes (a ticked effect box sends its switch), both layer bytes once,
    // then the visibility.
    void restore(const FxSettings& settings);
    FxSettings state() const;

    // A new song on a deck: every switched-on effect starts it with fresh state.
    void resendEffectSwitches();

    void setVisible(bool visible) override;

    QGroupBox* gb1 = nullptr;
    QGroupBox* gb2 = nullptr;
    QCheckBox *cbEco = nullptr, *cbKCentro = nullptr, *cbFlanger = nullptr, *cbRotar = nullptr;
    QCheckBox *cbEspectro = nullptr, *cbOnda = nullptr, *cbPicos = nullptr;
    QCheckBox *cbEco2 = nullptr, *cbKCentro2 = nullptr, *cbFlanger2 = nullptr, *cbRotar2 = nullptr;
    QCheckBox *cbEspectro2 = nullptr, *cbOnda2 = nullptr, *cbPicos2 = nullptr;

private:
    struct DeckBoxes {
        QCheckBox* eco;
        QCheckBox* kCentro;
        QCheckBox* flanger;
        QCheckBox* rotar;
        QCheckBox* espectro;
        QCheckBox* onda;
        QCheckBox* picos;
    };

    DeckBoxes boxes(int deck) const;
    EngineControl* engine(int deck) const { return deck == 2 ? deck2_ : deck1_; }
    QGroupBox* buildDeckBox(int deck);
    void sendEffect(int deck, QCheckBox* box);
    void sendLayers(int deck);

    EngineControl* deck1_;
    EngineControl* deck2_;
    bool restoring_ = false;
};
