/*
 * Forks a child that drops root before running body, then waits for it and returns its exit
 * status.
 */
#include "support/Unprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

int runUnprivileged(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (geteuid() == 0) {
            const uid_t nobody = 65534;
            // The group goes first, because once the user is no longer root, setgid would be
            // refused.
            if (setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(99);
        }
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
