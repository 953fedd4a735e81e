#pragma once

#include "library/TmCancion.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QVariantMap>
#include <array>

class Decks;
struct TDJPlayer;

// The MPRIS 2 player interface, for the deck that speaks (speakingDeck): each call is the click of that deck's
// own button, each property what its controls show. Changes go out as PropertiesChanged, gathered once per
// turn of the event loop; the position is read when asked, with Seeked after a jump. Window thread.
class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    // object: the object at /org/mpris/MediaPlayer2; changes are signalled on bus.
    MprisPlayer(QObject* object, Decks& decks, const QDBusConnection& bus);

    QString playbackStatus() const;
    // The speaking deck's pitch as a playback rate (the pitch slider's 0.5 to 1.5).
    double rate() const;
    void setRate(double rate);
    double minimumRate() const { return 0.5; }
    double maximumRate() const { return 1.5; }
    QVariantMap metadata() const;
    // The master volume, 0 to 1.
    double volume() const;
    void setVolume(double volume);
    // Microseconds into the speaking deck's song.
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position);

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    TDJPlayer& speaking() const;
    int engineState(const TDJPlayer& d) const;
    QDBusObjectPath trackId(const TDJPlayer& d) const;
    void watch(TDJPlayer& d);
    // Asks for one comparison of every property with what was last announced, at the next turn of the loop.
    void changed();
    void announceChanges();
    QVariantMap properties() const;
    void seekTo(TDJPlayer& d, qlonglong microseconds);

    Decks& decks_;
    QDBusConnection bus_;
    std::array<int, 2> state_{};  // each deck's engine state as last reported
    std::array<int, 2> tracks_{}; // each deck's count of songs opened: the track ids
    std::array<TmCancion, 2> songs_; // each deck's song as its tag reads
    QVariantMap announced_;
    bool pending_ = false;
};
