# ks_copy_standard_data(<target>): after <target> is built, copies the shipped data
# files of data/ into the Resource folder beside it, where the first-run install
# (game/document/StandardData.h) takes them from.
function(ks_copy_standard_data target)
  set(src ${PROJECT_SOURCE_DIR}/data)
  set(res $<TARGET_FILE_DIR:${target}>/Resource)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${res}/ReversiEngine ${res}/Setup ${res}/DataFile/Design
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src}/Eval0.zke ${src}/Book0.zkb ${src}/Openings.zkm
            ${src}/DataBase.zkd ${res}/ReversiEngine/
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src}/Design.zkt ${res}/Setup/Design.zkt
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${src}/Design ${res}/DataFile/Design)
endfunction()
