#pragma once

// Scheduling of the threads that keep the sound going. Every call is about the calling thread and never
// fails loudly: without the privilege the thread keeps the best it is allowed.
namespace ThreadPriority {

// Real-time round-robin scheduling at a low real-time level (above every normal thread, below the sound
// server's own); where that is refused, the given niceness instead.
void raiseForSound(int fallbackNiceness = -10);
// Back to normal time-sharing at the given niceness (a thread that no longer waits on a sound clock).
void timeShare(int niceness);

} // namespace ThreadPriority
