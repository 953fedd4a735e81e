/*
 * Keeps one notifier, built on first use, shared by every playlist.
 */
#include "library/TagNotifier.h"

TagNotifier& TagNotifier::instance() {
    static TagNotifier notifier;
    return notifier;
}
