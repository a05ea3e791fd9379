ks_add_fuzz(openings LIBS database SOURCES OpeningsFuzz.cpp)
