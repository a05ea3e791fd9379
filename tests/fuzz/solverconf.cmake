ks_add_fuzz(solverconf LIBS zksolver_core SOURCES SolverConfFuzz.cpp)
