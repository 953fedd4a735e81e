#include "StoreUpkeep.h"

#include "ServiceStore.h"

#include <cstdio>

StoreUpkeep::StoreUpkeep(ServiceStore& store, std::chrono::milliseconds interval) : store_(store) {
    thread_ = std::thread([this, interval] { run(interval); });
    // The requests must find the checkpoints already moved here.
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return started_; });
}

StoreUpkeep::~StoreUpkeep() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void StoreUpkeep::run(std::chrono::milliseconds interval) {
    auto step = [](const auto& work) {
        try {
            work();
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "trovamesh-server: store upkeep: %s\n", failure.what());
        }
    };
    step([this] { store_.beginUpkeep(); });
    std::unique_lock lock(mutex_);
    started_ = true;
    wake_.notify_all();
    while (!wake_.wait_for(lock, interval, [this] { return stop_; })) {
        lock.unlock();
        step([this] { store_.upkeep(); });
        lock.lock();
    }
}
