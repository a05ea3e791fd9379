# Per-target include directories.
#
# Every include names its header from the repository root ("shared/engine/Board.h"),
# but no target sees the whole root: each one gets a folder of its own under
# build/include/<target>/ holding links to the source folders it publishes. A
# target therefore reaches a header only through a library it links (PUBLIC) or a
# folder it declares for itself (PRIVATE).
#
#   ks_headers(<target> PUBLIC|PRIVATE|INTERFACE [folder...])
#
# The folders are relative to the repository root; without any, the folder of the
# calling CMakeLists.txt. Folders given to one target must not lie inside each
# other (the inner link would be made inside the source tree).
function(ks_headers target scope)
  set(folders ${ARGN})
  if(NOT folders)
    file(RELATIVE_PATH folders ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(folder ${folders})
    set(source ${PROJECT_SOURCE_DIR}/${folder})
    if(NOT IS_DIRECTORY ${source})
      message(FATAL_ERROR "ks_headers(${target}): no folder ${folder}")
    endif()
    # No part of the way to the link may itself be a link into the sources.
    set(part ${root})
    string(REPLACE "/" ";" steps ${folder})
    foreach(step ${steps})
      if(IS_SYMLINK ${part})
        message(FATAL_ERROR "ks_headers(${target}): ${folder} lies inside another folder of the target")
      endif()
      set(part ${part}/${step})
    endforeach()
    set(link ${root}/${folder})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} current)
      if(NOT current STREQUAL source)
        file(REMOVE ${link})
      endif()
    endif()
    if(NOT EXISTS ${link})
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${source} ${link} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
  set_property(TARGET ${target} APPEND PROPERTY KS_HEADER_FOLDERS ${folders})
endfunction()

# Fails the configuration when a library of the tree declares no headers: without
# them its users could not include it, and a missed ks_headers line would only show
# as "file not found" far from its cause.
function(ks_check_headers dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$")
      get_target_property(folders ${target} KS_HEADER_FOLDERS)
      if(NOT folders)
        message(FATAL_ERROR "Library ${target} (${dir}) declares no headers: add ks_headers(${target} PUBLIC)")
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    ks_check_headers(${subdir})
  endforeach()
endfunction()
