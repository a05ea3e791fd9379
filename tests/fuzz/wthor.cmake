ks_add_fuzz(wthor LIBS database SOURCES WthorFuzz.cpp)
