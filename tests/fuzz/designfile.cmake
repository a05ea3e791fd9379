ks_add_fuzz(designfile LIBS document SOURCES DesignFileFuzz.cpp)
