#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

// Single-producer/single-consumer ring of interleaved 16-bit stereo frames. The producer (decoding thread)
// writes, the consumer (sound callback) reads; neither waits, locks or allocates. The storage is allocated
// once; limit() caps how many frames may wait in it, which bounds the output latency.
class SpscRing {
public:
    explicit SpscRing(std::size_t storageFrames)
        : size_(roundUp(storageFrames)), mask_(size_ - 1), data_(std::make_unique<std::int16_t[]>(size_ * 2)) {}

    std::size_t storageFrames() const { return size_; }

    // Producer side.
    void setLimit(std::size_t frames) { limit_.store(std::min(frames, size_), std::memory_order_relaxed); }
    std::size_t limit() const { return limit_.load(std::memory_order_relaxed); }
    std::size_t writable() const {
        const auto used = head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire);
        const auto cap = limit();
        return used >= cap ? 0 : cap - used;
    }
    std::size_t write(const std::int16_t* frames, std::size_t count) {
        count = std::min(count, writable());
        const std::uint64_t head = head_.load(std::memory_order_relaxed);
        copyIn(head, frames, count);
        head_.store(head + count, std::memory_order_release);
        return count;
    }

    // Consumer side.
    std::size_t readable() const {
        return static_cast<std::size_t>(head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed));
    }
    std::size_t read(std::int16_t* frames, std::size_t count) noexcept {
        count = std::min(count, readable());
        const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
        copyOut(tail, frames, count);
        tail_.store(tail + count, std::memory_order_release);
        return count;
    }

    // Total frames ever read; any thread.
    std::uint64_t consumed() const { return tail_.load(std::memory_order_acquire); }
    std::uint64_t produced() const { return head_.load(std::memory_order_acquire); }

    // Drops whatever waits. Only while the consumer is not running.
    void clear() { tail_.store(head_.load(std::memory_order_relaxed), std::memory_order_release); }

private:
    static std::size_t roundUp(std::size_t n) {
        std::size_t size = 1;
        while (size < n)
            size <<= 1;
        return size;
    }
    void copyIn(std::uint64_t at, const std::int16_t* src, std::size_t count) {
        const std::size_t start = static_cast<std::size_t>(at) & mask_;
        const std::size_t first = std::min(count, size_ - start);
        std::memcpy(data_.get() + start * 2, src, first * 4);
        std::memcpy(data_.get(), src + first * 2, (count - first) * 4);
    }
    void copyOut(std::uint64_t at, std::int16_t* dst, std::size_t count) const noexcept {
        const std::size_t start = static_cast<std::size_t>(at) & mask_;
        const std::size_t first = std::min(count, size_ - start);
        std::memcpy(dst, data_.get() + start * 2, first * 4);
        std::memcpy(dst + first * 2, data_.get(), (count - first) * 4);
    }

    const std::size_t size_;
    const std::size_t mask_;
    std::unique_ptr<std::int16_t[]> data_;
    std::atomic<std::uint64_t> head_{0};  // written by the producer only
    std::atomic<std::uint64_t> tail_{0};  // written by the consumer only (and by clear() while it is stopped)
    std::atomic<std::size_t> limit_{0};   // written by the producer only
};
