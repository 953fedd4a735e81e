#pragma once

#include "dsp/EqSettings.h"

#include <QWidget>
#include <array>
#include <cstdint>

class EngineControl;
class QCheckBox;
class QPushButton;
class DJSlider;

// The equaliser page: ten band sliders (2K … 20K, −100…100 in steps of 10) that shape both decks' sound
// through the engines' 32-band equaliser, a check box that switches it on and off, and "Resetear".
// With the box off the engines get flat bands; on, the sliders' values.
class EqualizerPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSliders = 10;

    EqualizerPage(EngineControl* deck1, EngineControl* deck2, QWidget* parent = nullptr);

    // The engine's 64 levels for ten slider values: 32 bands for the left channel, the same 32 for the right.
    static std::array<std::int8_t, 64> bandLevels(const std::array<int, kSliders>& sliders);
    // The levels the engines get now (flat while the box is off).
    std::array<std::int8_t, 64> currentLevels() const;

    // Start-up: the box, then the sliders; the engines get the result.
    void restore(const EqSettings& settings);
    EqSettings state() const;

    QCheckBox* cbEQ = nullptr;
    std::array<DJSlider*, kSliders> s{}; // s0 … s9
    QPushButton* sbEQReset = nullptr;

private:
    void sliderChanged(int index, int value);
    void sendLevels();
    void resetBands();

    EngineControl* deck1_;
    EngineControl* deck2_;
    bool restoring_ = false;
};
