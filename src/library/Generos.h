#pragma once

#include <QString>
#include <array>

// The genre names of the ID3v1 genre byte, numbers 0 to 79. A genre number of 80 or more means no genre.
constexpr int kGenreCount = 80;
constexpr unsigned char kNoGenre = 255;
extern const std::array<const char*, kGenreCount> Generos; // UTF-8 text

// The genre's name, or an empty text for numbers without one.
QString genreName(int number);

// The genre number a newer tag's genre text stands for: a number of the table, bare or in parentheses ("17",
// "(17)", "(17)Rock"), or a name of the table or of the published ID3v1 list, in any letter case. kNoGenre for
// anything else.
unsigned char genreNumber(const QString& text);
