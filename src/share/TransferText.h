#pragma once

#include <QByteArrayList>
#include <QString>

// The smallest entry ID in 0–65535 that none of the texts holds (texts that are not numbers are ignored);
// -1 when all are taken.
int smallestFreeId(const QByteArrayList& idTexts);

// The message when every ID is taken.
QString noFreeIdMessage();

// A byte count as the transfer list shows it: kilobytes, thousands grouped, then "KB" ("3,375KB").
QString sizeText(qint64 bytes);
