/*
 * Exposes the decks on D-Bus as an MPRIS player that addresses whichever deck speakingDeck picks
 * from both decks' play state, volume and mute. watch connects each deck, mixer and playlist
 * signal that can alter a property to changed, which schedules one comparison per turn of the
 * event loop. announceChanges then sends only the properties that differ from the last snapshot.
 * Commands click the speaking deck's buttons, and jumps go through Decks::SeekTo followed by
 * Seeked.
 */
#include "app/MprisPlayer.h"

#include "common/ErrorReporter.h"
#include "decks/Decks.h"
#include "decks/SpeakingDeck.h"
#include "engine/EngineControl.h"
#include "library/PlaylistModel.h"
#include "library/PlaylistView.h"
#include "library/TitleFormat.h"
#include "widgets/DJSlider.h"
#include "widgets/SkinButton.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {

const QString kInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// This is the master slider's full scale: volume 0.5 sets 32768, which reads back as about 0.5.
constexpr double kMasterRange = 65535.0;

bool hasSong(const TDJPlayer& d) { return !d.songPath.isEmpty(); }

} // namespace

MprisPlayer::MprisPlayer(QObject* object, Decks& decks, const QDBusConnection& bus)
    : QDBusAbstractAdaptor(object), decks_(decks), bus_(bus) {
    watch(decks_.deck(1));
    watch(decks_.deck(2));
    connect(decks_.mixer().sMasterVol, &DJSlider::valueChanged, this, [this] { changed(); });
    connect(decks_.mixer().sbAutoMix, &SkinButton::toggled, this, [this] { changed(); });
    // Taking a first snapshot here means the first announcement carries only what changed after
    // construction.
    announced_ = properties();
}

void MprisPlayer::watch(TDJPlayer& d) {
    // Deck numbers 1 and 2 index the per-deck arrays as 0 and 1.
    const std::size_t i = std::size_t(d.deck - 1);
    // Connected after the decks' own handlers: the deck has taken in each event when these run.
    connect(d.xp, &EngineControl::playerState, this, [this, i](int state) {
        state_[i] = state;
        changed();
    });
    connect(d.xp, &EngineControl::inputName, this, [this, i](const QString& path) {
        // A new input gets the next track number, and so a new track id, and its tag is read into
        // a fresh song record.
        ++tracks_[i];
        songs_[i] = TmCancion{};
        LeeCancion(path, songs_[i]);
        changed();
    });
    connect(d.xp, &EngineControl::streamDuration, this, [this] { changed(); });
    TDJPlayer* p = &d;
    for (DJSlider* s : {d.sVol, d.sPitch})
        connect(s, &DJSlider::valueChanged, this, [this] { changed(); });
    // The position slider and the rewind and fast-forward buttons jump to a percentage of the song.
    auto jumped = [this, p](int step) {
        if (p == &speaking())
            Q_EMIT Seeked(qlonglong(std::clamp(p->sPos->value() + step, 0, 100)) * p->Duracion * 10'000);
    };
    connect(d.sPos, &DJSlider::dragFinished, this, [jumped] { jumped(0); });
    connect(d.sbRewind, &SkinButton::clicked, this, [jumped] { jumped(-5); });
    connect(d.sbFF, &SkinButton::clicked, this, [jumped] { jumped(5); });
    for (SkinButton* b : {d.sbMute, d.sbPausa, d.sbRepetir})
        connect(b, &SkinButton::toggled, this, [this] { changed(); });
    PlaylistModel* list = d.lvLista->playlistModel();
    connect(list, &QAbstractItemModel::modelReset, this, [this] { changed(); });
    connect(list, &QAbstractItemModel::rowsInserted, this, [this] { changed(); });
    connect(list, &QAbstractItemModel::rowsRemoved, this, [this] { changed(); });
    connect(list, &QAbstractItemModel::dataChanged, this, [this] { changed(); });
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { changed(); });
}

TDJPlayer& MprisPlayer::speaking() const {
    auto heard = [this](TDJPlayer& d) {
        return DeckHeard{engineState(d) == EngineControl::Playing, d.sVol->value(), d.sbMute->isChecked()};
    };
    // The deck is recomputed on every call, so properties and commands follow whichever deck
    // speaks at that moment.
    return decks_.deck(speakingDeck(heard(decks_.deck(1)), heard(decks_.deck(2))));
}

