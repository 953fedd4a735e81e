/*
 * Loads and saves the effects window's state in the ini file. eachKey pairs each of a deck's seven
 * boxes with its key, so read and write walk the same fourteen keys in the same order.
 */
#include "dsp/FxSettings.h"

#include "common/TArchivoIni.h"

namespace {

// Effect keys end in the deck number; deck 1's layer keys have no suffix.
QByteArray effectKey(const char* name, int deck) { return QByteArray(name) + QByteArray::number(deck); }
QByteArray layerKey(const char* name, int deck) { return deck == 2 ? QByteArray(name) + '2' : QByteArray(name); }

// Calls visit with each key and a reference to its field: deck 2 gives FXEco2 and FXOnda2, deck 1
// gives FXEco1 and FXOnda.
template <class Visit> void eachKey(FxSettings::Deck& d, int deck, Visit visit) {
    visit(effectKey("FXEco", deck), d.eco);
    visit(effectKey("FXKCentro", deck), d.kCentro);
    visit(effectKey("FXFlanger", deck), d.flanger);
    visit(effectKey("FXRotar", deck), d.rotar);
    visit(layerKey("FXEspectro", deck), d.espectro);
    visit(layerKey("FXOnda", deck), d.onda);
    visit(layerKey("FXPicos", deck), d.picos);
}

} // namespace

FxSettings FxSettings::read(const TArchivoIni& ini) {
    FxSettings s;
    s.show = ini.IniReadBool("FXShow", false);
    s.x = ini.IniReadInteger("FXX", 100);
    s.y = ini.IniReadInteger("FXY", 100);
    // Set only when both coordinates were stored; the defaults of 100 alone do not count.
    s.placed = ini.contains("FXX") && ini.contains("FXY");
    for (int deck = 1; deck <= 2; ++deck)
        eachKey(s.decks[deck - 1], deck, [&](const QByteArray& key, bool& value) { value = ini.IniReadBool(key, false); });
    return s;
}

void FxSettings::write(TArchivoIni& ini) const {
    ini.IniWriteBool("FXShow", show);
    ini.IniWriteInteger("FXX", x);
    ini.IniWriteInteger("FXY", y);
    // eachKey hands out bool&, which a const member cannot give, so the decks are visited on a
    // copy.
    FxSettings copy = *this;
    for (int deck = 1; deck <= 2; ++deck)
        eachKey(copy.decks[deck - 1], deck, [&](const QByteArray& key, bool& value) { ini.IniWriteBool(key, value); });
}
