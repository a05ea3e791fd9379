ks_add_fuzz(bookfile LIBS book SOURCES BookFileFuzz.cpp)
