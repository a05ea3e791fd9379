# How the tree is compiled and linked, chosen for a short cold build on a small
# machine (CI has two cores); every target made after this file is included gets
# it, so a new library or test executable needs no line of its own.
#
#   KS_DEBUG_INFO           debug information; OFF when the first configuration runs
#                           with CI set (nobody reads it there), ON otherwise. Without
#                           it the clang builds and the sanitizer builds keep line
#                           tables, so a sanitizer or fuzzer report still names
#                           files, lines and inlined calls.
#   KS_LINKER (lld)         the linker when the compiler accepts it; empty for the
#                           compiler's default.
#   KS_UNITY_BUILD          each target compiled in batches of KS_UNITY_BATCH files as
#                           one unit; ON when the first configuration runs with CI
#                           set, OFF otherwise (see below).

if(DEFINED ENV{CI})
  set(ks_debug_info_default OFF)
  set(ks_ci_default ON)
else()
  set(ks_debug_info_default ON)
  set(ks_ci_default OFF)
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
  elseif(KS_SANITIZE)
    # g++'s smallest level still has the line tables and the inlined calls, which
    # the sanitizer reports need and which the suppressions in tests/tsan.supp
    # match (a call of Qt's inlined into our code).
    add_compile_options(-g1)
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

# Unity build: each target's sources are compiled KS_UNITY_BATCH files at a time as
# one translation unit, so the headers, templates and inline code they share are
# parsed, instantiated and optimised once per batch instead of once per file. It
# roughly halves a whole build; but a change to one file recompiles its whole batch,
# and a compiler cache hits only when no file of the batch changed, so it is ON when
# the first configuration runs with CI set (every build there is a whole one) and
# OFF otherwise: -DKS_UNITY_BUILD=ON gives it to a developer for a whole build.
# File-local names (anonymous namespaces, static functions, test fixtures, macros a
# .cpp defines) must be unique within a target; a file that cannot share a unit for
# a reason of its own (the X11 headers' macros) sets SKIP_UNITY_BUILD_INCLUSION.
option(KS_UNITY_BUILD "Compile each target's sources in batches as one unit" ${ks_ci_default})
set(KS_UNITY_BATCH 32 CACHE STRING "Source files per unity unit (0: a target's files all in one)")
if(KS_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KS_UNITY_BATCH})
endif()
