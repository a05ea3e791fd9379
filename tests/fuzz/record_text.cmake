ks_add_fuzz(record_text LIBS commands SOURCES RecordTextFuzz.cpp)
