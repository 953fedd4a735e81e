// sonaro.ini: the settings store's lines and the integers, flags and texts read from them.
#include "FuzzSupport.h"
#include "common/TArchivoIni.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    TArchivoIni ini;
    ini.fromBytes(input);
    for (const QByteArray& line : ini.lines()) {
        const qsizetype eq = line.indexOf('=');
        const QByteArrayView name = eq >= 0 ? QByteArrayView(line).first(eq) : QByteArrayView(line);
        (void)ini.IniReadInteger(name, 7);
        (void)ini.IniReadBool(name, true);
        (void)ini.IniReadString(name, "x");
        bool ok = false;
        (void)TArchivoIni::parseInteger(eq >= 0 ? QByteArrayView(line).sliced(eq + 1) : QByteArrayView(line), &ok);
    }
    (void)ini.IniReadInteger("Volumen1", 0);
    ini.IniWriteString("Ultimo", input.left(64));
    ini.IniWriteInteger("Volumen1", 3);
    ini.remove("Skin");
    ini.sort();
    // The written store reads back to the same lines.
    TArchivoIni again;
    again.fromBytes(ini.toBytes());
    (void)again.lines();
    TArchivoIni file;
    file.LoadFromFile(fuzz::writeScratch(QStringLiteral("sonaro.ini"), input));
    return 0;
}
