ks_add_fuzz(workersettings LIBS zkworker_core SOURCES WorkerSettingsFuzz.cpp)
