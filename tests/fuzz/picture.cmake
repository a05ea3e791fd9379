ks_add_fuzz(picture LIBS graphics SOURCES PictureFuzz.cpp)
