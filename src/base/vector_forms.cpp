/*
 * Picks the widest vector form once per process: avx2Usable checks the environment switch before
 * the processor, and widestForm keeps its answer in a local static for later calls.
 */
#include "base/vector_forms.h"

#include <cstdlib>
#include <cstring>

namespace base {

namespace {

bool avx2Usable() {
    // Only the exact value "0" turns AVX2 off; any other value, or none, leaves the decision to
    // the processor check.
    const char* setting = std::getenv("LOCKSTEP_AVX2");
    if (setting != nullptr && std::strcmp(setting, "0") == 0) return false;
#if defined(LOCKSTEP_HAVE_AVX2)
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

}  // namespace

VectorForm widestForm() {
    static const VectorForm widest = [] {
        if (avx2Usable()) return VectorForm::kAvx2;
#if defined(LOCKSTEP_HAVE_SSE2)
        return VectorForm::kSse2;
#else
        return VectorForm::kScalar;
#endif
    }();
    return widest;
}

}  // namespace base
