#pragma once

#include <QLockFile>
#include <memory>

// Only one Sonaro runs per user: a lock file in the user's runtime folder, held for the process's life.
class SingleInstance {
public:
    SingleInstance();
    // False when another running copy holds the lock.
    bool acquired() const { return acquired_; }

private:
    std::unique_ptr<QLockFile> lock_;
    bool acquired_ = false;
};
