# Compile settings shared by every target of the project: link tamsel_common.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_library(tamsel_common INTERFACE)
target_compile_features(tamsel_common INTERFACE cxx_std_20)
target_compile_options(tamsel_common INTERFACE -Wall -Wextra -Werror)
target_compile_definitions(tamsel_common INTERFACE _GLIBCXX_ASSERTIONS)
# GCC 12 at -O3 reports std::string copies as overlapping memcpy (a false -Wrestrict, GCC
# bug 105329); Release builds would fail on it under -Werror.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tamsel_common INTERFACE -Wno-restrict)
endif()

# Each function and object in a section of its own, and the sections nothing refers to left out
# of the linked program: code a build of the program never calls is not mapped in at its start
# (the kernel maps the pages around each one it touches).
target_compile_options(tamsel_common INTERFACE -ffunction-sections -fdata-sections)
target_link_options(tamsel_common INTERFACE -Wl,--gc-sections)

if(TAMSEL_SANITIZE)
  target_compile_options(tamsel_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
  target_link_options(tamsel_common INTERFACE -fsanitize=address,undefined)
endif()

if(TAMSEL_BUILD_FUZZ)
  # Instrument the code under test; the fuzz targets add the libFuzzer main themselves.
  target_compile_options(tamsel_common INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                 -fno-omit-frame-pointer)
  target_link_options(tamsel_common INTERFACE -fsanitize=address,undefined)
endif()

# Qt targets also get the explicit byte<->text rules: no implicit conversions from char*.
add_library(tamsel_qt_common INTERFACE)
target_link_libraries(tamsel_qt_common INTERFACE tamsel_common)
target_compile_definitions(tamsel_qt_common INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                                                      QT_NO_CAST_FROM_BYTEARRAY QT_NO_KEYWORDS)
