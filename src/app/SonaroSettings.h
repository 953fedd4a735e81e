#pragma once

#include "share/ServiceConfig.h"
#include "dsp/EqSettings.h"
#include "dsp/FxSettings.h"

#include <QByteArray>
#include <QtGlobal>
#include <array>

class TArchivoIni;

// Every key of sonaro.ini, typed, with its default: the one in-memory settings model of the running program.
// Text values are the file's own bytes (Windows-1252 text; folders as the file system's bytes).
struct SonaroSettings {
    // Window
    int X = 0, Y = 0;
    int Ancho = 630, Alto = 518; // written only
    quint32 Color = 0x00302010;  // blue, green, red bytes from high to low
    bool Hints = true;
    bool IntelliConfig = false;
    bool BallonHint = false;
    bool PosExacta = false;
    int Prioridad = 1;
    bool FullDrag = false;
    int LapsoMix = 20;
    bool AutoMix = false;
    bool FocoSliders = false;
    bool FirstRun = true; // key "1stRun"; always written as "no"
    int NumDevices = -1;
    bool VerPaneles = true;
    int IndPaneles = 0;
    int Split1 = 160;
    QByteArray DirExp; // empty while the explorer has not been opened
    bool MidiJack = false; // MIDI through JACK when a JACK server already runs

    // Decks (index 0 is deck 1)
    std::array<int, 2> Device{0, 0};
    std::array<int, 2> PrioridadDeck{4, 4}; // "Prioridad1", "Prioridad2"
    std::array<int, 2> Formato{2, 2};
    std::array<int, 2> Cancion{-1, -1};
    std::array<bool, 2> Piloto{true, true};
    std::array<bool, 2> Repetir{false, false};
    std::array<bool, 2> KeyLock{false, false};
    std::array<int, 2> Pos{-1, -1};
    std::array<int, 2> Vol{0, 0}; // written only
    bool Normalizar = false;  // every song brought to NivelObjetivo LUFS
    int NivelObjetivo = -18;  // -30..-6

    // Equaliser ("EQ", "EQ0".."EQ9") and the effects window ("FXY", "FXX", "FXShow", "FXEco1", …)
    EqSettings eq;
    FxSettings fx;

    // CD
    QByteArray DirRip; // with its trailing separator
    int CalidadRip = 8;
    int UnidadCD = 0;
    QByteArray FormatoRip = "mp3";  // "mp3" or "flac"
    int DesplazamientoLectura = 0;  // the drive's read offset in sample frames, -3000 to +3000
    bool RipSeguro = false;         // every track read twice and compared
    int ReintentosRip = 3;          // pairs of reads made again while they differ, 0 to 20

    // Sharing service
    QByteArray NombreUsuario;
    // Kept in the desktop keyring; written to sonaro.ini (mode 600) only while no keyring has taken it.
    QByteArray Contrasenia;
    bool ContraseniaEnIni = true;
    bool UsarProxy = false;
    QByteArray HostProxyHTTP, PuertoProxyHTTP = "80";
    QByteArray HostProxyFTP, PuertoProxyFTP = "21";
    bool MostrarComboTCP = false; // read only
    QByteArray InterfazTCP;
    QByteArray DirDescargas; // with its trailing separator
    bool AvisameTermino = true;
    int PuertoServidor = 21; // the first port the file server tries (1–65535)
    // host[:port] of the community's web service, and of the anonymous FTP server the interface test logs into
    QByteArray ServidorTrovamesh = ServiceConfig::kDefaultService;
    QByteArray ServidorPrueba = ServiceConfig::kDefaultProbe;

    // The defaults that depend on where the data folder is.
    static SonaroSettings defaults(const QByteArray& dataFolder, const QByteArray& downloadFolder);

    // Reads every key with its default and limits.
    void readFrom(const TArchivoIni& ini);

    // The groups of keys the save routine writes, in its order.
    void writeGeneral(TArchivoIni& ini) const;
    void writeDeck(TArchivoIni& ini, int deck) const; // deck 1 or 2
    void writePanels(TArchivoIni& ini) const;
};

// "LapsoMix" is kept in 8 bits, and below 1 it becomes 1.
int normaliseLapsoMix(int stored);
// "NivelObjetivo" outside -30..-6 LUFS becomes the default, -18.
int normaliseNivelObjetivo(int stored);
// The first 30 characters of a user name or password.
QByteArray cutTo30(const QByteArray& text);
