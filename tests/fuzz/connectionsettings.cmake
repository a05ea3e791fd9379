ks_add_fuzz(connectionsettings LIBS app SOURCES ConnectionSettingsFuzz.cpp)
