/*
 * Moves settings between the sonaro.ini keys and the typed SonaroSettings fields. readFrom reads
 * every key with a fallback and clamps or normalises values that are out of range. The three write
 * methods put the keys back in separate groups: general, one deck, and panels. Only DirRip and
 * DirDescargas fall back to the value already in the struct, so defaults has to fill those folders
 * before readFrom runs. Ancho, Alto, Vol and ContraseniaEnIni are never read here, and
 * MostrarComboTCP is never written.
 */
#include "app/SonaroSettings.h"

#include "app/ColorNames.h"
#include "common/TArchivoIni.h"
#include "share/ServiceConfig.h"

namespace {

// Builds the per-deck key name, for example key("Device", 2) gives "Device2".
QByteArray key(const char* base, int deck) { return QByteArray(base) + QByteArray::number(deck); }

// An empty folder setting stays empty: it means "none chosen", never the root folder.
QByteArray withSeparator(QByteArray folder) {
    // For example "/home/u/music" becomes "/home/u/music/", and a folder that already ends with
    // '/' is returned unchanged.
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    return folder;
}

} // namespace

int normaliseLapsoMix(int stored) {
    // Only the low 8 bits are kept, so 300 gives 44, 256 gives 0 and then 1, and -1 gives 255.
    const int eightBits = stored & 0xFF;
    return eightBits < 1 ? 1 : eightBits;
}

// For example -40 and -5 both become -18, while -30 and -6 are kept.
int normaliseNivelObjetivo(int stored) { return stored < -30 || stored > -6 ? -18 : stored; }

// QByteArray::left counts bytes, so the result is at most 30 bytes, and shorter text comes back
// whole.
QByteArray cutTo30(const QByteArray& text) { return text.left(30); }

SonaroSettings SonaroSettings::defaults(const QByteArray& dataFolder, const QByteArray& downloadFolder) {
    // Starts from the struct's own defaults and overrides only the two folders.
    SonaroSettings s;
    // With data folder "/home/u/.sonaro" this gives "/home/u/.sonaro/cdaudio/". An empty data
    // folder gives just "cdaudio/".
    s.DirRip = withSeparator(dataFolder) + "cdaudio/";
    s.DirDescargas = withSeparator(downloadFolder);
    return s;
}

