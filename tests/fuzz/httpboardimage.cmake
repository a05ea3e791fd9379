ks_add_fuzz(httpboardimage LIBS http_server SOURCES HttpBoardImageFuzz.cpp)
