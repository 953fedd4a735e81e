#pragma once

#include "cd/CdDrives.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

// One row of the track list as the batch sees it.
struct RipRow {
    QString caption;         // "Pista 3": also the MP3's name and its tag's title
    std::int32_t start = 0;
    std::int32_t length = 0;
    bool checked = false;
};

struct RipSettings {
    CdDriveInfo drive;
    QString folder;    // the rip folder, with its trailing '/'
    QString scratch;   // the data folder's "Swap.dat"
    int calidad = 8;   // CalidadRip
    QByteArray artist; // Windows-1252, at most 30 bytes
    QByteArray album;
};

// What the batch tells and asks. Called on the batch's threads (status also on the encoder's), so a window
// passes these on to its own thread; ask and message wait for the answer.
class RipListener {
public:
    virtual ~RipListener() = default;
    virtual void selectRow(int row) = 0;
    virtual void status(int row, const QString& text) = 0;
    // A Yes/No question; true only for Yes.
    virtual bool ask(const QString& text) = 0;
    // An error box with one OK button.
    virtual void message(const QString& text) = 0;
};

// How each row ended: not checked; "OK"; finished with frames that could not be read ("OK (N sectores
// ilegibles)"); the existing MP3 kept at the question ("Omitido"); stopped by "Alto!" ("Detenido"); failed.
enum class RowEnd { NotChecked, Ok, Unreadable, Kept, Stopped, Failed };

// The rip batch: each checked row is read into the scratch file and encoded into rip folder + caption +
// ".mp3", with an ID3v1 tag (title = caption, artist, album, genre 255). Reading and encoding of a row
// overlap when the MP3 is new: the encoder follows the reader through the scratch file. Not a widget; the CD
// page runs it on a thread of its own, sonaro-cd on its main thread.
class RipBatch {
public:
    RipBatch(RipSettings settings, std::vector<RipRow> rows, RipListener& listener);

    // Runs the whole batch; the scratch file is deleted at its end. An error raised while encoding or tagging
    // ends the batch and is thrown on after that row is marked as failed.
    void run();
    // The "Alto!" click: any thread.
    void requestStop();
    bool stopRequested() const { return stop_.load(); }

    const std::vector<RowEnd>& ends() const { return ends_; }

    // The checks before a batch starts: the rip folder is set and exists (it is created with its parents).
    static void prepareFolder(const QString& folder);
    // The tag of a ripped track: 128 bytes, "TAG", title, artist, album, genre 255.
    static QByteArray tagBlock(const QByteArray& title, const QByteArray& artist, const QByteArray& album);

private:
    void ripRow(int index);

    RipSettings settings_;
    std::vector<RipRow> rows_;
    RipListener& listener_;
    std::vector<RowEnd> ends_;
    std::atomic<bool> stop_{false};    // the batch's stop flag
    std::atomic<bool> rowStop_{false}; // the running encoder's: the batch's stop, or a row given up
};
