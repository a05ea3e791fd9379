// "ZKSolver.conf" is a text file the operator edits: any bytes must read as lines
// of bounded tokens, and taking the settings from them must give values inside
// the ranges the keys name or a message saying which key is wrong.
#include <cstdint>

#include "FuzzEntry.h"
#include "FuzzSupport.h"
#include "ZKSolver/SolverConf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratchFile("ZKSolver.conf", data, size);
    SolverConf conf(path);
    SolverSettings settings;
    std::string message;
    const int taken = TakeSolverSettings(conf, settings, message);
    if (taken == 0 && (settings.priority < 0 || settings.priority > 5)) __builtin_trap();
    std::vector<std::string> tokens;
    for (int n = 1; n <= conf.LineCount() && conf.GetNthLine("Worker:", n, tokens); ++n)
        if (tokens.size() > 128) __builtin_trap();
    return 0;
}
