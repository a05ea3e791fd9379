ks_add_fuzz(conditions LIBS database SOURCES ConditionsFuzz.cpp)
