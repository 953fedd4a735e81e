/*
 * Sets libcdio's log handler to a no-op and initialises libcdio, once per process however often
 * init runs.
 */
#include "cd/CdLibrary.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <mutex>

namespace {

void quietLog(cdio_log_level_t, const char*) {}

} // namespace

void CdLibrary::init() {
    static std::once_flag once;
    std::call_once(once, [] {
        cdio_log_set_handler(quietLog);
        cdio_init();
    });
}
