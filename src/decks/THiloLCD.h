#pragma once

#include <QThread>
#include <atomic>
#include <functional>

// The time-display thread: hands the drawing of both decks' time displays to the window thread at a steady
// rate (at most 60 rounds a second), one round at a time; it touches no deck data itself.
class THiloLCD : public QThread {
    Q_OBJECT
public:
    // draw runs on the window thread (the thread that creates this object).
    explicit THiloLCD(std::function<void()> draw, QObject* parent = nullptr);
    ~THiloLCD() override;
    // Asks the thread to stop; it ends at its next round.
    void requestStop() { requestInterruption(); }
    // Any thread: a time text changed, so the next round is worth drawing. Without changes the thread hands
    // over nothing, and an idle program does not wake its window 60 times a second.
    void markChanged() { changed_.store(true, std::memory_order_release); }

protected:
    void run() override;

private:
    std::function<void()> draw_;          // window thread only
    std::atomic<bool> roundPending_{false}; // set by this thread, cleared by the window thread
    std::atomic<bool> changed_{true};       // set by the window thread, taken by this thread
};
