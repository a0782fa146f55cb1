# Brotli's decoder for the Windows target, cross-built by
# scripts/build-windows.sh from Debian's source package into the prefix
# MURBO_CROSS_PREFIX (lib/libbrotlidec-static.a, lib/libbrotlicommon-static.a,
# include/brotli/decode.h).
include_guard(GLOBAL)

find_path(MURBO_BROTLI_CROSS_INCLUDE brotli/decode.h
  HINTS "${MURBO_CROSS_PREFIX}/include" NO_DEFAULT_PATH)
find_library(MURBO_BROTLIDEC_CROSS NAMES brotlidec-static brotlidec
  HINTS "${MURBO_CROSS_PREFIX}/lib" NO_DEFAULT_PATH)
find_library(MURBO_BROTLICOMMON_CROSS NAMES brotlicommon-static brotlicommon
  HINTS "${MURBO_CROSS_PREFIX}/lib" NO_DEFAULT_PATH)
if(NOT MURBO_BROTLI_CROSS_INCLUDE OR NOT MURBO_BROTLIDEC_CROSS OR NOT MURBO_BROTLICOMMON_CROSS)
  message(FATAL_ERROR
    "No cross-built Brotli decoder in MURBO_CROSS_PREFIX='${MURBO_CROSS_PREFIX}'. "
    "scripts/build-windows.sh builds it from Debian's source package.")
endif()

add_library(murbo_brotlicommon_cross STATIC IMPORTED GLOBAL)
set_target_properties(murbo_brotlicommon_cross PROPERTIES
  IMPORTED_LOCATION "${MURBO_BROTLICOMMON_CROSS}"
  INTERFACE_INCLUDE_DIRECTORIES "${MURBO_BROTLI_CROSS_INCLUDE}")
add_library(murbo_brotlidec_cross STATIC IMPORTED GLOBAL)
set_target_properties(murbo_brotlidec_cross PROPERTIES
  IMPORTED_LOCATION "${MURBO_BROTLIDEC_CROSS}"
  INTERFACE_INCLUDE_DIRECTORIES "${MURBO_BROTLI_CROSS_INCLUDE}"
  INTERFACE_LINK_LIBRARIES murbo_brotlicommon_cross)
add_library(murbo::brotlidec ALIAS murbo_brotlidec_cross)
