/*
 * Builds a two-deck test fixture: both decks' controls share one window, each deck has its own
 * recording engine and playlist, and both playlists keep their data in one temporary folder. The
 * hooks handed to Decks write into plain fields the tests read, such as saves, effectResends and
 * title. Every message box is caught into messages and answered Ok until the rig is destroyed.
 */
#include "DeckRig.h"

#include "support/ToneFiles.h"
#include "widgets/DJSlider.h"
#include "widgets/SkinButton.h"

#include <QFile>

DeckRig::DeckRig() {
    window.resize(630, 518);
    list1.setDataFolder(dir.path());
    list2.setDataFolder(dir.path());
    buildDeckControls(&window, deck1, 1, &engine1, &list1);
    buildDeckControls(&window, deck2, 2, &engine2, &list2);
    mixer = buildMixerControls(&volumePage, deck1, deck2);
    DeckHooks hooks;
    hooks.lapsoMix = [this] { return lapsoMix; };
    hooks.intelliConfig = [] { return true; };
    hooks.saveSettings = [this] { ++saves; };
    hooks.resendEffects = [this] { ++effectResends; };
    hooks.titleChanged = [this](const QString& t) { title = t; };
    hooks.timeChanged = [this] {
        if (onTimeChanged)
            onTimeChanged();
    };
    decks = std::make_unique<Decks>(deck1, deck2, mixer, hooks);
    deck1.sbPiloto->setChecked(true);
    deck2.sbPiloto->setChecked(true);
    setMessageInterceptor([this](MessageKind, const QString& text, MessageButtons) {
        messages << text;
        return MessageButton::Ok;
    });
}

DeckRig::~DeckRig() { setMessageInterceptor(nullptr); }

QString DeckRig::song(const QString& name, const QByteArray& songTitle, const QByteArray& artist) {
    // Four hundred zero bytes make the body; an ID3v1 block is appended only when a title or
    // artist is given.
    QByteArray bytes(400, '\0');
    if (!songTitle.isEmpty() || !artist.isEmpty())
        bytes += id3v1Block({.title = songTitle, .artist = artist});
    return dir.write(name, bytes);
}

void DeckRig::fill(PlaylistModel& list, int count, bool missing) {
    QList<PlaylistItem> items;
    for (int i = 0; i < count; ++i) {
        // Names run from 'a' upward, so the third song is c.mp3; with missing set the path is only
        // named, never written.
        const QString name = QString(QChar('a' + i)) + QStringLiteral(".mp3");
        const QString path = missing ? dir.file(name) : song(name);
        items.append({name, QStringLiteral("03:00"), QFile::encodeName(path), 180});
    }
    list.appendItems(items);
}
