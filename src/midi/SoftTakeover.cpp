#include "midi/SoftTakeover.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int SoftTakeover::valueOf(int hardware, int low, int high) {
    const int h = std::clamp(hardware, 0, 127);
    return low + int(std::lround(double(h) * double(high - low) / 127.0));
}

std::optional<int> SoftTakeover::move(int hardware, int low, int high, int screen) {
    const int target = valueOf(hardware, low, high);
    // Something else (the mouse, the automatic fade, a reset) moved the control: the hardware must catch it again.
    if (engaged_ && (!lastSet_ || *lastSet_ != screen))
        engaged_ = false;
    if (!engaged_) {
        // One hardware step spans this much of the range: within it the fader is already there.
        const int step = std::max(1, int(std::ceil(double(std::abs(high - low)) / 127.0)));
        const bool near = std::abs(target - screen) <= step;
        const bool passed = lastTarget_ && std::min(*lastTarget_, target) <= screen && screen <= std::max(*lastTarget_, target);
        engaged_ = near || passed;
    }
    lastTarget_ = target;
    if (!engaged_)
        return std::nullopt;
    lastSet_ = target;
    return target;
}
