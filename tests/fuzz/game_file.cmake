ks_add_fuzz(game_file LIBS document SOURCES GameFileFuzz.cpp)
