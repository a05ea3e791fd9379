ks_add_fuzz(localprop LIBS document SOURCES LocalPropFuzz.cpp)
