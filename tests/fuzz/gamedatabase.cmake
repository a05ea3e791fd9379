ks_add_fuzz(gamedatabase LIBS database SOURCES GameDatabaseFuzz.cpp)
