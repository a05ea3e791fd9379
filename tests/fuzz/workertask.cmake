ks_add_fuzz(workertask LIBS distsearch SOURCES WorkerTaskFuzz.cpp)
