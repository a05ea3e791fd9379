#pragma once
// The trial an evaluation module must pass before it is added: it loads, defines
// GetFuncName and GetEvalPoint, names at least one and at most 127 functions, and
// every function returns from a call on a test position within the time limit.
// Scripts run in the script host under its time limit; a shared object runs in a
// forked copy of the program that is killed when it overruns or crashes.
#include <cstdint>
#include <string>
#include <string_view>

namespace settingsui {

inline constexpr std::uint32_t kModuleTrialMs = 1000;

// Empty when the module passed; else the message that says why not.
std::u16string TryEvalModule(std::u16string_view path, int kind, std::uint32_t timeLimitMs = kModuleTrialMs);

} // namespace settingsui
