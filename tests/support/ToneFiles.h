#pragma once

#include <QByteArray>
#include <QString>

// Song fixtures the tests make themselves: sine tones written as WAV with libsndfile and as MP3 with LAME.
struct ToneSpec {
    double seconds = 2.0;
    double frequency = 1000.0;
    int rate = 44100;
    int channels = 2;
    double amplitude = 0.5; // of full scale
    QByteArray title;       // MP3 only: an ID3v1 tag when title or artist is given
    QByteArray artist;
};

// Answers false when the file could not be written.
bool writeToneWav(const QString& path, const ToneSpec& spec);
bool writeToneMp3(const QString& path, const ToneSpec& spec);
