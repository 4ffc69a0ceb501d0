# Third-party packages, all from Debian.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(XercesC REQUIRED)

# jsoncpp's package config may only be read once per configure.
if(NOT TARGET JsonCpp::JsonCpp)
  pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
  add_library(JsonCpp::JsonCpp ALIAS PkgConfig::JSONCPP)
endif()

# libzip through its pkg-config file: its CMake package also asks for its command-line tools, which
# nothing here uses. bzip2 entries are read by libzip itself.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)

# 7-Zip's console program, which a host names through the setup's 7-Zip override: the example package
# is packed with it, and tests and fuzz targets get its path as ORV_SEVEN_ZIP.
find_program(ORV_SEVEN_ZIP NAMES 7za DOC "7-Zip console program (7za)")

if(ORV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ORV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
