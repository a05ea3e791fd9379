ks_add_fuzz(hybridsettings LIBS document SOURCES HybridSettingsFuzz.cpp)
