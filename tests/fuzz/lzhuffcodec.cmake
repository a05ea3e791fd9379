ks_add_fuzz(lzhuffcodec LIBS datafile SOURCES LzHuffCodecFuzz.cpp)
