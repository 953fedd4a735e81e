#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// Song fixtures the tests make themselves: sine tones written with libsndfile and encoded with LAME.

// A sine tone as 16-bit interleaved samples (every channel the same).
std::vector<std::int16_t> toneSamples(int rate, int channels, double seconds, double hertz, double amplitude = 0.5);
// Writes samples with libsndfile in the given format (SF_FORMAT_WAV | SF_FORMAT_PCM_16, Ogg Vorbis, …).
// Throws std::runtime_error when the file cannot be written.
void writeSamples(const std::string& path, const std::vector<std::int16_t>& samples, int rate, int channels,
                  int format);
// Encodes samples to a constant-bit-rate MP3 (128 kbit/s) with LAME, its Info tag included, and an ID3v1
// block at the end when a title or artist is given. Throws std::runtime_error on failure.
void writeSamplesMp3(const std::string& path, const std::vector<std::int16_t>& samples, int rate, int channels,
                     const QByteArray& title = {}, const QByteArray& artist = {});

struct ToneSpec {
    double seconds = 2.0;
    double frequency = 1000.0;
    int rate = 44100;
    int channels = 2;
    double amplitude = 0.5; // of full scale
    QByteArray title;       // MP3 only: an ID3v1 tag when title or artist is given
    QByteArray artist;
};

// A 128-byte ID3v1 block: "TAG", then each field's bytes at its place (cut to its width), the rest zero.
struct Id3v1Fields {
    QByteArray title = {};
    QByteArray artist = {};
    QByteArray album = {};
    QByteArray year = {};
    QByteArray comment = {};
    unsigned char genre = 255;
};
QByteArray id3v1Block(const Id3v1Fields& fields);

// Answer false when the file could not be written.
bool writeToneWav(const QString& path, const ToneSpec& spec);
bool writeToneMp3(const QString& path, const ToneSpec& spec);
