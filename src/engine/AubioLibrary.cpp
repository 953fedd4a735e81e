/*
 * Opens aubio at run time and fills a table of its functions by name. get() keeps the first answer
 * for the whole process, so a failed load is neither retried nor reported again.
 */
#include "engine/AubioLibrary.h"

#include <cstdio>
#include <dlfcn.h>

namespace {

// Looks up name and casts the result to the field's pointer type; answers false when the symbol is
// absent.
template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const AubioLibrary* load() {
    // RTLD_NOW resolves the library's symbols before dlopen returns, and RTLD_LOCAL keeps them out
    // of the global namespace.
    void* library = dlopen(SONARO_AUBIO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "sonaro: no se pudo cargar %s (%s); las canciones quedan sin BPM\n", SONARO_AUBIO_SONAME,
                     dlerror());
        return nullptr;
    }
    static AubioLibrary aubio;
    // && stops at the first missing symbol. The table is then left partly filled but is never
    // handed out.
    const bool whole = resolve(library, "new_aubio_pvoc", aubio.newPvoc) &&
                       resolve(library, "del_aubio_pvoc", aubio.delPvoc) &&
                       resolve(library, "aubio_pvoc_do", aubio.pvocDo) &&
                       resolve(library, "new_aubio_specdesc", aubio.newSpecdesc) &&
                       resolve(library, "del_aubio_specdesc", aubio.delSpecdesc) &&
                       resolve(library, "aubio_specdesc_do", aubio.specdescDo) &&
                       resolve(library, "new_fvec", aubio.newFvec) && resolve(library, "del_fvec", aubio.delFvec) &&
                       resolve(library, "new_cvec", aubio.newCvec) && resolve(library, "del_cvec", aubio.delCvec);
    if (!whole) {
        std::fprintf(stderr, "sonaro: %s no tiene todo lo que hace falta; las canciones quedan sin BPM\n",
                     SONARO_AUBIO_SONAME);
        return nullptr;
    }
    return &aubio; // the library stays loaded until the process ends
}

} // namespace

const AubioLibrary* AubioLibrary::get() {
    // A function-local static is initialised once, even when several threads call; every later
    // call returns the same pointer or null.
    static const AubioLibrary* const loaded = load();
    return loaded;
}
