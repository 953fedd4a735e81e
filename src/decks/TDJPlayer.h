#pragma once

#include "decks/SongGain.h"

#include <QPoint>
#include <QString>
#include <optional>

class DJSlider;
class EngineControl;
class LcdDisplay;
class PlaylistModel;
class PlaylistView;
class QLabel;
class SkinButton;

// One deck: its controls on the main window, its engine and the little playback state the event handlers
// need. Window thread only.
struct TDJPlayer {
    int deck = 1; // 1 or 2

    // Playback state
    int Duracion = 0;
    bool Cargado = false;
    QString Tiempo = QStringLiteral("00:00:00:00");
    QString Plantilla = QStringLiteral("%002 - %001");
    int Formato = 2;
    int Prioridad = 4;
    QPoint PosTiempo;
    TDJPlayer* OtroPlayer = nullptr;
    // The playing flag: 1 while the deck plays (set by Play and by resuming), 0 after Stop and Pause.
    int playingFlag = 0;
    // The volume slider's value before an automatic fade first moved it, or -1; it comes back when the
    // deck's song ends or is stopped, unless the user has moved the slider since.
    int volumeBeforeFade = -1;
    // Songs in a row that the engine could not open; the autopilot gives up after a whole playlist.
    int failedOpens = 0;
    // The loaded song and its tempo as analysed (Bpm 0 while unknown or without a clear beat).
    QString songPath;
    double Bpm = 0.0;
    double FirstBeat = 0.0;  // seconds
    double BeatPeriod = 0.0; // seconds
    // The loaded song's level (measured, or from its ReplayGain tag until then) and the gain it plays with.
    std::optional<SongLevel> level;
    double Ganancia = 0.0; // dB, as last sent to the engine

    // Engine and playlist
    EngineControl* xp = nullptr;
    PlaylistView* lvLista = nullptr;
    PlaylistModel* lista = nullptr; // the playlist in use (Next may switch it to playlist 1 for a while)

    // Controls
    QLabel* lEstado = nullptr;
    QLabel* lDur = nullptr;
    QLabel* lTitulo = nullptr;
    QLabel* lArtista = nullptr;
    QLabel* lPitch = nullptr;
    QLabel* lBpm = nullptr; // the effective tempo, "128.0 BPM"
    QLabel* lGanancia = nullptr; // the gain that levels the song, "+3.5 dB"; empty while levelling is off
    LcdDisplay* Lcd = nullptr;
    DJSlider* sPitch = nullptr;
    DJSlider* sPos = nullptr;
    DJSlider* sVol = nullptr;
    SkinButton* sbPlay = nullptr;
    SkinButton* sbPausa = nullptr;
    SkinButton* sbStop = nullptr;
    SkinButton* sbRewind = nullptr;
    SkinButton* sbFF = nullptr;
    SkinButton* sbPrior = nullptr;
    SkinButton* sbNext = nullptr;
    SkinButton* sbRepetir = nullptr;
    SkinButton* sbPiloto = nullptr;
    SkinButton* sbMute = nullptr;
    SkinButton* sbPitchC = nullptr;
    SkinButton* sbKey = nullptr;  // key lock (latching)
    SkinButton* sbSync = nullptr;
    SkinButton* sbAgregar = nullptr;
    SkinButton* sbEliminar = nullptr;
    SkinButton* sbArriba = nullptr;
    SkinButton* sbAbajo = nullptr;
};
