# cmake -DSRC=file -DDST=file -P CopyIfAbsent.cmake: copies SRC to DST unless DST
# exists, so data that a program replaced at run time is never overwritten.
if(NOT EXISTS "${DST}")
  get_filename_component(dir "${DST}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${SRC}" "${DST}")
endif()
