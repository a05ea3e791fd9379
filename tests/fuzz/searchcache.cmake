ks_add_fuzz(searchcache LIBS engine SOURCES SearchCacheFuzz.cpp)
