ks_add_fuzz(scriptmodule LIBS engine SOURCES ScriptModuleFuzz.cpp)
