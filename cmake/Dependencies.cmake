# Third-party libraries, all from Debian packages (scripts/install-deps.sh installs them).
find_package(PkgConfig REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-16)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# The demo vendor service and the loopback test servers.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(Threads REQUIRED)
# The demo vendor service's parcel fixture is JSON.
find_package(nlohmann_json 3 REQUIRED)

if(TAMSEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TAMSEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
endif()
if(TAMSEL_BUILD_GUI)
  set(CMAKE_AUTOMOC ON)
  set(CMAKE_AUTOUIC ON)
  set(CMAKE_AUTORCC ON)
  # Read on a thread of its own at start (gui/common/FontConfigWarmUp.h).
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network DBus QuickWidgets WebEngineWidgets Test)
endif()
