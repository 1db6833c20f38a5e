/*
 * Decides once whether the AVX2 forms may run: LOCKSTEP_AVX2=0 turns them off, and otherwise the
 * processor's reported AVX2 support decides.
 */
#include "raster/cpu.h"

#include <cstdlib>
#include <cstring>

namespace raster::avx2 {

bool available() {
    // The lambda runs on the first call only, so later changes to the environment are not seen.
    static const bool usable = [] {
        const char* setting = std::getenv("LOCKSTEP_AVX2");
        if (setting != nullptr && std::strcmp(setting, "0") == 0) return false;
#if defined(__x86_64__) || defined(__i386__)
        return __builtin_cpu_supports("avx2") != 0;
#else
        return false;
#endif
    }();
    return usable;
}

}  // namespace raster::avx2
