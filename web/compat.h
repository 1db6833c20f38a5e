// Included first in every file of the browser build (cmake/Web.cmake): what the C++ library of
// Debian's emscripten 3.1.6 (libc++ 13) lacks of C++20 and the sources use, so that they
// compile unchanged.
#pragma once

#include <version>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#include <cstring>
#include <type_traits>

namespace std {

// std::bit_cast came with libc++ 14; the same through memcpy (not constexpr here).
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
             is_trivially_copyable_v<From>)
To bit_cast(const From& from) noexcept {
    To to;
    memcpy(&to, &from, sizeof(To));
    return to;
}

}  // namespace std
#endif
