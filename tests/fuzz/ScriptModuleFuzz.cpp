// Script evaluation modules are JScript files the user picks: any text must load
// (or fail with a reported error), list its function names and evaluate a
// position within the engine's time and memory bounds.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/CodePage.h"
#include "shared/engine/EvalModule.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/Wsh.h"

namespace {

// A looping script is cut off after this long in each entry into script code.
constexpr std::uint32_t kTimeLimitMs = 20;
constexpr std::size_t kMaxScriptChars = 65535;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As the module loader reads a file: ANSI text up to the first NUL, bounded.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::u16string text = platform::AnsiToUtf16(std::string_view(bytes.c_str()));
    if (text.size() > kMaxScriptChars) text.resize(kMaxScriptChars);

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
