ks_add_fuzz(appprofiles LIBS desktoplink SOURCES AppProfilesFuzz.cpp)
