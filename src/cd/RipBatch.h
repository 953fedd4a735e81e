#pragma once

#include "cd/CdDrives.h"
#include "cd/CdToc.h"
#include "cd/RipLog.h"
#include "cd/RipScratchFiles.h"
#include "cd/RipSource.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

enum class EncodeEnd;

// One row of the track list as the batch sees it.
struct RipRow {
    QString caption;         // "Pista 3" or the CD-Text title: the MP3's name (ripFileName) and its tag's title
    std::int32_t start = 0;
    std::int32_t length = 0;
    bool checked = false;
    int track = 0;           // the disc's track number (it names a file whose caption leaves none); 0: found
                             // from its start in the table of contents
};

// The rip's output format, FormatoRip.
enum class RipFormat { Mp3, Flac };

struct RipSettings {
    CdDriveInfo drive;
    QString folder;    // the rip folder, with its trailing '/'
    QString scratch;   // the data folder's "Swap.dat": the first track's scratch file, the others beside it
    int calidad = 8;   // CalidadRip
    QByteArray artist; // Windows-1252, at most 30 bytes
    QByteArray album;
    QString artistName; // the whole texts, for the FLAC comments and the log (empty: artist and album above)
    QString albumName;
    RipFormat format = RipFormat::Mp3; // FormatoRip
    int offset = 0;                    // DesplazamientoLectura, in sample frames
    bool verify = false;               // RipSeguro
    int retries = 3;                   // ReintentosRip
    RipSourceOpener open;              // how the careful reading opens the drive; the drive itself when empty
};

// What the batch tells and asks. Called on the batch's threads (status and message also on the encoders'),
// so a window passes these on to its own thread; ask and message wait for the answer, one box at a time.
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

// How each row ended: not checked; "OK" (verified: "OK (verificada)"); finished with frames that could not be
// read ("OK (N sectores ilegibles)"); verified reads that never agreed ("Error: lecturas distintas", the file
// written all the same); the existing file kept at the question ("Omitido"); stopped by "Alto!" ("Detenido");
// failed.
enum class RowEnd { NotChecked, Ok, Unreadable, Kept, Stopped, Failed, Unverified };

// The rip batch: each checked row is read into a scratch file and encoded into rip folder + ripFileName with
// ".mp3", with an ID3v1 tag (title = caption, artist, album, genre 255), or with ".flac" into a FLAC file.
// With a read offset, verification or FLAC the track is read exactly (RipTrackExact). The batch ends by writing
// the rip log and its cue sheet into the rip folder when any row was ripped. The rows are read one after the other on the
// thread that runs the batch; two encoder threads take the read tracks in row order, so the next track is read
// while the last ones encode, two at once. A new MP3's encoder follows the reader through its scratch file; an
// existing one is encoded after the question, once the reading ended. Each track in flight has a scratch file
// of its own. Not a widget; the CD page runs it on a thread of its own, sonaro-cd on its main thread.
class RipBatch {
public:
    RipBatch(RipSettings settings, std::vector<RipRow> rows, RipListener& listener);
    ~RipBatch();

    // Runs the whole batch and returns when every thread of it has ended; the scratch files are deleted at its
    // start and its end. An error raised while encoding or tagging ends the batch (the tracks in flight stop)
    // and is thrown on after that row is marked as failed.
    void run();
    // The "Alto!" click: any thread.
    void requestStop();
    bool stopRequested() const { return stop_.load(); }

    const std::vector<RowEnd>& ends() const { return ends_; }

    // The checks before a batch starts: the rip folder is set and exists (it is created with its parents).
    static void prepareFolder(const QString& folder);
    // The tag of a ripped track: 128 bytes, "TAG", title, artist, album, genre 255.
    static QByteArray tagBlock(const QByteArray& title, const QByteArray& artist, const QByteArray& album);

    // Tracks encoded at once, and tracks in flight (those plus the one being read).
    static constexpr int kEncoders = 2;
    static constexpr int kTracksInFlight = kEncoders + 1;

private:
    struct Job;
    void ripRow(int index);
    // Reads the row into the job's scratch file, the careful way when a setting asks for it.
    int readRow(int index, Job& job, RipTrackControl& control);
    bool carefulReading() const;
    int trackOf(int row) const;
    // Whether the track starting there is the disc's first audio track, and its last.
    std::pair<bool, bool> discEdges(std::int32_t start) const;
    QString artistText() const;
    QString albumText() const;
    QString finishedText(const Job& job) const;
    void writeLog();
    void encodeJobs();
    void encodeJob(Job& job);
    void endEncodedRow(Job& job, EncodeEnd encoded);
    // The reader gives a row up (stopped, failed, kept): its encoder, if any, stops and removes what it began.
    void dropJob(const std::shared_ptr<Job>& job, bool queued);
    void retireJob(const std::shared_ptr<Job>& job);
    void fail(int row, std::exception_ptr error);
    void setEnd(int row, RowEnd end);
    bool ask(const QString& text);
    void message(const QString& text);

    RipSettings settings_;
    std::vector<RipRow> rows_;
    RipListener& listener_;
    std::vector<RowEnd> ends_; // each row's written by the one thread that ends it; read after run()
    std::vector<RipLogTrack> logged_; // likewise: each row's report, for the log
    CdToc toc_;                       // read at the batch's start; empty when it could not be
    RipScratchFiles scratch_;
    std::atomic<bool> stop_{false};    // "Alto!"
    std::atomic<bool> readStop_{false}; // the reader's: "Alto!", or the batch ending on an error

    std::mutex jobsMutex_;
    std::condition_variable jobsChanged_;
    std::deque<std::shared_ptr<Job>> queue_;   // guarded: read or being read, waiting for an encoder, in row order
    std::vector<std::shared_ptr<Job>> inFlight_; // guarded: every track holding a scratch file
    bool readingDone_ = false;                 // guarded: no more jobs will come
    std::exception_ptr raised_;                // guarded: the first error, thrown on by run()
    std::mutex dialogMutex_;                   // one question or error box at a time
};
