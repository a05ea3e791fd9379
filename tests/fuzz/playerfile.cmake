ks_add_fuzz(playerfile LIBS document SOURCES PlayerFileFuzz.cpp)
