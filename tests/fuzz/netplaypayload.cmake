ks_add_fuzz(netplaypayload LIBS document SOURCES NetPlayPayloadFuzz.cpp)
