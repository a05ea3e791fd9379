ks_add_fuzz(editorwave LIBS sondra_core SOURCES EditorWaveFuzz.cpp)