int MprisPlayer::engineState(const TDJPlayer& d) const { return state_[std::size_t(d.deck - 1)]; }

// ---- Properties ------------------------------------------------------------------------------------------

QString MprisPlayer::playbackStatus() const {
    switch (engineState(speaking())) {
    case EngineControl::Playing:
        return QStringLiteral("Playing");
    case EngineControl::Paused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

// Example: pitch 250 reads as rate 1.25.
double MprisPlayer::rate() const { return (speaking().sPitch->value() + 1000) / 1000.0; }

void MprisPlayer::setRate(double rate) {
    // A rate of 0 or one out of the pitch's range is not one the deck can play at.
    if (!(rate >= minimumRate() && rate <= maximumRate()))
        return;
    // Example: rate 1.25 sets pitch lround(1250) - 1000 = 250.
    guarded([&] { speaking().sPitch->setValue(int(std::lround(rate * 1000.0)) - 1000); });
}

QDBusObjectPath MprisPlayer::trackId(const TDJPlayer& d) const {
    if (!hasSong(d))
        return QDBusObjectPath(kNoTrack);
    // The counter in the path gives each newly opened song a different id, so a SetPosition aimed
    // at a replaced song no longer matches.
    return QDBusObjectPath(
        QStringLiteral("/org/sonaro/Sonaro/Deck%1/Track%2").arg(d.deck).arg(tracks_[std::size_t(d.deck - 1)]));
}

QVariantMap MprisPlayer::metadata() const {
    const TDJPlayer& d = speaking();
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId(d)));
    // With no song, only the NoTrack id is given.
    if (!hasSong(d))
        return m;
    const TmCancion& song = songs_[std::size_t(d.deck - 1)];
    // The title as the deck's playlist shows it: its own caption when the song is the one selected there.
    const PlaylistModel& list = *d.lvLista->playlistModel();
    const int row = list.selectedRow();
    const QString title = row >= 0 && list.filePath(row) == d.songPath ? list.item(row).caption
                                                                      : FormateaTitulo(d.Plantilla, song);
    m.insert(QStringLiteral("xesam:title"), title);
    if (!song.Artista.isEmpty())
        m.insert(QStringLiteral("xesam:artist"), QStringList{song.Artista});
    if (!song.Album.isEmpty())
        m.insert(QStringLiteral("xesam:album"), song.Album);
    m.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(d.songPath).toString());
    if (d.Duracion > 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(d.Duracion) * 1'000'000);
    return m;
}

double MprisPlayer::volume() const { return decks_.mixer().sMasterVol->value() / kMasterRange; }

void MprisPlayer::setVolume(double volume) {
    if (std::isnan(volume))
        return;
    // Volumes outside 0 to 1 are clamped, so 1.7 sets the full 65535.
    const int level = int(std::lround(std::clamp(volume, 0.0, 1.0) * kMasterRange));
    guarded([&] { decks_.mixer().sMasterVol->setValue(level); });
}

qlonglong MprisPlayer::position() const {
    const TDJPlayer& d = speaking();
    // A stopped or finished deck is at 0, and a played time of zero or less also reads 0.
    if (engineState(d) == EngineControl::Stopped || engineState(d) == EngineControl::EndOfStream)
        return 0;
    const double seconds = d.xp->playedSeconds();
    return seconds > 0.0 ? qlonglong(std::llround(seconds * 1e6)) : 0;
}

bool MprisPlayer::canGoNext() const {
    const TDJPlayer& d = speaking();
    // Next takes its song from playlist 1 while AutoMix is down.
    const PlaylistModel& list = decks_.autoMixDown() ? *decks_.deck(1).lvLista->playlistModel()
                                                     : *d.lvLista->playlistModel();
    // Example: with 5 songs and row 4 selected, Next is offered only when repeat is on.
    return d.sbNext->isEnabled() && list.count() > 0 &&
           (list.selectedRow() < list.count() - 1 || d.sbRepetir->isChecked());
}

bool MprisPlayer::canGoPrevious() const {
    const TDJPlayer& d = speaking();
    // Previous is offered only when a row after the first is selected.
    return d.sbPrior->isEnabled() && d.lvLista->playlistModel()->selectedRow() > 0;
}

