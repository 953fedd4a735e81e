#pragma once

#include <functional>

// Runs body in a forked child that has given up root (as "nobody" when the tests run as root), so a folder
// without write permission really refuses writes. Answers the child's exit code, or -1 if it did not exit.
int runUnprivileged(const std::function<int()>& body);
