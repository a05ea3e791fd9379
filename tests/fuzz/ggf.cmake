ks_add_fuzz(ggf LIBS database SOURCES GgfFuzz.cpp)
