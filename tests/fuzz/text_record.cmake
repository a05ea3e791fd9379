ks_add_fuzz(text_record LIBS document SOURCES TextRecordFuzz.cpp)
