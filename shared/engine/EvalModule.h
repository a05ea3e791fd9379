#pragma once
// User evaluation modules: shared objects exporting GetFuncName and
// GetEvalPoint, or JScript files defining functions of those names. Each
// function of a module becomes one feature-function row of a profile.
//
// Shared-object modules are loaded from private copies named "ZKEVAL<n>.so" in
// the module folder, created exclusively so that no file another process may
// have loaded is ever overwritten.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/script/HResult.h"
#include "platform/script/ScriptEngine.h"

class CWsh;

// Folder for the module copies, as a program path (ends with a separator; one
// is added when missing). Set once by engine start-up.
void SetEvalModuleFolder(std::u16string_view folder);
std::u16string EvalModuleFolder();

// Script texts are cut at this length.
inline constexpr std::size_t kMaxScriptChars = 65535;
// The text of a script module file: ANSI up to the first NUL, cut at
// kMaxScriptChars.
std::u16string ScriptModuleText(std::string_view fileBytes);

// Adds one module to profile slot 0 and appends its functions as feature rows.
// 0 when done (also when a script file cannot be opened and for an unknown
// kind, both without change); -1 when the slot already has 16 modules or a
// shared object cannot be loaded or lacks GetFuncName.
std::int32_t LoadEvalModules(std::u16string_view path, std::int32_t kind);

// Removes module slot m of a profile slot and every feature row that uses it;
// later modules move down and their rows are renumbered. Returns 0.
std::int32_t RemoveFeatureFunction(int slot, int moduleSlot);
// Removes every module of a slot, last first.
void RemoveAllEvalModules(int slot);

struct EvalModuleSlot;
// Writes bytes to a new module copy in the module folder and loads it into a
// module slot (kind, library, entry point, path). False, with no file left
// behind, when the copy cannot be written; a copy that does not load stays
// recorded without entry point, so that saving the profile keeps it. Used by
// the profile loader.
bool LoadModuleCopy(EvalModuleSlot& module, const void* bytes, std::size_t size);
// Unloads a module and deletes its copy; the slot becomes empty.
void ClearEvalModule(EvalModuleSlot& module);

// Name of script function n, or null. The text lives in a per-thread buffer
// that the next call overwrites.
const char16_t* CallScriptGetFuncName(CWsh* wsh, std::int32_t n);
// Value of script function n for 64 cells, converted to int32 (0 on failure).
std::int32_t CallScriptGetEvalPoint(CWsh* wsh, DISPID dispid, std::int32_t n, const std::uint8_t* cells);
// A script result as int32: whole numbers as they are, reals truncated toward
// zero (saturated to the int32 range, NaN 0), anything else 0.
std::int32_t ScriptValueToInt(const platform::ScriptValue& value);
// A shared-object result truncated toward zero, saturated, NaN 0.
std::int32_t ModuleDoubleToInt(double value);

// Module board of two bitboards: cell r*8+k is the square of row r, column 7-k;
// 1 own disc, 2 the other side's, 0 empty.
void PlanesToModuleCells(std::uint64_t own, std::uint64_t other, std::uint8_t* out);
