# Fuzzing and ThreadSanitizer configurations, included by the root CMakeLists.txt before the
# layers are added, so that every library of such a build is compiled with the same flags.
include_guard(GLOBAL)

option(VANTREL_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)
option(VANTREL_TSAN "Build with ThreadSanitizer" OFF)

if(VANTREL_FUZZ AND VANTREL_TSAN)
  message(FATAL_ERROR "VANTREL_FUZZ and VANTREL_TSAN need separate build folders")
endif()
if((VANTREL_FUZZ OR VANTREL_TSAN) AND VANTREL_SANITIZE)
  message(FATAL_ERROR "VANTREL_SANITIZE cannot be combined with VANTREL_FUZZ or VANTREL_TSAN")
endif()

if(VANTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VANTREL_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # The libraries get coverage instrumentation and the sanitizers; the fuzz programs alone link
  # libFuzzer's main. Undefined behaviour ends the run so that the fuzzer keeps the input.
  # clang 14 cannot emit UBSan's function-type check for the parts of a coroutine together with
  # the fuzzer's coverage ("Cannot represent a difference across sections").
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-sanitize=function -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
  # The library targets it links are looked up when the build is generated, so it may come
  # before them.
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_BINARY_DIR}/tests/fuzz)
endif()

if(VANTREL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
endif()
