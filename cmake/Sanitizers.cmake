# The suppression lists of the sanitizer builds (tests/tsan.supp, tests/lsan.supp)
# are compiled into every program of the tree. The runtimes read them through
# their default-suppression hooks, so they hold wherever a program runs: under
# ctest or its presets, when the build lists an executable's tests, in a child
# process a test starts and in a data-building tool, whatever the environment. A
# file named in TSAN_OPTIONS or LSAN_OPTIONS still adds to them.
#
# ks_sanitizer_suppressions(dir) gives the hooks to every executable defined in
# dir and below; the top level calls it once, after every folder is added.

set(KS_SANITIZER_SUPPRESSIONS_SOURCE ${CMAKE_BINARY_DIR}/SanitizerSuppressions.cpp)
if(KS_SANITIZE)
  set(ks_tsan_list ${PROJECT_SOURCE_DIR}/tests/tsan.supp)
  set(ks_lsan_list ${PROJECT_SOURCE_DIR}/tests/lsan.supp)
  # A changed list configures again.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ks_tsan_list} ${ks_lsan_list})
  file(READ ${ks_tsan_list} KS_TSAN_SUPPRESSIONS)
  file(READ ${ks_lsan_list} KS_LSAN_SUPPRESSIONS)
  foreach(list KS_TSAN_SUPPRESSIONS KS_LSAN_SUPPRESSIONS)
    if(${list} MATCHES "\\)ks_supp\"")
      message(FATAL_ERROR "A sanitizer suppression list holds the text that ends the literal it is compiled into")
    endif()
  endforeach()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/SanitizerSuppressions.cpp.in ${KS_SANITIZER_SUPPRESSIONS_SOURCE} @ONLY)
endif()

function(ks_sanitizer_suppressions dir)
  if(NOT KS_SANITIZE)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${KS_SANITIZER_SUPPRESSIONS_SOURCE})
      # Compiled alone, so that a changed list does not recompile a batch of the unity build.
      set_source_files_properties(${KS_SANITIZER_SUPPRESSIONS_SOURCE} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    ks_sanitizer_suppressions(${subdir})
  endforeach()
endfunction()
