#pragma once
// Facts about the machine that both backends report the same way.
#include <cstdint>

namespace platform {

// The memory this program could still use, in bytes: the system's available memory
// (MemAvailable), lowered by a control-group limit or an address-space limit when one is
// tighter. 0 when none of them can be read.
uint64_t systemFreeMemory();

}  // namespace platform
