#pragma once

#include <array>

class TArchivoIni;

// The effects window's stored state: position, visibility and its fourteen boxes (keys FXShow, FXX, FXY,
// FXEco1 … FXRotar2, FXEspectro … FXPicos2).
struct FxSettings {
    struct Deck {
        bool eco = false;
        bool kCentro = false;
        bool flanger = false;
        bool rotar = false;
        bool espectro = false;
        bool onda = false;
        bool picos = false;
    };

    bool show = false;
    int x = 100;
    int y = 100;
    bool placed = false; // FXX and FXY were stored: the window has a place of the user's
    std::array<Deck, 2> decks{}; // deck 1, deck 2

    static FxSettings read(const TArchivoIni& ini);
    void write(TArchivoIni& ini) const;
};
