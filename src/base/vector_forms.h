#pragma once
// Which vector form of an inner loop runs. A routine with vector forms keeps a plain scalar
// form, the reference, and may have an SSE2 form (compiled wherever the build targets SSE2:
// always on x86-64) and an AVX2 form (compiled on x86-64 with the target attribute, run only
// where the processor has it). Every form gives the same bytes; the choice is made once per
// routine, by the one rule of chooseForm.
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#define LOCKSTEP_HAVE_SSE2 1
#endif
#if defined(__x86_64__)
#define LOCKSTEP_HAVE_AVX2 1
#endif

// A routine's form for chooseForm, or nullptr where this build does not compile that form.
#if defined(LOCKSTEP_HAVE_SSE2)
#define LOCKSTEP_SSE2_FORM(form) (form)
#else
#define LOCKSTEP_SSE2_FORM(form) nullptr
#endif
#if defined(LOCKSTEP_HAVE_AVX2)
#define LOCKSTEP_AVX2_FORM(form) (form)
#else
#define LOCKSTEP_AVX2_FORM(form) nullptr
#endif

namespace base {

// Ordered from the narrowest to the widest.
enum class VectorForm : uint8_t { kScalar, kSse2, kAvx2 };

// The widest form this build and this processor run, found on the first call: AVX2 where
// its forms are compiled, the processor has it and the environment does not set
// LOCKSTEP_AVX2=0 (which lets a benchmark or a bug report compare the show without it);
// otherwise SSE2 where its forms are compiled; otherwise scalar.
VectorForm widestForm();
inline bool runsForm(VectorForm form) {
    return form <= widestForm();
}

// The one rule: the widest form the routine has that is no wider than `widest`. A routine
// without an SSE2 or AVX2 form passes nullptr for it; the scalar form is always there.
template <typename Form>
Form chooseForm(VectorForm widest, Form scalar, std::type_identity_t<Form> sse2,
                std::type_identity_t<Form> avx2) {
    if (widest >= VectorForm::kAvx2 && avx2 != nullptr) return avx2;
    if (widest >= VectorForm::kSse2 && sse2 != nullptr) return sse2;
    return scalar;
}
template <typename Form>
Form chooseForm(Form scalar, std::type_identity_t<Form> sse2, std::type_identity_t<Form> avx2) {
    return chooseForm(widestForm(), scalar, sse2, avx2);
}

}  // namespace base
