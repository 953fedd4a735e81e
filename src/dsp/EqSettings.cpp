/*
 * Copies the equaliser page's state to and from the settings file under the keys EQ and EQ0 to
 * EQ9, passing false and 0 as the read defaults.
 */
#include "dsp/EqSettings.h"

#include "common/TArchivoIni.h"

EqSettings EqSettings::read(const TArchivoIni& ini) {
    EqSettings s;
    s.on = ini.IniReadBool("EQ", false);
    for (int i = 0; i < 10; ++i)
        s.bands[i] = ini.IniReadInteger("EQ" + QByteArray::number(i), 0);
    return s;
}

void EqSettings::write(TArchivoIni& ini) const {
    ini.IniWriteBool("EQ", on);
    for (int i = 0; i < 10; ++i)
        ini.IniWriteInteger("EQ" + QByteArray::number(i), bands[i]);
}
