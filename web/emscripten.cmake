# Initial cache for a WebAssembly build against web/build-deps' libraries:
#
#   PKG_CONFIG_LIBDIR=build-web/deps/lib/pkgconfig \
#       emcmake cmake -C web/emscripten.cmake -S SOURCE -B BUILD -G Ninja
#
# PKG_CONFIG_LIBDIR replaces pkg-config's search path, so only the WebAssembly libraries are
# found (Debian's emcmake does not set it, and the machine's own .pc files would win). Set in
# the environment rather than here, it also holds when Ninja runs CMake again.
#
# pkg_check_modules looks the libraries up with find_library, which the Emscripten toolchain
# confines to its sysroot; BOTH lets it take the exact paths pkg-config names.
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH CACHE STRING "where find_library looks")
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
# SIMD for the vectorisable loops; float arithmetic is not reordered by it.
set(CMAKE_CXX_FLAGS "-msimd128" CACHE STRING "")
set(CMAKE_C_FLAGS "-msimd128" CACHE STRING "")
