#pragma once

#include <QString>

// The folder every data file of the program lives in, always ending in '/':
// $SONARO_HOME when set, else $XDG_DATA_HOME/sonaro/ (~/.local/share/sonaro/). Created when missing.
QString dataFolder();

// A folder text as the settings keep it: with its trailing separator.
QString withTrailingSeparator(const QString& folder);

// The user's home folder with its trailing separator, and the default download folder (~/Downloads/).
QString homeFolder();
QString defaultDownloadFolder();
