ks_add_fuzz(booktext LIBS book SOURCES BookTextFuzz.cpp)
