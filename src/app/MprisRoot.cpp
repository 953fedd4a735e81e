/*
 * Answers the MPRIS root interface's Raise and Quit calls by running the callbacks given at
 * construction through guarded.
 */
#include "app/MprisRoot.h"

#include "common/ErrorReporter.h"

MprisRoot::MprisRoot(QObject* object, std::function<void()> raise, std::function<void()> quit)
    : QDBusAbstractAdaptor(object), raise_(std::move(raise)), quit_(std::move(quit)) {}

void MprisRoot::Raise() { guarded(raise_); }

void MprisRoot::Quit() { guarded(quit_); }
