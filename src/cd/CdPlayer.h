#pragma once

#include "cd/CdDrives.h"
#include "cd/CdToc.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TXAPlayer;

// The CD player: plays the disc of the selected drive digitally, its frames read through the drive layer and
// played by a decoder engine of its own to the desktop's default output. It keeps the five-button bar's
// enabling rules, and the position and totals the digits show. Window thread.
class CdPlayer : public QObject {
    Q_OBJECT
public:
    enum Button : unsigned { Play = 1, Pause = 2, Stop = 4, Next = 8, Prev = 16 };
    static constexpr unsigned kFullSet = Play | Pause | Stop | Next | Prev;
    using EngineFactory = std::function<std::unique_ptr<TXAPlayer>()>;

    // output: where the engine plays ("/dev/dsound/1", the desktop's default output, unless given); makeEngine,
    // when given, makes the engine with an output of its own. The engine is made here, its output at the first
    // Play.
    explicit CdPlayer(QString output = {}, EngineFactory makeEngine = {}, QObject* parent = nullptr);
    ~CdPlayer() override;

    // OpenCdDevice: reads the drive's disc, enables only Play and shows the totals; raises
    // "Error al abrir el CD.\r\n\r\n" + the drive's message when it cannot.
    void OpenCdDevice(const CdDriveInfo& drive);
    // StopCdPlayback: when something plays (or is paused), as a Stop click, then the device is closed.
    void StopCdPlayback();
    // UpdateCdDisplay: the one-second tick; reads the position.
    void UpdateCdDisplay();
    // CdPlayerClick and then the bar's own action.
    void click(Button button);

    unsigned enabledButtons() const { return enabled_; }
    void setEnabledButtons(unsigned set);
    // Playing (not paused, not stopped), as the tray balloon asks.
    bool playing() const { return enabled_ == (kFullSet & ~Play); }
    bool opened() const { return !rows_.empty(); }

    // What the digits show.
    int trackCount() const { return static_cast<int>(rows_.size()); }
    int currentTrack() const;            // the disc's track number
    int elapsedSeconds() const;          // in the current track
    int discSeconds() const;             // the disc's total time
    QTimer* timer() const { return timer_; }
    TXAPlayer* engine() const { return engine_.get(); }

Q_SIGNALS:
    // The position or the totals changed: the digits follow.
    void displayChanged();
    // The enabled buttons changed.
    void buttonsChanged(unsigned enabled);
    // The disc could not be played (its drive's message): an error box.
    void deviceError(const QString& text);

private:
    void createEngine();
    void startAt(int row);
    void stopPlaying();
    void onTimecode(int hours, int minutes, int seconds, int fractions);
    void onState(int state);

    QString output_;
    EngineFactory makeEngine_;
    std::unique_ptr<TXAPlayer> engine_;
    QTimer* timer_;
    CdDriveInfo drive_;
    std::vector<CdRow> rows_;
    unsigned enabled_ = 0;
    bool outputChosen_ = false;
    int row_ = 0;                 // the row the position is in
    int streamRow_ = 0;           // the row the engine's stream starts at
    std::int64_t streamBlock_ = 0; // blocks played into the stream, from its last timecode
};

// "%.1d:%.2d:%.2d" of a time in minutes and seconds: one hour is carried from 60 minutes on.
QString FormatCdTime(int minutes, int seconds);
