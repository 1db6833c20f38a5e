# lockstep_library(<name> DIRS <dir>... [LIBS <target>...])
# A static library made of every .cpp below the given directories (new files are picked up at
# the next build without editing any CMake file).
function(lockstep_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    # A main.cpp is the entry point of a program built from the library, never part of it.
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    # The folders of another build's backends (the browser's, or the desktop's).
    if(LOCKSTEP_SKIP_SOURCES)
        list(FILTER sources EXCLUDE REGEX "${LOCKSTEP_SKIP_SOURCES}")
    endif()
    if(NOT sources)
        set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${empty} "// no sources yet\n")
        set(sources ${empty})
    endif()
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# lockstep_layer(<folder> [LIBS <target>...])
# The library ls_<folder> of src/<folder>/. Layers are declared bottom to top, and the order of
# the declarations is the layering: a layer links only layers declared before it (checked
# here) and its sources include only their own folder and those below (checked by the test
# suite's layering test, which reads the order from LOCKSTEP_LAYERS).
function(lockstep_layer folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    get_property(below GLOBAL PROPERTY LOCKSTEP_LAYERS)
    foreach(lib IN LISTS ARG_LIBS)
        if(lib MATCHES "^ls_(.+)$" AND NOT CMAKE_MATCH_1 IN_LIST below)
            message(FATAL_ERROR "src/${folder} links ${lib}, which is not a layer below it")
        endif()
    endforeach()
    lockstep_library(ls_${folder} DIRS src/${folder} LIBS ${ARG_LIBS})
    target_include_directories(ls_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    set_property(GLOBAL APPEND PROPERTY LOCKSTEP_LAYERS ${folder})
endfunction()

# lockstep_add_test(<name> SOURCES <file>... [LIBS <target>...])
# One GoogleTest executable; every TEST in it becomes its own ctest case.
function(lockstep_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        LOCKSTEP_DATA_DIR="${LOCKSTEP_DATA_DIR}"
        LOCKSTEP_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        LOCKSTEP_BINARY_DIR="${CMAKE_BINARY_DIR}"
        LOCKSTEP_PROGRAM="$<TARGET_FILE:lockstep>")
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