// Every field is set from the file or from a literal default, so any earlier in-memory value is
// lost. DirRip and DirDescargas are the exceptions, because their current values act as the
// fallback.
void SonaroSettings::readFrom(const TArchivoIni& ini) {
    // Stored negative window coordinates become 0.
    X = std::max(0, ini.IniReadInteger("X", 0));
    Y = std::max(0, ini.IniReadInteger("Y", 0));
    bool colorOk = false;
    // A colour string that stringToColor cannot parse falls back to the default colour rather than
    // to a partial result.
    const quint32 c = stringToColor(ini.IniReadString("Color", "$00302010"), &colorOk);
    Color = colorOk ? c : 0x00302010;
    Hints = ini.IniReadBool("Hints", true);
    IntelliConfig = ini.IniReadBool("IntelliConfig", false);
    BallonHint = ini.IniReadBool("BallonHint", false);
    PosExacta = ini.IniReadBool("PosExacta", false);
    Prioridad = ini.IniReadInteger("Prioridad", 1);
    FullDrag = ini.IniReadBool("FullDrag", false);
    LapsoMix = normaliseLapsoMix(ini.IniReadInteger("LapsoMix", 20));
    AutoMix = ini.IniReadBool("AutoMix", false);
    MidiJack = ini.IniReadBool("MidiJack", false);
    FocoSliders = ini.IniReadBool("FocoSliders", false);
    FirstRun = ini.IniReadBool("1stRun", true);
    NumDevices = ini.IniReadInteger("NumDevices", -1);
    VerPaneles = ini.IniReadBool("VerPaneles", true);
    IndPaneles = ini.IniReadInteger("IndPaneles", 0);
    Split1 = ini.IniReadInteger("Split1", 160);
    DirExp = ini.IniReadString("DirExp", QByteArray());

    for (int deck = 1; deck <= 2; ++deck) {
        const int i = deck - 1;
        // The stored device number is cut to its low 8 bits before use.
        Device[i] = ini.IniReadInteger(key("Device", deck), 0) & 0xFF;
        PrioridadDeck[i] = ini.IniReadInteger(key("Prioridad", deck), 4);
        Formato[i] = ini.IniReadInteger(key("Formato", deck), 2);
        Cancion[i] = ini.IniReadInteger(key("Cancion", deck), -1);
        Piloto[i] = ini.IniReadBool(key("Piloto", deck), true);
        Repetir[i] = ini.IniReadBool(key("Repetir", deck), false);
        KeyLock[i] = ini.IniReadBool(key("KeyLock", deck), false);
        Pos[i] = ini.IniReadInteger(key("Pos", deck), -1);
    }

    Normalizar = ini.IniReadBool("Normalizar", false);
    NivelObjetivo = normaliseNivelObjetivo(ini.IniReadInteger("NivelObjetivo", -18));

    eq = EqSettings::read(ini);
    fx = FxSettings::read(ini);

    // Falls back to the folder that defaults computed. A folder read from the file gains its
    // trailing '/' here.
    DirRip = withSeparator(ini.IniReadString("DirRip", DirRip));
    CalidadRip = ini.IniReadInteger("CalidadRip", 8);
    UnidadCD = ini.IniReadInteger("UnidadCD", 0);
    // Accepts "flac" in any case and with surrounding spaces, so " FLAC " gives "flac". Any other
    // value, such as "ogg", becomes "mp3".
    FormatoRip = ini.IniReadString("FormatoRip", "mp3").trimmed().toLower() == "flac" ? QByteArray("flac") : QByteArray("mp3");
    // Out-of-range offsets are pinned to the nearest limit, so 5000 becomes 3000.
    DesplazamientoLectura = std::clamp(ini.IniReadInteger("DesplazamientoLectura", 0), -3000, 3000);
    RipSeguro = ini.IniReadBool("RipSeguro", false);
    ReintentosRip = std::clamp(ini.IniReadInteger("ReintentosRip", 3), 0, 20);

    NombreUsuario = cutTo30(ini.IniReadString("NombreUsuario", QByteArray()));
    // A password left in the file by an older version is picked up here and moved to the keyring.
    Contrasenia = cutTo30(ini.IniReadString("Contrasenia", QByteArray()));
    UsarProxy = ini.IniReadBool("UsarProxy", false);
    HostProxyHTTP = ini.IniReadString("HostProxyHTTP", QByteArray());
    PuertoProxyHTTP = ini.IniReadString("PuertoProxyHTTP", "80");
    HostProxyFTP = ini.IniReadString("HostProxyFTP", QByteArray());
    PuertoProxyFTP = ini.IniReadString("PuertoProxyFTP", "21");
    MostrarComboTCP = ini.IniReadBool("MostrarComboTCP", false);
    InterfazTCP = ini.IniReadString("InterfazTCP", QByteArray());
    DirDescargas = withSeparator(ini.IniReadString("DirDescargas", DirDescargas));
    AvisameTermino = ini.IniReadBool("AvisameTermino", true);
    PuertoServidor = ini.IniReadInteger("PuertoServidor", 21);
    // A port of 0 or 70000 reverts to 21.
    if (PuertoServidor < 1 || PuertoServidor > 65535)
        PuertoServidor = 21;
    // Anything but host[:port] would end up inside the service's addresses: the default stands instead.
    const SonaroSettings fresh;
    ServidorTrovamesh = ini.IniReadString("ServidorTrovamesh", fresh.ServidorTrovamesh).trimmed();
    if (!ServiceConfig::validHost(ServidorTrovamesh))
        ServidorTrovamesh = fresh.ServidorTrovamesh;
    ServidorPrueba = ini.IniReadString("ServidorPrueba", fresh.ServidorPrueba).trimmed();
    if (!ServiceConfig::validHost(ServidorPrueba))
        ServidorPrueba = fresh.ServidorPrueba;
}

