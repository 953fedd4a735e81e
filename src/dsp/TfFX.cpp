/*
 * Builds the effects window from two identical deck boxes and turns each tick into a command to
 * that deck's engine. Effect boxes send a filter block on every toggle. Layer boxes send the
 * deck's three-bit layer byte to its feedback module, except while restore() is ticking boxes from
 * saved settings; after that both bytes go out once. state() reads the boxes back into FxSettings
 * for saving. setVisible tells both engines' displays to show or hide only when the window's
 * visibility actually changes.
 */
#include "dsp/TfFX.h"

#include "widgets/OnScreen.h"

#include "dsp/EffectsFilter.h"
#include "dsp/FeedbackDisplay.h"
#include "engine/EngineControl.h"

#include <QCheckBox>
#include <QGroupBox>

namespace {

// What the switch pointer points to is never read; only null or not matters.
const int kOnMarker = 1;
// Passed as the size of every effect switch block.
constexpr int kBlockSize = 10;

// Creates a named, placed check box; the parent widget owns it, so nothing here deletes it.
QCheckBox* makeBox(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    return box;
}

} // namespace

TfFX::TfFX(EngineControl* deck1, EngineControl* deck2, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), deck1_(deck1), deck2_(deck2) {
    setObjectName(QStringLiteral("fFX"));
    setWindowTitle(QStringLiteral("Efectos"));
    setFixedSize(545, 199);
    // Both boxes must be built before the hints below, which go through the cb members that
    // buildDeckBox fills.
    gb1 = buildDeckBox(1);
    gb2 = buildDeckBox(2);
    gb1->move(5, 4);
    gb2->move(275, 4);

    // The hints are written on deck 1's boxes and copied to deck 2's.
    cbEco->setToolTip(QStringLiteral("Un eco simple"));
    cbKCentro->setToolTip(QStringLiteral("Elimina las frecuencias centrales de la musica"));
    cbFlanger->setToolTip(QStringLiteral("Una especie de efecto metalico"));
    cbRotar->setToolTip(QStringLiteral("Rotación de izquierda a derecha y viceversa"));
    cbEco2->setToolTip(cbEco->toolTip());
    cbKCentro2->setToolTip(cbKCentro->toolTip());
    cbFlanger2->setToolTip(cbFlanger->toolTip());
    cbRotar2->setToolTip(cbRotar->toolTip());

    move(100, 100);
}

// Builds one deck's group box and its seven boxes, stores them in that deck's members (names
// ending in 2 for deck 2) and connects them. Each lambda captures deck by value, so a box always
// reports to its own deck's engine.
QGroupBox* TfFX::buildDeckBox(int deck) {
    const bool two = deck == 2;
    auto* box = new QGroupBox(two ? QStringLiteral("Player 2") : QStringLiteral("Player 1"), this);
    box->setObjectName(two ? QStringLiteral("gb2") : QStringLiteral("gb1"));
    box->resize(265, 190);

    // Effect boxes on the two top rows, the display at (5, 70), the layer boxes below it.
    DeckBoxes b{};
    b.eco = makeBox(box, two ? "cbEco2" : "cbEco", QStringLiteral("Eco"), QRect(10, 20, 110, 20));
    b.kCentro = makeBox(box, two ? "cbKCentro2" : "cbKCentro", QStringLiteral("Eliminar centro"),
                        QRect(125, 20, 135, 20));
    b.flanger = makeBox(box, two ? "cbFlanger2" : "cbFlanger", QStringLiteral("Flanger"), QRect(10, 44, 110, 20));
    b.rotar = makeBox(box, two ? "cbRotar2" : "cbRotar", QStringLiteral("Rotar"), QRect(125, 44, 135, 20));
    b.espectro = makeBox(box, two ? "cbEspectro2" : "cbEspectro", QStringLiteral("Espectro"),
                         QRect(10, 166, 85, 20));
    b.onda = makeBox(box, two ? "cbOnda2" : "cbOnda", QStringLiteral("Onda"), QRect(100, 166, 70, 20));
    b.picos = makeBox(box, two ? "cbPicos2" : "cbPicos", QStringLiteral("Picos"), QRect(180, 166, 75, 20));

    (two ? cbEco2 : cbEco) = b.eco;
    (two ? cbKCentro2 : cbKCentro) = b.kCentro;
    (two ? cbFlanger2 : cbFlanger) = b.flanger;
    (two ? cbRotar2 : cbRotar) = b.rotar;
    (two ? cbEspectro2 : cbEspectro) = b.espectro;
    (two ? cbOnda2 : cbOnda) = b.onda;
    (two ? cbPicos2 : cbPicos) = b.picos;

    // Every toggle sends the switch at once, including a toggle caused by restore().
    for (QCheckBox* effect : {b.eco, b.kCentro, b.flanger, b.rotar})
        connect(effect, &QCheckBox::toggled, this, [this, deck, effect] { sendEffect(deck, effect); });
    for (QCheckBox* layer : {b.espectro, b.onda, b.picos})
        connect(layer, &QCheckBox::toggled, this, [this, deck] {
            // restore() may tick up to three layer boxes per deck. Skipping here avoids one send
            // per box; restore then sends each deck's final byte once.
            if (!restoring_)
                sendLayers(deck);
        });
    return box;
}

