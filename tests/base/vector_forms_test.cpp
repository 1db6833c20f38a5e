// The choice among a routine's vector forms: the widest it has that the processor runs.
#include "base/vector_forms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::VectorForm;

TEST(VectorForms, TheWidestFormTheRoutineHasThatTheProcessorRuns) {
    struct Case {
        VectorForm widest;
        bool hasSse2, hasAvx2;
        const char* want;
        const char* why;
    };
    const Case kCases[] = {
        {VectorForm::kAvx2, true, true, "avx2", "every form there: the widest"},
        {VectorForm::kAvx2, true, false, "sse2", "no AVX2 form: the next narrower one"},
        {VectorForm::kAvx2, false, true, "avx2", "a routine may have AVX2 without SSE2"},
        {VectorForm::kAvx2, false, false, "scalar", "scalar only"},
        {VectorForm::kSse2, true, true, "sse2", "AVX2 form never runs without AVX2"},
        {VectorForm::kSse2, false, true, "scalar", "an AVX2-only routine falls back to scalar"},
        {VectorForm::kScalar, true, true, "scalar", "a scalar-only processor runs scalar"},
    };
    for (const Case& c : kCases) {
        const char* got = base::chooseForm<const char*>(
            c.widest, "scalar", c.hasSse2 ? "sse2" : nullptr, c.hasAvx2 ? "avx2" : nullptr);
        EXPECT_EQ(std::string(got), c.want) << c.why;
    }
}

TEST(VectorForms, WhatTheBuildCompilesDecidesWhatCanRun) {
    EXPECT_TRUE(base::runsForm(VectorForm::kScalar));
#if defined(LOCKSTEP_HAVE_SSE2)
    // SSE2 forms are compiled only for a target that has SSE2, so they always run.
    EXPECT_TRUE(base::runsForm(VectorForm::kSse2));
#endif
#if !defined(LOCKSTEP_HAVE_AVX2)
    EXPECT_FALSE(base::runsForm(VectorForm::kAvx2)) << "no AVX2 forms compiled";
#endif
}

}  // namespace
