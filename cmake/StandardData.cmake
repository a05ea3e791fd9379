# ks_copy_standard_data(<target>): after <target> is built, copies the shipped data
# files of data/ into the Resource folder beside it, where the first-run install
# (game/document/StandardData.h) and the HTML page export take them from.
get_filename_component(KS_STANDARD_DATA_DIR ${CMAKE_CURRENT_LIST_DIR}/../data ABSOLUTE)
# The program's icon, where the installation puts it too (cmake/Install.cmake).
get_filename_component(KS_PROGRAM_ICON ${CMAKE_CURRENT_LIST_DIR}/../Kestrivandole/kestrivandole-48.png ABSOLUTE)
function(ks_copy_standard_data target)
  set(src ${KS_STANDARD_DATA_DIR})
  set(res $<TARGET_FILE_DIR:${target}>/Resource)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${res}/ReversiEngine ${res}/Setup ${res}/DataFile/Design
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src}/Eval0.zke ${src}/Book0.zkb ${src}/Openings.zkm
            ${src}/DataBase.zkd ${res}/ReversiEngine/
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src}/Design.zkt ${res}/Setup/Design.zkt
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KS_PROGRAM_ICON} ${res}/kestrivandole.png
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${src}/Design ${res}/DataFile/Design
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${src}/Player ${res}/Player
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${src}/Html ${res}/Html
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${src}/Sounds ${res}/Design
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${src}/Pictures ${res}/Design)
endfunction()
