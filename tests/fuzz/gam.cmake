ks_add_fuzz(gam LIBS database SOURCES GamFuzz.cpp)