bool MprisPlayer::canPlay() const {
    const TDJPlayer& d = speaking();
    // A paused or playing deck can always play; otherwise the Play button must be enabled and a
    // song selected.
    return engineState(d) == EngineControl::Paused || engineState(d) == EngineControl::Playing ||
           (d.sbPlay->isEnabled() && d.lvLista->playlistModel()->selectedRow() >= 0);
}

bool MprisPlayer::canPause() const { return speaking().sbPausa->isEnabled(); }

bool MprisPlayer::canSeek() const {
    const TDJPlayer& d = speaking();
    return d.sPos->isEnabled() && d.Duracion > 0;
}

QVariantMap MprisPlayer::properties() const {
    // Position is left out, since its changes go out only as Seeked; the constant rate limits and
    // CanControl are left out too.
    return {{QStringLiteral("PlaybackStatus"), playbackStatus()}, {QStringLiteral("Rate"), rate()},
            {QStringLiteral("Metadata"), metadata()},             {QStringLiteral("Volume"), volume()},
            {QStringLiteral("CanGoNext"), canGoNext()},           {QStringLiteral("CanGoPrevious"), canGoPrevious()},
            {QStringLiteral("CanPlay"), canPlay()},               {QStringLiteral("CanPause"), canPause()},
            {QStringLiteral("CanSeek"), canSeek()}};
}

void MprisPlayer::changed() {
    // Any number of changes within one turn of the event loop share one zero-delay timer.
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        announceChanges();
    });
}

void MprisPlayer::announceChanges() {
    const QVariantMap now = properties();
    QVariantMap different;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (announced_.value(it.key()) != it.value())
            different.insert(it.key(), it.value());
    // The snapshot is replaced even when nothing differs, so a value that changes and changes back
    // within one turn is never announced.
    announced_ = now;
    if (different.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments are the interface name, the changed properties with their new values, and an
    // empty list of invalidated properties.
    signal << kInterface << different << QStringList();
    bus_.send(signal);
}

// ---- Methods: the speaking deck's own buttons ------------------------------------------------------------

void MprisPlayer::Next() {
    guarded([this] { speaking().sbNext->click(); });
}

void MprisPlayer::Previous() {
    guarded([this] { speaking().sbPrior->click(); });
}

void MprisPlayer::Pause() {
    guarded([this] {
        TDJPlayer& d = speaking();
        // Only a playing deck's unpressed pause button is clicked, since a second click would
        // release it.
        if (engineState(d) == EngineControl::Playing && !d.sbPausa->isChecked())
            d.sbPausa->click();
    });
}

void MprisPlayer::Play() {
    guarded([this] {
        TDJPlayer& d = speaking();
        // The state is tested first, so a playing deck's buttons are never clicked by Play.
        if (engineState(d) == EngineControl::Playing)
            return;
        if (d.sbPausa->isChecked())
            d.sbPausa->click(); // the pause button released: the deck goes on
        else
            d.sbPlay->click();
    });
}

void MprisPlayer::PlayPause() {
    // The choice follows the deck speaking now; Pause and Play then look that deck up again.
    if (engineState(speaking()) == EngineControl::Playing)
        Pause();
    else
        Play();
}

void MprisPlayer::Stop() {
    guarded([this] { speaking().sbStop->click(); });
}

void MprisPlayer::seekTo(TDJPlayer& d, qlonglong microseconds) {
    // Microseconds become milliseconds for SeekTo (1,500,000 becomes 1500), and Seeked reports the
    // requested time whatever the seek did.
    guarded([&] { decks_.SeekTo(d, microseconds / 1000); });
    Q_EMIT Seeked(microseconds);
}

void MprisPlayer::Seek(qlonglong offset) {
    TDJPlayer& d = speaking();
    if (!canSeek())
        return;
    // Example: at 190 s, an offset of +15 s in a 200 s song gives 205 s, which is at or past the
    // end, so the next song is taken. A target before the start becomes 0.
    const qlonglong target = std::max<qlonglong>(0, position() + offset);
    if (target >= qlonglong(d.Duracion) * 1'000'000) {
        Next(); // past the end: as the next song
        return;
    }
    seekTo(d, target);
}

void MprisPlayer::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
    TDJPlayer& d = speaking();
    // A position for a song no longer playing, or outside this one, is ignored.
    if (!canSeek() || trackId != this->trackId(d) || position < 0 || position > qlonglong(d.Duracion) * 1'000'000)
        return;
    seekTo(d, position);
}
