# The install layout and the Debian packages.
#
#   bin/                      Kestrivandole, Sondravelin, ZKSolver, ZKWorkerConf
#   lib/zkworker/             ZKWorker (a service binary) and its Web pages
#   lib/systemd/system/       zkworker.service, its paths filled in at install time
#   share/kestrivandole/      the shipped data (what "Resource/" holds in a build tree)
#   share/doc/kestrivandole/  the manual
#   share/applications, icons, metainfo, mime/packages, man/man1, man/man8
#
# The programs find the shared data from their own folder (platform::ResourceFolder),
# so an installed tree can be moved as a whole (dpkg -x into any folder works).
# Components: data (arch-independent), game, solver, worker; one .deb each.
include(GNUInstallDirs)

set(KS_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/kestrivandole)
set(KS_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kestrivandole)
set(ZKWORKER_INSTALL_DIR lib/zkworker CACHE STRING "Install folder of ZKWorker, below the prefix")
set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/base/InstallPaths.cpp
  DIRECTORY ${PROJECT_SOURCE_DIR}/platform/base
  PROPERTIES COMPILE_DEFINITIONS "KS_INSTALL_DATADIR=\"${KS_DATA_INSTALL_DIR}\";KS_INSTALL_MANUALDIR=\"${KS_DOC_INSTALL_DIR}/manual\"")
# The utility finds the service relative to bin/.
set_source_files_properties(${PROJECT_SOURCE_DIR}/ZKWorker/ZKWorkerConf/ZKWorkerConfMain.cpp
  DIRECTORY ${PROJECT_SOURCE_DIR}/ZKWorker/ZKWorkerConf
  PROPERTIES COMPILE_DEFINITIONS "KS_ZKWORKER_INSTALL_DIR=\"${ZKWORKER_INSTALL_DIR}\"")
# ...and the service finds the utility relative to its own folder.
file(RELATIVE_PATH KS_ZKWORKERCONF_FROM_SERVICE /${ZKWORKER_INSTALL_DIR} /${CMAKE_INSTALL_BINDIR})
target_compile_definitions(zkworker_core PUBLIC KS_ZKWORKERCONF_FROM_SERVICE="${KS_ZKWORKERCONF_FROM_SERVICE}")
set(KS_SRC ${PROJECT_SOURCE_DIR})
set(KS_DESKTOP_ID io.github.kestrivandole.Kestrivandole)

