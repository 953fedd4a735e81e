#pragma once

#include <QString>
#include <optional>

// What is known of one song file: the file as it was analysed, and the results.
struct SongRow {
    QString path;
    qint64 size = -1;
    qint64 modified = 0;     // modification time, milliseconds since the epoch
    double bpm = 0.0;        // 0: analysed, no clear beat
    double firstBeat = 0.0;  // seconds
    double beatPeriod = 0.0; // seconds
    bool measured = false;   // loudness and truePeak known (rows from before the loudness analysis lack them)
    double loudness = 0.0;   // integrated, LUFS
    double truePeak = 0.0;   // dBTP
};

// The song table of analyses, Analisis.db in the data folder: one row per song, SQLite in WAL mode, each
// row committed on its own so that a crash keeps every finished song. Later analyses add columns to the
// same table. A file that is damaged or not ours is set aside (renamed with the date) and a new one made,
// with a message on standard error. One instance per thread (a connection of its own).
class SongTable {
public:
    explicit SongTable(const QString& file = defaultFile());
    ~SongTable();
    SongTable(const SongTable&) = delete;
    SongTable& operator=(const SongTable&) = delete;

    static QString defaultFile();

    // False when no table could be opened or made (a full or read-only disk): then nothing is kept.
    bool isOpen() const { return open_; }
    std::optional<SongRow> find(const QString& path);
    void store(const SongRow& row);
    // The row of path when it was analysed as the file is now (same size and time).
    std::optional<SongRow> findCurrent(const QString& path);

private:
    bool openFile();
    bool ours();
    void setAside();

    QString file_;
    QString connection_;
    bool open_ = false;
};
