ks_add_fuzz(workereventlog LIBS zkworker_core SOURCES WorkerEventLogFuzz.cpp)
