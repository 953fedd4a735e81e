#pragma once

#include <concepts>
#include <exception>
#include <utility>

class QWidget;

// The one place every error that leaves an event handler is reported: an ErrorDJ as a warning, anything
// else as an error, each with one OK button. Window thread only.
namespace ErrorReporter {

// One-shot: the next report is swallowed (the CD ripper sets it after each track).
void setSuprimirError(bool on);
bool suprimirError();

// The parent of the boxes the reporter shows (the main window).
void setParentWindow(QWidget* window);

void report(const std::exception& e);
void reportUnknown();

// Marks the event being handled: the user's own input (a click, a key, a close) or not (a timer, a socket, an
// engine's queued event). Only the user's input may wait for the box's OK; any other report shows its box and
// returns at once, since a message loop run inside such a handler lets its socket or timer be deleted under
// it. The application object marks each event it delivers; unmarked, reports wait.
class DeliveryScope {
public:
    explicit DeliveryScope(bool userInput);
    ~DeliveryScope();
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    bool previous_;
};

} // namespace ErrorReporter

// Runs a handler body and reports whatever it throws.
template <class F> void guarded(F&& body) {
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        ErrorReporter::report(e);
    } catch (...) {
        ErrorReporter::reportUnknown();
    }
}

// Wraps a handler for connect(): the slot reports its own errors, so nothing throws through Qt. The handler
// may take fewer arguments than the signal gives, as with any Qt functor slot.
template <class F> auto guardedSlot(F f) {
    return [f = std::move(f)](auto&&... args)
        requires std::invocable<const F&, decltype(args)...>
    { guarded([&] { f(std::forward<decltype(args)>(args)...); }); };
}
