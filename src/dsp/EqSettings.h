#pragma once

#include <array>

class TArchivoIni;

// The equaliser page's stored state: the check box (EQ) and the ten band values (EQ0 … EQ9, −100…100).
struct EqSettings {
    bool on = false;
    std::array<int, 10> bands{};

    static EqSettings read(const TArchivoIni& ini);
    void write(TArchivoIni& ini) const;
};
