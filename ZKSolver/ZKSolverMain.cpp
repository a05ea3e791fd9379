// ZKSolver: the console endgame solver. The run itself is ZKSolverMain; the process
// exit status is its value modulo 256 (see SolverRun.h and the usage text).
#include <string>
#include <vector>

#include "ZKSolver/SolverRun.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return ZKSolverMain(args) & 0xFF;
}
