#pragma once
// The real engine with the shipped evaluation data, started once per test program.
#include <filesystem>
#include <string>

#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"

namespace gameplay::test {

inline void StartEngineWithShippedEvaluation() {
    static const bool done = [] {
        CReversiBoard::InitTables();
        const std::u16string eval = std::filesystem::path(KS_SHIPPED_DATA_DIR "/Eval0.zke").u16string();
        const char16_t* profiles[] = {eval.c_str(), nullptr};
        EngineStartup(profiles, u"", nullptr);
        ResizeSearchHash(8);
        return true;
    }();
    (void)done;
}

} // namespace gameplay::test
