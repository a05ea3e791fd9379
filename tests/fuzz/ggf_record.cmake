ks_add_fuzz(ggf_record LIBS document SOURCES GgfRecordFuzz.cpp)
