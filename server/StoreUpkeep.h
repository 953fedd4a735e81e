#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class ServiceStore;

// A thread that runs the store's upkeep every interval until it is destroyed. A failed step is logged and
// tried again at the next interval; requests never wait for it.
class StoreUpkeep {
public:
    explicit StoreUpkeep(ServiceStore& store, std::chrono::milliseconds interval = std::chrono::seconds(1));
    ~StoreUpkeep();
    StoreUpkeep(const StoreUpkeep&) = delete;
    StoreUpkeep& operator=(const StoreUpkeep&) = delete;

private:
    void run(std::chrono::milliseconds interval);

    ServiceStore& store_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;   // guarded by mutex_
    bool started_ = false; // guarded by mutex_: beginUpkeep has run
    std::thread thread_;
};