QWidget* TfFX::deckBox(int deck) const {
    return deck == 2 ? gb2 : gb1;
}

TfFX::DeckBoxes TfFX::boxes(int deck) const {
    if (deck == 2)
        return {cbEco2, cbKCentro2, cbFlanger2, cbRotar2, cbEspectro2, cbOnda2, cbPicos2};
    return {cbEco, cbKCentro, cbFlanger, cbRotar, cbEspectro, cbOnda, cbPicos};
}

// Example: Espectro and Picos ticked and Onda not gives 1 | 4 = 5.
std::uint8_t TfFX::layerByte(int deck) const {
    const DeckBoxes b = boxes(deck);
    return static_cast<std::uint8_t>((b.espectro->isChecked() ? 1 : 0) | (b.onda->isChecked() ? 2 : 0) |
                                     (b.picos->isChecked() ? 4 : 0));
}

// Finds the effect by comparing box pointers. A box that is none of Eliminar centro, Flanger or
// Rotar is taken as Eco. A ticked box sends a non-null pointer and an unticked one sends null.
// Nothing is sent when the deck has no engine.
void TfFX::sendEffect(int deck, QCheckBox* box) {
    EngineControl* target = engine(deck);
    if (!target)
        return;
    const DeckBoxes b = boxes(deck);
    EffectsFilter::Effect effect = EffectsFilter::Echo;
    if (box == b.kCentro)
        effect = EffectsFilter::VoiceRemoval;
    else if (box == b.flanger)
        effect = EffectsFilter::Flanger;
    else if (box == b.rotar)
        effect = EffectsFilter::Rotation;
    target->sendFilterBlock(EffectsFilter::commandCode(deck, effect), box->isChecked() ? &kOnMarker : nullptr,
                            kBlockSize);
}

void TfFX::sendLayers(int deck) {
    if (EngineControl* target = engine(deck))
        target->sendFeedbackBlock(FeedbackDisplay::kLayers, QByteArray(1, static_cast<char>(layerByte(deck))));
}

// Sends the current state of all four effect boxes of both decks: ticked ones on, unticked ones
// off.
void TfFX::resendEffectSwitches() {
    for (int deck = 1; deck <= 2; ++deck) {
        const DeckBoxes b = boxes(deck);
        for (QCheckBox* effect : {b.eco, b.kCentro, b.flanger, b.rotar})
            sendEffect(deck, effect);
    }
}

void TfFX::restore(const FxSettings& settings) {
    move(OnScreen::keepOnScreen(*this, QPoint(settings.x, settings.y)));
    // While this is set, layer toggles send nothing, but effect toggles still send. setChecked
    // emits toggled only on a change, so only boxes whose saved state differs from the current one
    // send.
    restoring_ = true;
    for (int deck = 1; deck <= 2; ++deck) {
        const DeckBoxes b = boxes(deck);
        const FxSettings::Deck& d = settings.decks[deck - 1];
        b.eco->setChecked(d.eco);
        b.kCentro->setChecked(d.kCentro);
        b.flanger->setChecked(d.flanger);
        b.rotar->setChecked(d.rotar);
        b.espectro->setChecked(d.espectro);
        b.onda->setChecked(d.onda);
        b.picos->setChecked(d.picos);
    }
    restoring_ = false;
    // Sent even when no layer box changed, so each feedback module gets its deck's byte once at
    // start-up.
    sendLayers(1);
    sendLayers(2);
    // Goes through the override below, so the displays are told only if visibility changes.
    setVisible(settings.show);
}

FxSettings TfFX::state() const {
    FxSettings s;
    s.show = !isHidden();
    s.x = pos().x();
    s.y = pos().y();
    for (int deck = 1; deck <= 2; ++deck) {
        const DeckBoxes b = boxes(deck);
        FxSettings::Deck& d = s.decks[deck - 1];
        d.eco = b.eco->isChecked();
        d.kCentro = b.kCentro->isChecked();
        d.flanger = b.flanger->isChecked();
        d.rotar = b.rotar->isChecked();
        d.espectro = b.espectro->isChecked();
        d.onda = b.onda->isChecked();
        d.picos = b.picos->isChecked();
    }
    return s;
}

void TfFX::setVisible(bool visible) {
    // Read before the base call changes it, so repeated show or hide calls reach the engines only
    // once.
    const bool was = !isHidden();
    QWidget::setVisible(visible);
    if (was == visible)
        return;
    // Both engines get the same code with no data; a missing engine is skipped.
    const int code = visible ? FeedbackDisplay::kShow : FeedbackDisplay::kHide;
    for (EngineControl* target : {deck1_, deck2_})
        if (target)
            target->sendFeedbackBlock(code, QByteArray());
}
