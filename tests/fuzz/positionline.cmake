ks_add_fuzz(positionline LIBS zksolver_core SOURCES PositionLineFuzz.cpp)
