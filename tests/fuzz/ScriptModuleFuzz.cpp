// Script evaluation modules are JScript files the user picks: any text must load
// (or fail with a reported error), list its function names and evaluate a
// position within the engine's time and memory bounds.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzEntry.h"
#include "shared/engine/EvalModule.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/Wsh.h"

namespace {

// A looping script is cut off after this long in each entry into script code.
constexpr std::uint32_t kTimeLimitMs = 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = ScriptModuleText(std::string_view(reinterpret_cast<const char*>(data), size));

    auto wsh = CWsh::CreateInstance();
    wsh->SetTimeLimit(kTimeLimitMs);
    if (Failed(wsh->CreateJScript())) __builtin_trap();
    if (Failed(wsh->AddScriptText(text)) || Failed(wsh->Run())) {
        wsh->Close();
        return 0;
    }
    int functions = 0;
    while (functions < kMaxFeatureRows && CallScriptGetFuncName(wsh.get(), functions) != nullptr) ++functions;
    DISPID id;
    if (Succeeded(wsh->GetDispId(u"GetEvalPoint", &id))) {
        // The starting position, and an empty board.
        std::uint8_t cells[64];
        PlanesToModuleCells(0x0000000810000000ull, 0x0000001008000000ull, cells);
        for (int n = 0; n < (functions ? functions : 1) && n < 4; ++n) CallScriptGetEvalPoint(wsh.get(), id, n, cells);
        PlanesToModuleCells(0, 0, cells);
        CallScriptGetEvalPoint(wsh.get(), id, 0, cells);
    }
    wsh->Close();
    return 0;
}
