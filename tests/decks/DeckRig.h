#pragma once

#include "common/MessageBoxes.h"
#include "decks/DeckLayout.h"
#include "decks/Decks.h"
#include "library/PlaylistModel.h"
#include "support/RecordingEngine.h"
#include "support/TempFolder.h"

#include <QWidget>
#include <functional>
#include <memory>

// Both decks on a window of their own, each with a recording engine stand-in; songs are small real files.
struct DeckRig {
    DeckRig();
    ~DeckRig();

    TempFolder dir;
    QWidget window;
    QWidget volumePage;
    RecordingEngine engine1, engine2;
    PlaylistModel list1, list2;
    TDJPlayer deck1, deck2;
    MixerControls mixer;
    std::unique_ptr<Decks> decks;
    int lapsoMix = 20;
    int saves = 0;
    int effectResends = 0;
    QString title;
    QStringList messages;
    std::function<void()> onTimeChanged; // what the time-changed hook calls

    // A song file; tagged with an ID3v1 title and artist when given.
    QString song(const QString& name, const QByteArray& songTitle = {}, const QByteArray& artist = {});
    // Fills a playlist with songs named a.mp3, b.mp3, … (files that exist unless missing is set).
    void fill(PlaylistModel& list, int count, bool missing = false);
    TDJPlayer& deck(int n) { return n == 1 ? deck1 : deck2; }
    RecordingEngine& engine(int n) { return n == 1 ? engine1 : engine2; }
};