// The deck keys come from writeDeck and the equaliser keys from writePanels. The effects keys are
// written here through fx.write.
void SonaroSettings::writeGeneral(TArchivoIni& ini) const {
    ini.IniWriteBool("Hints", Hints);
    ini.IniWriteBool("IntelliConfig", IntelliConfig);
    ini.IniWriteBool("BallonHint", BallonHint);
    ini.IniWriteString("Color", colorToString(Color));
    ini.IniWriteInteger("NumDevices", NumDevices);
    ini.IniWriteBool("PosExacta", PosExacta);
    ini.IniWriteInteger("Prioridad", Prioridad);
    ini.IniWriteBool("FullDrag", FullDrag);
    ini.IniWriteInteger("LapsoMix", LapsoMix);
    ini.IniWriteBool("AutoMix", AutoMix);
    ini.IniWriteBool("Normalizar", Normalizar);
    ini.IniWriteInteger("NivelObjetivo", NivelObjetivo);
    ini.IniWriteBool("MidiJack", MidiJack);
    ini.IniWriteInteger("X", X);
    ini.IniWriteInteger("Y", Y);
    ini.IniWriteInteger("Ancho", Ancho);
    ini.IniWriteInteger("Alto", Alto);
    // Written as false unconditionally, so the next readFrom finds FirstRun false once any save
    // has happened.
    ini.IniWriteBool("1stRun", false);
    ini.IniWriteBool("FocoSliders", FocoSliders);
    ini.IniWriteString("NombreUsuario", NombreUsuario);
    // An empty password also removes the key, so the file never keeps an empty "Contrasenia"
    // entry.
    if (ContraseniaEnIni && !Contrasenia.isEmpty())
        ini.IniWriteString("Contrasenia", Contrasenia);
    else
        ini.remove("Contrasenia"); // the keyring holds it
    ini.IniWriteBool("AvisameTermino", AvisameTermino);
    ini.IniWriteString("DirDescargas", DirDescargas);
    ini.IniWriteString("HostProxyHTTP", HostProxyHTTP);
    ini.IniWriteString("PuertoProxyHTTP", PuertoProxyHTTP);
    ini.IniWriteString("HostProxyFTP", HostProxyFTP);
    ini.IniWriteString("PuertoProxyFTP", PuertoProxyFTP);
    ini.IniWriteBool("UsarProxy", UsarProxy);
    ini.IniWriteString("InterfazTCP", InterfazTCP);
    ini.IniWriteInteger("PuertoServidor", PuertoServidor);
    ini.IniWriteString("ServidorTrovamesh", ServidorTrovamesh);
    ini.IniWriteString("ServidorPrueba", ServidorPrueba);
    ini.IniWriteString("DirRip", DirRip);
    ini.IniWriteInteger("CalidadRip", CalidadRip);
    ini.IniWriteInteger("UnidadCD", UnidadCD);
    ini.IniWriteString("FormatoRip", FormatoRip);
    ini.IniWriteInteger("DesplazamientoLectura", DesplazamientoLectura);
    ini.IniWriteBool("RipSeguro", RipSeguro);
    ini.IniWriteInteger("ReintentosRip", ReintentosRip);
    fx.write(ini);
}

void SonaroSettings::writeDeck(TArchivoIni& ini, int deck) const {
    // The precondition that deck is 1 or 2 matters because i indexes the two-element arrays.
    const int i = deck - 1;
    ini.IniWriteInteger(key("Cancion", deck), Cancion[i]);
    ini.IniWriteBool(key("Piloto", deck), Piloto[i]);
    ini.IniWriteBool(key("Repetir", deck), Repetir[i]);
    ini.IniWriteBool(key("KeyLock", deck), KeyLock[i]);
    ini.IniWriteInteger(key("Device", deck), Device[i]);
    ini.IniWriteInteger(key("Prioridad", deck), PrioridadDeck[i]);
    ini.IniWriteInteger(key("Formato", deck), Formato[i]);
    ini.IniWriteInteger(key("Pos", deck), Pos[i]);
}

void SonaroSettings::writePanels(TArchivoIni& ini) const {
    ini.IniWriteBool("VerPaneles", VerPaneles);
    ini.IniWriteInteger("IndPaneles", IndPaneles);
    // With no explorer folder, any "DirExp" already in the file is left untouched rather than
    // cleared.
    if (!DirExp.isEmpty())
        ini.IniWriteString("DirExp", DirExp);
    ini.IniWriteInteger("Split1", Split1);
    // Stored under "Vol1" and "Vol2", which readFrom does not read back.
    ini.IniWriteInteger("Vol1", Vol[0]);
    ini.IniWriteInteger("Vol2", Vol[1]);
    eq.write(ini);
}
