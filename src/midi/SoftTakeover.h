#pragma once

#include <optional>

// Soft takeover for one fader: a hardware fader that disagrees with the screen does nothing until it
// reaches or passes the screen's value; from then on it leads, until something else moves the control.
class SoftTakeover {
public:
    // The hardware's new position (0-127) on a control with range low-high now showing screen: the value to
    // give the control, or nothing while the hardware has not caught the screen.
    std::optional<int> move(int hardware, int low, int high, int screen);
    // The value the control took after it was given one (it may clamp or round it).
    void taken(int value) { lastSet_ = value; }

    // The hardware position low-high stands for.
    static int valueOf(int hardware, int low, int high);

private:
    std::optional<int> lastTarget_; // where the hardware pointed last time
    std::optional<int> lastSet_;    // what this fader gave the control last
    bool engaged_ = false;
};
