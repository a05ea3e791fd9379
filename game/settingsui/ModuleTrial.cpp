/*
 * Runs a candidate evaluation module once under a time limit and returns the message to show,
 * empty for a pass. TryEvalModule chooses by kind: a script is run in this process by TryScript, a
 * shared object in a child process by TrySharedObject, which hands its Failure code back as
 * decimal text. Both ask GetFuncName for names from number 0 upward until one is missing, then
 * call GetEvalPoint once per name on a board filled with 1. FailureText turns the codes into
 * messages.
 */
#include "game/settingsui/ModuleTrial.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/base/ChildTrial.h"
#include "platform/base/Path.h"
#include "platform/script/SharedModule.h"
#include "shared/engine/EvalModule.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/Wsh.h"

namespace settingsui {

namespace {

constexpr int kMaxNames = 128; // a module that names this many functions is refused

// The child process prints these numbers and TryEvalModule reads them back with atoi, so both
// sides depend on this one list.
enum Failure : int {
    kPassed = 0,
    kAddFailed = 175,
    kNoReturn = 179,
    kNoEngine = 180,
    kCompileError = 182,
    kRunError = 183,
    kNotLibrary = 184,
    kNoGetFuncName = 185,
    kNoGetEvalPoint = 186,
    kNoNames = 187,
    kTooManyNames = 188,
};

// kAddFailed has no case of its own: it takes the default text, like any number not listed.
std::u16string FailureText(int code) {
    switch (code) {
    case kPassed: return {};
    case kNoReturn: return u"関数から制御が戻りません。暴走または無限ループの可能性があります。";
    case kNoEngine: return u"スクリプトエンジンが使用できません";
    case kCompileError: return u"コンパイルエラーが発生しました";
    case kRunError: return u"スクリプトの動作に問題があります";
    case kNotLibrary: return u"ダイナミックリンクライブラリとして読み込めません";
    case kNoGetFuncName: return u"GetFuncName関数が定義されていません";
    case kNoGetEvalPoint: return u"GetEvalPoint関数が定義されていません";
    case kNoNames: return u"GetFuncName関数が有効な関数名を返していません";
    case kTooManyNames: return u"GetFuncName関数が最大数を超えた番号まで関数名を返しています";
    default: return u"追加処理中に問題が発生しました";
    }
}

std::u16string TrialNumber(int v) {
    std::u16string out;
    for (char c : std::to_string(v)) out += char16_t(c);
    return out;
}

// What the host recorded of a script error, as the message shows it; empty when
// nothing was recorded.
std::u16string ScriptErrorText(CWsh& wsh, bool* timedOut) {
    ScriptError e{};
    if (Failed(wsh.GetScriptError(&e))) return {};
    // The flag is set here but not cleared, so the caller has to start it at false.
    if (e.scode == platform::kScriptTimeout) *timedOut = true;
    std::u16string text;
    if (e.line >= 0 && e.column >= 0)
        text = u"第" + TrialNumber(e.line) + u"行の" + TrialNumber(e.column + 1) + u"文字目に問題が検出されました";
    text += e.description;
    return text;
}

// One second over the whole trial: each call into the script gets what is left.
class Budget {
public:
    // The end is fixed once and on the steady clock, so a change of the system time neither
    // stretches nor shortens the trial.
    explicit Budget(std::uint32_t ms) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
    std::uint32_t Left() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
        // An overrun of 200 ms makes left -200, which would become a huge limit as an unsigned
        // number; the floor of 1 prevents that.
        return std::uint32_t(std::max<long long>(left, 1));
    }

private:
    std::chrono::steady_clock::time_point end_;
};

std::u16string TryScript(std::u16string_view path, int kind, std::uint32_t timeLimitMs) {
    // The clock starts before the script host is made, so creating it and loading the file use up
    // part of the same time.
    const Budget budget(timeLimitMs);
    std::unique_ptr<CWsh> wsh = CWsh::CreateInstance();
    if (!wsh) return FailureText(kNoEngine);
    wsh->SetTimeLimit(budget.Left());
    if (Failed(kind == EVALMOD_VBSCRIPT ? wsh->CreateVBScript() : wsh->CreateJScript())) return FailureText(kNoEngine);
    bool timedOut = false;
    // Picks the message for a failed step: a timeout comes before the recorded error text, and
    // that before the fallback.
    auto scriptFailure = [&](int fallback) {
        std::u16string text = ScriptErrorText(*wsh, &timedOut);
        if (timedOut) return FailureText(kNoReturn);
        return text.empty() ? FailureText(fallback) : text;
    };
    if (Failed(wsh->LoadScriptFile(path))) return scriptFailure(kCompileError);
    wsh->SetTimeLimit(budget.Left());
    if (Failed(wsh->Run())) {
        // Called only for the timedOut flag; the text it returns is dropped in favour of a fixed
        // message.
        ScriptErrorText(*wsh, &timedOut);
        return FailureText(timedOut ? kNoReturn : kRunError);
    }
    DISPID nameId = 0, pointId = 0;
    if (Failed(wsh->GetDispId(u"GetFuncName", &nameId))) return FailureText(kNoGetFuncName);
    int names = 0;
    for (; names < kMaxNames; ++names) {
        const platform::ScriptArg arg = platform::ScriptArg::Int(names);
        platform::ScriptValue value;
        wsh->SetTimeLimit(budget.Left());
        const HRESULT hr = wsh->Invoke(nameId, {&arg, 1}, &value);
        // A failure at number 0 refuses the module. At a later number it just ends the list, so a
        // script that raises an error past its last name keeps the names it gave. A timeout
        // refuses the module at any number.
        if (Failed(hr)) {
            const std::u16string text = ScriptErrorText(*wsh, &timedOut);
            if (timedOut) return FailureText(kNoReturn);
            if (names == 0) return text.empty() ? FailureText(kNoNames) : text;
            break;
        }
        if (value.type != platform::ScriptValueType::String) break; // as the loader reads the names
    }
    if (names == 0) return FailureText(kNoNames);
    // Here numbers 0 to 127 all gave a name, one more than may be used.
    if (names == kMaxNames) return FailureText(kTooManyNames);
    if (Failed(wsh->GetDispId(u"GetEvalPoint", &pointId))) return FailureText(kNoGetEvalPoint);
    std::int32_t board[64];
    std::fill(board, board + 64, 1);
    // The returned value is not looked at; what counts is that each call comes back without an
    // error.
    for (int n = 0; n < names; ++n) {
        const platform::ScriptArg args[] = {platform::ScriptArg::Int(n), platform::ScriptArg::IntArray(board)};
        platform::ScriptValue value;
        wsh->SetTimeLimit(budget.Left());
        if (Failed(wsh->Invoke(pointId, args, &value))) return scriptFailure(kRunError);
    }
    wsh->Close();
    return {};
}

// Runs in the forked copy: the failure code as text.
std::string TrySharedObject(const std::string& nativePath) {
    // Nothing in this function watches the time. A call that does not return is ended from
    // outside, by the limit given to RunChildTrial.
    platform::SharedModule library;
    if (!library.Load(nativePath)) return std::to_string(kNotLibrary);
    auto getFuncName = reinterpret_cast<ModuleGetFuncNameFn>(library.Symbol("GetFuncName"));
    if (!getFuncName) return std::to_string(kNoGetFuncName);
    int names = 0;
    for (; names < kMaxNames; ++names) {
        const char* name = getFuncName(names);
        // Only a null pointer ends the list, so an empty name still counts as a function.
        if (!name) break; // as the loader reads the names
    }
    if (names == 0) return std::to_string(kNoNames);
    if (names == kMaxNames) return std::to_string(kTooManyNames);
    auto getEvalPoint = reinterpret_cast<ModuleGetEvalPointFn>(library.Symbol("GetEvalPoint"));
    if (!getEvalPoint) return std::to_string(kNoGetEvalPoint);
    // The board has one byte per cell here, where a script gets an array of 32-bit integers.
    std::uint8_t cells[64];
    std::fill(cells, cells + 64, std::uint8_t(1));
    for (int n = 0; n < names; ++n) getEvalPoint(n, cells);
    return std::to_string(kPassed);
}

} // namespace

std::u16string TryEvalModule(std::u16string_view path, int kind, std::uint32_t timeLimitMs) {
    if (kind == EVALMOD_VBSCRIPT || kind == EVALMOD_JSCRIPT) return TryScript(path, kind, timeLimitMs);
    if (kind != EVALMOD_DLL) return FailureText(kAddFailed);
    // The lambda below captures this string by reference, which holds because RunChildTrial hands
    // back its result before native goes out of scope.
    const std::string native = platform::NativePath(path);
    const platform::ChildTrialResult r = platform::RunChildTrial([&] { return TrySharedObject(native); }, timeLimitMs);
    switch (r.kind) {
    case platform::ChildTrialResult::Finished: return FailureText(std::atoi(r.output.c_str()));
    case platform::ChildTrialResult::TimedOut: return FailureText(kNoReturn);
    // Any other end of the child leaves no code to read, so the general message is used.
    default: return FailureText(kAddFailed);
    }
}

} // namespace settingsui
