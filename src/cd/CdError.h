#pragma once

#include <QString>

// The CD layer's last error, one per thread (a rip reads on a thread of its own), with the program's Spanish
// texts for each code. Codes are 0 (no error) to -15, as the drive layer has always reported them.
namespace CdError {

constexpr int kNone = 0;
constexpr int kGeneral = -4;          // a command to the drive failed; the status byte says which
constexpr int kNoDriveSelected = -5;
constexpr int kBufferTooSmall = -6;
constexpr int kInvalidHandle = -7;
constexpr int kTooManyHandles = -8;
constexpr int kNotCdRom = -10;
constexpr int kNoExclusiveLock = -11;
constexpr int kHandleExists = -12;
constexpr int kBadOpenRecord = -13;
constexpr int kBadVersion = -14;
constexpr int kJitterFailed = -15;

void set(int code, int status = 0);
// GetAspiLibError: the last code on this thread.
int last();
// GetAspiLibAspiError: the status byte of the last failed drive command (low 8 bits).
int lastStatus();

// The message of a code; a code outside the table gives an empty text.
QString text(int code, int status);

} // namespace CdError

// The message for this thread's last error.
QString AkripErrorText();
