/*
 * Builds the equaliser page and keeps both engines' equaliser in step with it. sliderChanged snaps
 * each move to a multiple of 10. With the box checked, currentLevels spreads the ten values over
 * the engine's 32 bands through kBandSlider, and sendLevels hands them to each deck. The
 * restoring_ flag holds back sends while restore sets the widgets, so a restore ends in one send.
 */
#include "dsp/EqualizerPage.h"

#include "engine/EngineControl.h"
#include "widgets/DJSlider.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace {

// Snap unit for sliderChanged, and also each slider's single and page step.
constexpr int kStep = 10;

// The slider of each of the engine's 32 bands: one each for 0-5, then 6-7, 8-11, 12-19 and 20-31.
constexpr std::array<int, 32> kBandSlider = {0, 1, 2, 3, 4, 5, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8,
                                             8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

// What screen readers call each band slider; the hint carries its value.
constexpr std::array<const char*, 10> kBandNames = {"60 Hz", "170 Hz", "310 Hz", "600 Hz", "1 kHz",
                                                    "3 kHz", "6 kHz",  "12 kHz", "14 kHz", "16 kHz"};

QString valueHint(int value) {
    return QStringLiteral("Valor: %1\r\nClick derecho para resetear.").arg(value);
}

} // namespace

EqualizerPage::EqualizerPage(EngineControl* deck1, EngineControl* deck2, QWidget* parent)
    : QWidget(parent), deck1_(deck1), deck2_(deck2) {
    setObjectName(QStringLiteral("EqualizerPage"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);

    cbEQ = new QCheckBox(QStringLiteral("Ecualizador activado"), this);
    cbEQ->setObjectName(QStringLiteral("cbEQ"));
    cbEQ->setToolTip(QStringLiteral("Activa/desactiva el ecualizador"));
    grid->addWidget(cbEQ, 0, 0, 1, 6);

    sbEQReset = new QPushButton(QStringLiteral("Resetear"), this);
    sbEQReset->setObjectName(QStringLiteral("sbEQReset"));
    sbEQReset->setToolTip(QStringLiteral("Regresa las bandas del ecualizador a su valor original."));
    grid->addWidget(sbEQReset, 0, 6, 1, 4, Qt::AlignRight);

    for (int i = 0; i < kSliders; ++i) {
        auto* slider = new DJSlider(Qt::Vertical, this);
        slider->setObjectName(QStringLiteral("s%1").arg(i));
        slider->setAccessibleName(QString::fromLatin1(kBandNames[static_cast<std::size_t>(i)]));
        slider->setRange(-100, 100);
        slider->setSingleStep(kStep);
        slider->setPageStep(kStep);
        slider->setTickInterval(50);
        slider->setValue(0);
        slider->setToolTip(valueHint(0));
        // The index is captured per slider, so one handler serves all ten. A snap inside it
        // re-enters through this same connection.
        connect(slider, &DJSlider::valueChanged, this, [this, i](int value) { sliderChanged(i, value); });
        // A right click puts the band back to 0.
        connect(slider, &DJSlider::rightButtonReleased, slider, [slider] { slider->setValue(0); });
        s[i] = slider;
        grid->addWidget(slider, 1, i, Qt::AlignHCenter);

        // Column labels run from 2K for i = 0 to 20K for i = 9.
        auto* label = new QLabel(QStringLiteral("%1K").arg(2 * (i + 1)), this);
        label->setAlignment(Qt::AlignHCenter);
        grid->addWidget(label, 2, i);
    }
    grid->setRowStretch(1, 1);

    // Unchecking sends all-zero levels and checking sends the sliders' levels. This is skipped
    // during restore, which sends once at its end.
    connect(cbEQ, &QCheckBox::toggled, this, [this] {
        if (!restoring_)
            sendLevels();
    });
    connect(sbEQReset, &QPushButton::clicked, this, [this] { resetBands(); });
}

// Example: engine band 14 maps to slider 8, so that slider's value lands in levels[14] and
// levels[46]. The clamp keeps every value within int8_t.
std::array<std::int8_t, 64> EqualizerPage::bandLevels(const std::array<int, kSliders>& sliders) {
    std::array<std::int8_t, 64> levels{};
    for (int band = 0; band < 32; ++band) {
        const auto value = static_cast<std::int8_t>(std::clamp(sliders[kBandSlider[band]], -100, 100));
        levels[band] = value;
        levels[32 + band] = value;
    }
    return levels;
}

// With the box off, the array is value-initialised, so all 64 levels are 0.
std::array<std::int8_t, 64> EqualizerPage::currentLevels() const {
    if (!cbEQ->isChecked())
        return {};
    return bandLevels(state().bands);
}

void EqualizerPage::sendLevels() {
    const auto levels = currentLevels();
    for (EngineControl* engine : {deck1_, deck2_})
        if (engine)
            engine->setEqualizer(levels);
}

void EqualizerPage::sliderChanged(int index, int value) {
    // The bands move in steps of 10; a drag in between settles on the nearest step.
    const int snapped = static_cast<int>(std::lround(value / double(kStep))) * kStep;
    // Example: 37 gives 3.7, rounded to 4, so 40. −35 rounds away from zero to −40. setValue
    // re-emits valueChanged, so this runs again with the snapped value, and the unsnapped one is
    // never sent.
    if (snapped != value) {
        s[index]->setValue(snapped);
        return;
    }
    s[index]->setToolTip(valueHint(value));
    // While the equaliser is off the engines stay flat, so a move changes nothing they hear.
    if (!restoring_ && cbEQ->isChecked())
        sendLevels();
}

// Each setValue that changes a slider fires sliderChanged, so with the box checked a reset can
// send up to ten times.
void EqualizerPage::resetBands() {
    for (DJSlider* slider : s)
        slider->setValue(0);
}

void EqualizerPage::restore(const EqSettings& settings) {
    // Snapping still runs while restoring_ is set; only the sends are held back.
    restoring_ = true;
    cbEQ->setChecked(settings.on);
    for (int i = 0; i < kSliders; ++i)
        s[i]->setValue(std::clamp(settings.bands[i], -100, 100));
    restoring_ = false;
    sendLevels();
}

EqSettings EqualizerPage::state() const {
    EqSettings st;
    st.on = cbEQ->isChecked();
    for (int i = 0; i < kSliders; ++i)
        st.bands[i] = s[i]->value();
    return st;
}
