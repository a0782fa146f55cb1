# Brotli for the host: murbo::brotlidec (decoder, linked into the core) and,
# in native builds, murbo::brotlienc (encoder, for the asset compiler and tests).
include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING)
  # The cross toolchain brings its own decoder build; BrotliCross.cmake
  # creates murbo::brotlidec.
  include(BrotliCross)
  if(NOT TARGET murbo::brotlidec)
    message(FATAL_ERROR "BrotliCross.cmake did not define murbo::brotlidec")
  endif()
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MURBO_BROTLIDEC REQUIRED IMPORTED_TARGET GLOBAL libbrotlidec)
  pkg_check_modules(MURBO_BROTLIENC REQUIRED IMPORTED_TARGET GLOBAL libbrotlienc)
  add_library(murbo::brotlidec ALIAS PkgConfig::MURBO_BROTLIDEC)
  add_library(murbo::brotlienc ALIAS PkgConfig::MURBO_BROTLIENC)
endif()
