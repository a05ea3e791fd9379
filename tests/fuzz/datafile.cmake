ks_add_fuzz(datafile LIBS datafile SOURCES DataFileFuzz.cpp)
