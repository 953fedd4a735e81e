#pragma once

#include <QString>

// The file name a ripped track gets: its title with the characters a file name cannot hold ("/" and NUL)
// replaced by "-", cut to what a file name can hold; "Pista N" when nothing is left. extension comes with
// its dot (".mp3").
QString ripFileName(const QString& title, int track, const QString& extension);

// name without the spaces around it, cut by whole characters until it and extension fit in a file name.
QString fitFileName(QString name, const QString& extension);
