#pragma once

#include <QtGlobal>

// How long a password attempt waits after earlier wrong ones: the first five failures within ten minutes
// are free, then each further attempt waits 1 s, 2 s, 4 s … up to a minute before it is answered.
namespace LoginThrottle {
constexpr qint64 kWindowSeconds = 10 * 60;
constexpr int kFreeFailures = 5;
constexpr int kMaxWaitMs = 60 * 1000;

// failures: the wrong passwords counted in the last kWindowSeconds.
int waitMs(qint64 failures);
} // namespace LoginThrottle
