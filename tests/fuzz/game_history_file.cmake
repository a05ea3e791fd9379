ks_add_fuzz(game_history_file LIBS document SOURCES GameHistoryFileFuzz.cpp)
