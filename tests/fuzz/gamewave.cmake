ks_add_fuzz(gamewave LIBS sound SOURCES GameWaveFuzz.cpp)
