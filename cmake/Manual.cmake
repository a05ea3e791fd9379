# ks_copy_manual(<target>): after <target> is built, copies the HTML manual of
# docs/manual into Resource/Manual beside it, where the help command finds it.
get_filename_component(KS_MANUAL_DIR ${CMAKE_CURRENT_LIST_DIR}/../docs/manual ABSOLUTE)
function(ks_copy_manual target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${KS_MANUAL_DIR} $<TARGET_FILE_DIR:${target}>/Resource/Manual)
endfunction()
