# The browser build: the same program compiled to WebAssembly with Debian's emscripten, against
# the libraries web/build-deps builds (see web/NOTES.md), and its page: one folder of static
# files under LOCKSTEP_WEB_PAGE_DIR that any web server can serve. Configured by web/build:
#
#   PKG_CONFIG_LIBDIR=build-web/deps/lib/pkgconfig emcmake cmake -C web/emscripten.cmake \
#       -S . -B build-web/show -G Ninja -DLOCKSTEP_WEB_DATA=build/data
#
# No window library, no threads (the page's one thread runs the show and gives the browser
# back through Asyncify), no tests, tools or benchmarks: the content comes from the native
# build's generator, and the page's own tests run in a browser (web/test.mjs).

set(LOCKSTEP_WEB_DATA "" CACHE PATH "the generated content to pack into the page")
set(LOCKSTEP_WEB_PAGE_DIR ${CMAKE_BINARY_DIR}/../page CACHE PATH "where the page is built")
if(NOT LOCKSTEP_WEB_DATA OR NOT EXISTS ${LOCKSTEP_WEB_DATA}/hudba.xm)
    message(FATAL_ERROR "LOCKSTEP_WEB_DATA must name the generated content (build/data)")
endif()

# The SSE2 forms build to WebAssembly SIMD through emscripten's SSE2 headers (which need
# -msimd128); there are no AVX2 forms here.
add_compile_options(-msse2 -msimd128)
# C++20 pieces the toolchain's C++ library lacks (web/compat.h).
add_compile_options(-include ${CMAKE_SOURCE_DIR}/web/compat.h)
set(LOCKSTEP_LIVE_LIBS "")
set(LOCKSTEP_SKIP_SOURCES "/src/platform/(live|capture)/")

function(lockstep_web_page)
    set(page ${LOCKSTEP_WEB_PAGE_DIR})
    set_target_properties(lockstep PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${page} SUFFIX .js)
    file(GLOB data CONFIGURE_DEPENDS ${LOCKSTEP_WEB_DATA}/*)
    target_link_options(lockstep PRIVATE
        -sENVIRONMENT=web
        -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
        # Presents and wait passes give the page back; so does the deterministic mode's viewer.
        -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
        "-sASYNCIFY_IMPORTS=['lockstep_page_wait_frame','lockstep_page_pause']"
        -sEXIT_RUNTIME=1 -sINVOKE_RUN=0
        "-sEXPORTED_RUNTIME_METHODS=['callMain']"
        "SHELL:--preload-file ${LOCKSTEP_WEB_DATA}@/data")
    set_property(TARGET lockstep APPEND PROPERTY LINK_DEPENDS ${data})
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/page/*)
    foreach(file IN LISTS files)
        get_filename_component(name ${file} NAME)
        configure_file(${file} ${page}/${name} COPYONLY)
    endforeach()
endfunction()

# The frame benchmark's page (web/bench/, run by bench/web): the entries' frames timed in the
# browser, built as the show is (Asyncify) and without Asyncify.
function(lockstep_web_bench)
    set(bench ${LOCKSTEP_WEB_PAGE_DIR}/../bench)
    foreach(kind async plain)
        add_executable(frames-${kind} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/web/bench/frames.cpp
                       ${CMAKE_SOURCE_DIR}/tests/support/tour/tour.cpp)
        target_include_directories(frames-${kind} PRIVATE ${CMAKE_SOURCE_DIR}/src
                                   ${CMAKE_SOURCE_DIR}/tests)
        target_link_libraries(frames-${kind} PRIVATE ls_show)
        set_target_properties(frames-${kind} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${bench}
                              SUFFIX .js)
        target_link_options(frames-${kind} PRIVATE -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
            -sINITIAL_MEMORY=67108864 -sEXIT_RUNTIME=1
            "SHELL:--preload-file ${LOCKSTEP_WEB_DATA}@/data")
    endforeach()
    target_compile_definitions(frames-async PRIVATE LOCKSTEP_BENCH_ASYNC=1)
    target_link_options(frames-async PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536)
    configure_file(${CMAKE_SOURCE_DIR}/web/bench/index.html ${bench}/index.html COPYONLY)
endfunction()
