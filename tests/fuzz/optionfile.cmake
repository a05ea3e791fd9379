ks_add_fuzz(optionfile LIBS document SOURCES OptionFileFuzz.cpp)
