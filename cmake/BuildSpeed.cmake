# How the tree is compiled and linked, chosen for a short cold build on a small
# machine (CI has two cores); every target made after this file is included gets
# it, so a new library or test executable needs no line of its own.
#
#   KS_PCH (ON)             precompiled standard, Qt and GoogleTest headers (below).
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

# Precompiled headers. Most of a translation unit's time goes into the standard
# library, Qt and GoogleTest headers, so every C++ target of three or more sources
# gets one precompiled header with those of them it can see: the standard library
# always, Qt's core, GUI, widgets and test headers when it links them (directly or
# through a library of ours), GoogleTest when it links it. ks_precompile_headers()
# runs once over the whole tree at the end of the top-level CMakeLists.txt, so new
# targets are covered without a line of their own. Each header in the lists
# below is safe to see before any file of ours: keep it so.
option(KS_PCH "Precompile the standard, Qt and GoogleTest headers per target" ON)
set(KS_PCH_MIN_SOURCES 3 CACHE STRING "Targets with fewer C++ sources get no precompiled header")

# Qt's keywords (emit, signals, slots, foreach) would otherwise be macros in every
# file of a Qt target, which then could not name a variable "slots"; Qt code
# writes Q_EMIT, Q_SIGNALS and Q_SLOTS.
add_compile_definitions(QT_NO_KEYWORDS)

# A compiler cache keeps working with precompiled headers only when it may ignore
# the header's time stamps and macro set.
foreach(lang C CXX)
  if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "ccache" AND NOT CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "SLOPPINESS")
    set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CMAKE_${lang}_COMPILER_LAUNCHER})
  endif()
endforeach()

set(KS_PCH_STD
    <algorithm> <array> <atomic> <bit> <chrono> <cmath> <condition_variable> <cstddef> <cstdint> <cstdio>
    <cstdlib> <cstring> <ctime> <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex>
    <optional> <random> <set> <sstream> <string> <string_view> <thread> <unordered_map> <utility> <vector>)
set(KS_PCH_QT_CORE <QCoreApplication> <QEvent> <QPoint> <QPointer> <QString> <QTimer> <QUrl>)
set(KS_PCH_QT_GUI <QClipboard> <QColor> <QCursor> <QFont> <QFontMetrics> <QGuiApplication> <QIcon> <QImage>
    <QKeyEvent> <QMimeData> <QMouseEvent> <QPainter> <QPixmap> <QScreen>)
set(KS_PCH_QT_WIDGETS <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHeaderView> <QLabel> <QLineEdit>
    <QMainWindow> <QMenuBar> <QMessageBox> <QPushButton> <QSlider> <QStyle> <QTreeView> <QTreeWidget> <QWidget>)
set(KS_PCH_QT_TEST <QTest>)
set(KS_PCH_GTEST <gtest/gtest.h>)

# Every library a target links, through our libraries and imported ones.
function(ks_linked_libraries target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(item ${CMAKE_MATCH_1})
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    # Imported targets (Qt, GoogleTest) are seen by name: they are local to the
    # folder that found them.
    list(APPEND seen ${item})
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${item} ${property})
      if(libs)
        list(APPEND queue ${libs})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(ks_precompile_headers dir)
  if(NOT KS_PCH)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    list(LENGTH sources count)
    if(count LESS KS_PCH_MIN_SOURCES)
      continue()
    endif()
    ks_linked_libraries(${target} libs)
    set(headers ${KS_PCH_STD})
    # Each Qt module brings the ones below it.
    set(qt_widgets OFF)
    set(qt_gui OFF)
    set(qt_core OFF)
    if("Qt6::Widgets" IN_LIST libs)
      set(qt_widgets ON)
    endif()
    if(qt_widgets OR "Qt6::Gui" IN_LIST libs)
      set(qt_gui ON)
    endif()
    if(qt_gui OR "Qt6::Core" IN_LIST libs OR "Qt6::Test" IN_LIST libs OR "Qt6::DBus" IN_LIST libs)
      set(qt_core ON)
    endif()
    if(qt_core)
      list(APPEND headers ${KS_PCH_QT_CORE})
    endif()
    if(qt_gui)
      list(APPEND headers ${KS_PCH_QT_GUI})
    endif()
    if(qt_widgets)
      list(APPEND headers ${KS_PCH_QT_WIDGETS})
    endif()
    if("Qt6::Test" IN_LIST libs)
      list(APPEND headers ${KS_PCH_QT_TEST})
    endif()
    if("GTest::gtest" IN_LIST libs OR "GTest::GTest" IN_LIST libs)
      list(APPEND headers ${KS_PCH_GTEST})
    endif()
    # C++ only; the header's closing angle bracket would end the expression.
    list(TRANSFORM headers REPLACE ">$" "$<ANGLE-R>>")
    list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    ks_precompile_headers(${subdir})
  endforeach()
endfunction()
