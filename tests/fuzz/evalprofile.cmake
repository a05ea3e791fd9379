ks_add_fuzz(evalprofile LIBS engine SOURCES EvalProfileFuzz.cpp)
