# Shared build rules: one static library per component, one test program per component.

set(KZO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
# GCC 12 wrongly sees Asio's coroutine frame allocator and deallocator as a mismatched pair; the warning is
# raised inside Asio's headers, so it is turned off here rather than before each file's includes.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KZO_WARNINGS -Wno-mismatched-new-delete)
endif()
if(KZO_WERROR)
  list(APPEND KZO_WARNINGS -Werror)
endif()

# Line tables and function names (-g1) are what backtraces, sanitizer reports and crash reports read; full
# debug info took a third of each file's compile time. -Og compiles the sanitizer tree in half -O1's time.
# Both trees store them compressed (-gz here, and at the link below): uncompressed, the normal tree took
# 7 GB and each copy of the window program 300 MB, and a CI machine's disk ran out under the tests.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -gz -DNDEBUG" CACHE STRING "" FORCE)
# ASan + UBSan build type. Its room on a CI machine's disk is what runs short first (a test program is about
# 600 MB): the units store their line tables compressed (-gz), and the programs are linked at a fixed address,
# which drops their relocation tables, a third of each (the sanitizers' globals each need one).
set(CMAKE_CXX_FLAGS_ASAN "-Og -g1 -gz -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined -D_GLIBCXX_ASSERTIONS"
    CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_ASAN "-fsanitize=address,undefined -no-pie" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_ASAN "-fsanitize=address,undefined" CACHE STRING "" FORCE)

# lld links the large test programs in about a tenth of the default linker's time. SHA-1 build ids, as the
# default linker makes them: symbol folders and crash reports name files by them.
find_program(KZO_LLD ld.lld)
if(KZO_LLD)
  add_link_options(-fuse-ld=lld -Wl,--build-id=sha1)
endif()
add_link_options(-Wl,--compress-debug-sections=zlib)

# Thin archives: a component's library names its objects instead of holding a second copy of them, which
# takes a third off a tree's room on disk (a CI machine's disk may be small).
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# All programs land side by side in one folder of the build tree.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")

# Precompiled headers for the sanitizer tree's test programs: a test unit spent about a second there parsing
# gtest, gmock and the standard headers every test unit shares, so the tree's test programs reuse one
# precompiled copy of them (one copy: each is about 120 MB). GCC refuses a copy made with other macros or
# flags, and -Winvalid-pch (which CMake adds) makes that an error under -Werror, never a silent slow build.
# Not in the normal tree: GCC 12 keeps no "#pragma GCC diagnostic" state in a precompiled header, so at -O2
# the string warnings the standard library silences that way come back as false errors in test units.
option(KZO_PCH "Precompile the headers the sanitizer tree's test programs share" ON)
set(KZO_TEST_PCH_HEADERS <gmock/gmock.h> <gtest/gtest.h> <algorithm> <any> <array> <atomic> <chrono>
    <condition_variable> <expected> <filesystem> <functional> <map> <memory> <mutex> <optional> <set>
    <span> <string> <string_view> <system_error> <thread> <tuple> <unordered_map> <utility> <variant>
    <vector>)
set(KZO_TEST_PCH OFF)
if(KZO_PCH AND CMAKE_BUILD_TYPE STREQUAL "Asan")
  set(KZO_TEST_PCH ON)
endif()
# ccache caches a unit that uses a precompiled header only when told that the compiler checks the header's
# macros and time stamps itself (the header is made just before the units that use it).
if(KZO_TEST_PCH AND CMAKE_CXX_COMPILER_LAUNCHER)
  set(sloppiness "pch_defines,time_macros,include_file_mtime,include_file_ctime")
  if(DEFINED ENV{CCACHE_SLOPPINESS})
    string(PREPEND sloppiness "$ENV{CCACHE_SLOPPINESS},")
  endif()
  set(CMAKE_CXX_COMPILER_LAUNCHER env "CCACHE_SLOPPINESS=${sloppiness}" ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# The defines every test program is compiled with (its folders in the build tree and the source tree).
function(kzo_test_definitions target)
  target_compile_definitions(${target} PRIVATE
      KZO_BIN_DIR="${CMAKE_BINARY_DIR}/bin" KZO_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests"
      KZO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# Gives a test program the tree's shared precompiled test headers, made once by kzo_test_headers. -pthread
# defines _REENTRANT, which the standard headers read: every test program and the copy are compiled with it
# (GLib's flags bring it to some programs and not to others).
function(kzo_test_pch target)
  if(NOT KZO_TEST_PCH)
    return()
  endif()
  if(NOT TARGET kzo_test_headers)
    set(anchor "${CMAKE_BINARY_DIR}/kzo_test_headers.cpp")
    if(NOT EXISTS "${anchor}")
      file(WRITE "${anchor}" "// The unit that makes the test programs' precompiled headers.\n")
    endif()
    add_library(kzo_test_headers OBJECT "${anchor}")
    target_link_libraries(kzo_test_headers PRIVATE GTest::gmock GTest::gtest)
    kzo_test_definitions(kzo_test_headers)
    kzo_warnings(kzo_test_headers)
    target_compile_options(kzo_test_headers PRIVATE -pthread)
    target_precompile_headers(kzo_test_headers PRIVATE ${KZO_TEST_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM kzo_test_headers)
  target_compile_options(${target} PRIVATE -pthread)
endfunction()

function(kzo_warnings target)
  target_compile_options(${target} PRIVATE ${KZO_WARNINGS})
endfunction()

# The .cpp files directly in the calling folder, or in each of FOLDERS (relative to it) when given,
# each with `suffix` appended ("" or "/tests").
function(kzo_sources out suffix)
  set(globs)
  if(ARGN)
    foreach(folder ${ARGN})
      list(APPEND globs "${CMAKE_CURRENT_SOURCE_DIR}/${folder}${suffix}/*.cpp")
    endforeach()
  else()
    list(APPEND globs "${CMAKE_CURRENT_SOURCE_DIR}${suffix}/*.cpp")
  endif()
  file(GLOB found CONFIGURE_DEPENDS ${globs})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kzo_library(<name> [FOLDERS <sub-folders...>] [DEPS <targets...>])
# Builds kzo_<name> from every .cpp directly in the calling folder (or in each of its FOLDERS).
function(kzo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;FOLDERS" ${ARGN})
  kzo_sources(sources "" ${ARG_FOLDERS})
  if(NOT sources)
    # Headers only (so far).
    add_library(kzo_${name} INTERFACE)
    target_include_directories(kzo_${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(kzo_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(kzo_${name} STATIC ${sources})
  target_include_directories(kzo_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(kzo_${name} PUBLIC ${ARG_DEPS})
  kzo_warnings(kzo_${name})
endfunction()

# kzo_tests(<name> [FOLDERS <sub-folders...>] [DEPS <targets...>])
# Builds kzo_<name>_tests from tests/*.cpp of the calling folder (or of each of its FOLDERS) and registers
# every test with CTest.
function(kzo_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;FOLDERS" ${ARGN})
  if(NOT KZO_TESTS)
    return()
  endif()
  # The sanitizer tree runs what reads outside bytes; the window's drawing, widget, window and dialog tests
  # run in the normal tree only, which keeps a cold CI run well inside its time, and so does the package's,
  # which is made from the normal tree.
  set(release_only ui_gl ui_kit ui_theme ui_icons ui_menu window_messages window_frames window_main ui_host
                   window_crash packaging)
  if(CMAKE_BUILD_TYPE STREQUAL "Asan" AND (name IN_LIST release_only OR name MATCHES "^window_dialogs"))
    return()
  endif()
  kzo_sources(sources "/tests" ${ARG_FOLDERS})
  if(NOT sources)
    return()
  endif()
  # The programs that draw in real windows end with the renderer's and icon loaders' threads still about;
  # the leak checker's stop of them at exit crashed now and then after passing tests (the dialogs' programs,
  # then the window platform's), so those programs run without it (memory errors are still caught).
  if(CMAKE_BUILD_TYPE STREQUAL "Asan" AND (name MATCHES "^window_" OR name STREQUAL "ui_platform"))
    list(APPEND sources "${PROJECT_SOURCE_DIR}/testing/mark/leak_check_off.cpp")
  endif()
  # The window's test programs compare against the window's goldens, beside its tests.
  if(name MATCHES "^window_" AND "kzo_ui_testing" IN_LIST ARG_DEPS)
    list(APPEND sources "${PROJECT_SOURCE_DIR}/app/window/tests/golden_folder.cpp")
  endif()
  # Every test program carries the mark that opens the test hooks' gate.
  list(APPEND sources "${PROJECT_SOURCE_DIR}/testing/mark/test_program_mark.cpp")
  add_executable(kzo_${name}_tests ${sources})
  set_target_properties(kzo_${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(kzo_${name}_tests PRIVATE kzo_${name} ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  # The window's test programs take the stand-in door from one library (app/window/door/).
  if(name MATCHES "^window_" AND TARGET kzo_window_testing)
    target_link_libraries(kzo_${name}_tests PRIVATE kzo_window_testing)
  endif()
  kzo_test_definitions(kzo_${name}_tests)
  kzo_warnings(kzo_${name}_tests)
  kzo_test_pch(kzo_${name}_tests)
  # A test program is mostly its line tables and names (about 100 MB each, some 60 of them a tree); stored
  # compressed they take a quarter of the room, and gdb and the sanitizers read them as they are.
  if(KZO_LLD)
    target_link_options(kzo_${name}_tests PRIVATE -Wl,--compress-debug-sections=zlib)
  endif()
  # The programs' own folders under the user's data home (helper work files, kept torrents) land in the
  # build tree, never in the home of whoever runs the tests; their secrets in a store in memory, never in
  # the keyring of whoever runs them.
  gtest_discover_tests(kzo_${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name}
      ENVIRONMENT "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data-home"
      ENVIRONMENT_MODIFICATION "KZO_TEST_KEYCHAIN=set:memory")
endfunction()

# kzo_program(<target> <sources...> DEPS <targets...>)
function(kzo_program target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  kzo_warnings(${target})
endfunction()

# A tree that never ran its tests has no timings, and ctest would start its longest tests last, with the
# run waiting on them at its end: the times of testing/test-costs.txt seed its cost data, which every
# ctest run then keeps up to date.
function(kzo_seed_test_costs)
  set(data "${CMAKE_BINARY_DIR}/Testing/Temporary/CTestCostData.txt")
  set(seed "${PROJECT_SOURCE_DIR}/testing/test-costs.txt")
  if(EXISTS "${data}")
    return()
  endif()
  file(STRINGS "${seed}" lines REGEX "^[^#]")
  set(rows "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^([^ ]+) ([0-9.]+)$" "\\1 1 \\2" row "${line}")
    string(APPEND rows "${row}\n")
  endforeach()
  file(WRITE "${data}" "${rows}")
endfunction()
