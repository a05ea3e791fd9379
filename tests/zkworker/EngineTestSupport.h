#pragma once
// The engine as the service sets it up, evaluation profiles made for a test, and
// the public endgame positions with their exact values.
#include "ZKWorker/TaskExecutor.h"
#include "platform/base/CodePage.h"
#include "shared/engine/EvalModule.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// The service's engine set-up on the built-in profile (no file) and a small
// table; again for every test, as a service's shutdown frees the profiles.
inline void InitWorkerEngine() { ASSERT_TRUE(PrepareWorkerEngine("/nonexistent/EvalData.zke", "", 16)); }

// Writes a profile file made from the built-in profile with the given update
// time; with nativeModuleBytes it also carries a shared-object module of those
// bytes. Uses profile slot 2 as scratch.
inline void WriteTestProfile(const std::string& path, int32_t modifiedTime, const std::string& moduleCopy = "",
                             const std::string& nativeModuleBytes = "") {
    constexpr int kScratch = 2;
    ResetEvalProfile(kScratch);
    EvalProfile& p = g_EvalProfiles[kScratch];
    if (!nativeModuleBytes.empty()) {
        std::ofstream(moduleCopy, std::ios::binary) << nativeModuleBytes;
        p.modules[0].kind = EVALMOD_DLL;
        p.modules[0].tempPath = platform::Utf8ToUtf16(moduleCopy);
        p.moduleCount = 1;
        p.header.moduleCount = 1;
    }
    p.header.modifiedTime = modifiedTime;
    std::u16string wide = platform::Utf8ToUtf16(path);
    ASSERT_EQ(SaveEvalProfile(kScratch, wide.c_str(), nullptr, 1), 1);
    p.modules[0].tempPath.clear(); // the copy is the test's file, not the engine's
    RemoveAllEvalModules(kScratch);
    p.moduleCount = 0;
    p.header.moduleCount = 0;
}

struct EndgamePosition {
    BoardCells cells{};
    int side = 0;
    int bestSquare = -1;
    int bestDiscs = 0;
    std::vector<std::pair<int, int>> values; // square, discs
};

inline EndgamePosition ReadEndgamePosition(int lineNumber) {
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/endgame/fforum-1-19.obf");
    std::string line;
    for (int i = 0; i < lineNumber && std::getline(in, line); ++i) {}
    EndgamePosition p;
    for (int i = 0; i < 64 && i < static_cast<int>(line.size()); ++i)
        p.cells[i] = line[i] == 'X' ? COLOR_BLACK : line[i] == 'O' ? COLOR_WHITE : 0;
    p.side = line.size() > 65 && line[65] == 'O' ? COLOR_WHITE : COLOR_BLACK;
    for (size_t at = line.find(';'); at != std::string::npos && at + 3 < line.size(); at = line.find(';', at + 1)) {
        const size_t colon = line.find(':', at);
        if (colon == std::string::npos) break;
        const int square = (line[at + 3] - '1') * 8 + (line[at + 2] - 'A');
        p.values.emplace_back(square, std::atoi(line.c_str() + colon + 1));
    }
    if (!p.values.empty()) {
        p.bestSquare = p.values[0].first;
        p.bestDiscs = p.values[0].second;
    }
    return p;
}
