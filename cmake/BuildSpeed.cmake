# How the tree is compiled and linked, chosen for a short cold build on a small
# machine (CI has two cores); every target made after this file is included gets
# it, so a new library or test executable needs no line of its own.
#
#   KS_DEBUG_INFO           debug information; OFF when the first configuration runs
#                           with CI set (nobody reads it there), ON otherwise. Without
#                           it the clang builds keep line tables, so a sanitizer or
#                           fuzzer report still names files and lines.
#   KS_LINKER (lld)         the linker when the compiler accepts it; empty for the
#                           compiler's default.

if(DEFINED ENV{CI})
  set(ks_debug_info_default OFF)
else()
  set(ks_debug_info_default ON)
endif()
option(KS_DEBUG_INFO "Compile with debug information" ${ks_debug_info_default})
if(NOT KS_DEBUG_INFO)
  foreach(lang C CXX)
    foreach(config RELWITHDEBINFO DEBUG)
      string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " flags "${CMAKE_${lang}_FLAGS_${config}}")
      set(CMAKE_${lang}_FLAGS_${config} "${flags}")
    endforeach()
  endforeach()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  endif()
endif()

set(KS_LINKER "lld" CACHE STRING "Linker for -fuse-ld (empty: the compiler's default)")
if(KS_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${KS_LINKER}" KS_HAVE_LINKER_${KS_LINKER})
  if(KS_HAVE_LINKER_${KS_LINKER})
    add_link_options("-fuse-ld=${KS_LINKER}")
  endif()
endif()
