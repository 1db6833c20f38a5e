# lockstep_library(<name> DIRS <dir>... [EXCLUDE <file>...] [EXTRA <file>...] [LIBS <target>...])
# A static library made of every .cpp below the given directories (new files are picked up at
# the next build without editing any CMake file).
function(lockstep_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;EXTRA;LIBS" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${excluded})
    endforeach()
    foreach(extra IN LISTS ARG_EXTRA)
        # Globbed, so that the file is picked up once it exists.
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${extra})
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${empty} "// no sources yet\n")
        set(sources ${empty})
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# lockstep_add_test(<name> SOURCES <file>... [LIBS <target>...])
# One GoogleTest executable; every TEST in it becomes its own ctest case.
function(lockstep_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    # The C++ library comes first: tests that bring their own stand-in for the platform must not
    # have a platform object drawn in from the archive merely because it also holds an inline
    # string or stream member that a later library needs (an optimised build does exactly that).
    target_link_libraries(${name} PRIVATE stdc++ ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        LOCKSTEP_DATA_DIR="${LOCKSTEP_DATA_DIR}"
        LOCKSTEP_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        LOCKSTEP_BINARY_DIR="${CMAKE_BINARY_DIR}"
        LOCKSTEP_PROGRAM="$<TARGET_FILE:lockstep>")
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
