ks_add_fuzz(sgf_record LIBS document SOURCES SgfRecordFuzz.cpp)
