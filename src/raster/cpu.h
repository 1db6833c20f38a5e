#pragma once
// Which vector forms of the inner loops this processor runs. Every form gives the same bytes;
// the choice is made once, on the first call.

namespace raster::avx2 {

// True when the processor has AVX2 and the environment does not set LOCKSTEP_AVX2=0 (which
// lets a benchmark or a bug report compare the show without it).
bool available();

}  // namespace raster::avx2