# ---- programs
install(TARGETS Kestrivandole RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
# The audio clip editor ships with the game, whose sound settings start it.
install(TARGETS Sondravelin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(TARGETS ZKSolver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT solver)
install(TARGETS ZKWorkerConf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT worker)
install(TARGETS ZKWorker RUNTIME DESTINATION ${ZKWORKER_INSTALL_DIR} COMPONENT worker)
install(DIRECTORY ${KS_SRC}/ZKWorker/Web DESTINATION ${ZKWORKER_INSTALL_DIR} COMPONENT worker)

# ---- the service's unit: ExecStart follows the prefix the install runs with (for
# example `cmake --install build --prefix /opt/ks`), not the configure-time one.
set(KS_UNIT_OUT ${CMAKE_BINARY_DIR}/install/zkworker.service)
install(CODE "
  set(ZKWORKER_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${ZKWORKER_INSTALL_DIR}/ZKWorker\")
  set(ZKWORKER_DESCRIPTION \"Remote Evaluator for Reversi\")
  configure_file(\"${KS_SRC}/ZKWorker/zkworker.service.in\" \"${KS_UNIT_OUT}\" @ONLY)
" COMPONENT worker)
install(FILES ${KS_UNIT_OUT} DESTINATION lib/systemd/system COMPONENT worker)

# ---- shipped data and the manual
set(KS_DATA ${KS_SRC}/data)
install(FILES ${KS_DATA}/Eval0.zke ${KS_DATA}/Book0.zkb ${KS_DATA}/Openings.zkm ${KS_DATA}/DataBase.zkd
        DESTINATION ${KS_DATA_INSTALL_DIR}/ReversiEngine COMPONENT data)
install(FILES ${KS_DATA}/Design.zkt DESTINATION ${KS_DATA_INSTALL_DIR}/Setup COMPONENT data)
install(DIRECTORY ${KS_DATA}/Design/ DESTINATION ${KS_DATA_INSTALL_DIR}/DataFile/Design COMPONENT data)
# The computer players a new user finds in the player lists.
install(DIRECTORY ${KS_DATA}/Player/ DESTINATION ${KS_DATA_INSTALL_DIR}/Player COMPONENT data)
# The built-in event sounds.
install(DIRECTORY ${KS_DATA}/Sounds/ DESTINATION ${KS_DATA_INSTALL_DIR}/Design COMPONENT data)
install(DIRECTORY ${KS_DATA}/Pictures/ DESTINATION ${KS_DATA_INSTALL_DIR}/Design COMPONENT data)
# The HTML game page's templates, pictures, script and style sheet.
install(DIRECTORY ${KS_DATA}/Html/ DESTINATION ${KS_DATA_INSTALL_DIR}/Html COMPONENT data)
install(DIRECTORY ${KS_SRC}/ZKSolver/Resource/ZKSOLVER DESTINATION ${KS_DATA_INSTALL_DIR} COMPONENT data
        USE_SOURCE_PERMISSIONS)
install(FILES ${KS_SRC}/Kestrivandole/kestrivandole-48.png DESTINATION ${KS_DATA_INSTALL_DIR}
        RENAME kestrivandole.png COMPONENT data)
install(DIRECTORY ${KS_SRC}/docs/manual/ DESTINATION ${KS_DOC_INSTALL_DIR}/manual COMPONENT data)

# ---- desktop integration and manual pages
set(KS_DESKTOP ${KS_SRC}/Kestrivandole/desktop)
install(FILES ${KS_DESKTOP}/${KS_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${KS_SRC}/Sondravelin/desktop/io.github.kestrivandole.Sondravelin.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${KS_DESKTOP}/${KS_DESKTOP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(FILES ${KS_DESKTOP}/kestrivandole-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME kestrivandole.xml COMPONENT game)
install(FILES ${KS_SRC}/Kestrivandole/kestrivandole.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)
install(FILES ${KS_SRC}/Kestrivandole/kestrivandole-48.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
        RENAME kestrivandole.png COMPONENT game)
install(FILES ${KS_SRC}/docs/man/Kestrivandole.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES ${KS_SRC}/docs/man/ZKSolver.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT solver)
install(FILES ${KS_SRC}/docs/man/ZKWorker.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT worker)
install(FILES ${KS_SRC}/docs/man/ZKWorkerConf.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT worker)

# ---- Debian packages: `cpack -G DEB --config build/CPackConfig.cmake` (scripts/package)
set(CPACK_PACKAGE_NAME kestrivandole)
set(CPACK_PACKAGE_VENDOR "Kestrivandole developers")
set(CPACK_PACKAGE_CONTACT "Kestrivandole developers <kestrivandole@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reversi game with a strong engine, endgame solver and search worker")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL data game solver worker)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_DATA_PACKAGE_NAME kestrivandole-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DATA_DESCRIPTION "Reversi suite - evaluation data, books, designs and manual")
set(CPACK_DEBIAN_GAME_PACKAGE_NAME kestrivandole)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "kestrivandole-data (= ${PROJECT_VERSION}), fonts-noto-cjk")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-xdgdesktopportal-platformtheme")
set(CPACK_COMPONENT_GAME_DESCRIPTION "Reversi game against a strong engine (Qt)")
set(CPACK_DEBIAN_SOLVER_PACKAGE_NAME zksolver)
set(CPACK_DEBIAN_SOLVER_PACKAGE_DEPENDS "kestrivandole-data (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_SOLVER_PACKAGE_SECTION games)
set(CPACK_COMPONENT_SOLVER_DESCRIPTION "Reversi endgame solver for the console")
set(CPACK_DEBIAN_WORKER_PACKAGE_NAME zkworker)
set(CPACK_DEBIAN_WORKER_PACKAGE_DEPENDS "kestrivandole-data (= ${PROJECT_VERSION}), systemd")
set(CPACK_DEBIAN_WORKER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_WORKER_PACKAGE_CONTROL_EXTRA ${KS_SRC}/packaging/zkworker/postinst
    ${KS_SRC}/packaging/zkworker/prerm ${KS_SRC}/packaging/zkworker/postrm)
set(CPACK_DEBIAN_WORKER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_WORKER_DESCRIPTION "Reversi search worker service and its configuration utility")
include(CPack)
