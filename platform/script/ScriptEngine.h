#pragma once
// One JavaScript (ES5) interpreter instance for a user evaluation script.
// The scripts get the language's own built-ins only: no file, network or
// process access and no host objects. Every entry into script code (running the
// global code, calling a function) is bounded by a time limit and the heap by a
// memory limit, so a looping or hostile script cannot hang or take down a search.
//
// The engine reports compile and run-time errors to its site and hands out
// numeric ids for global names, which callers use to call script functions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/script/HResult.h"

namespace platform {

// What the engine knows about one script error. Each part may be missing.
struct ScriptErrorInfo {
    bool hasException = false; // scode and description
    std::int32_t scode = 0;
    std::u16string description;
    bool hasSourceLine = false;
    std::u16string sourceLine;
    bool hasPosition = false; // line (1-based) and column (0-based)
    std::int32_t line = -1;
    std::int32_t column = -1;
};

// Error codes in ScriptErrorInfo::scode.
inline constexpr std::int32_t kScriptSyntaxError = static_cast<std::int32_t>(0x800A03EAu);
inline constexpr std::int32_t kScriptRuntimeError = static_cast<std::int32_t>(0x800A139Eu);
inline constexpr std::int32_t kScriptTimeout = E_ABORT;
inline constexpr std::int32_t kScriptOutOfMemory = E_OUTOFMEMORY;

// Engine states, reported to the site on every change.
enum class ScriptState { Uninitialized, Initialized, Connected, Closed };

// The engine's host. Calls arrive on the thread that uses the engine.
class ScriptSite {
public:
    virtual ~ScriptSite() = default;
    virtual void OnStateChange(ScriptState state) = 0;
    virtual void OnScriptError(const ScriptErrorInfo& error) = 0;
    virtual void OnEnterScript() = 0;
    virtual void OnLeaveScript() = 0;
};

// Argument of a script call: a 32-bit integer or an array of them (seen by the
// script as an Array whose elements are numbers).
struct ScriptArg {
    static ScriptArg Int(std::int32_t v) { return {false, v, {}}; }
    static ScriptArg IntArray(std::span<const std::int32_t> a) { return {true, 0, a}; }
    bool isArray;
    std::int32_t value;
    std::span<const std::int32_t> array;
};

// Result of a script call, typed as the script produced it. Numbers that are
// whole and fit 32 bits come back as Int32, other numbers as Double.
enum class ScriptValueType { Empty, Null, Bool, Int32, Double, String, Object };
struct ScriptValue {
    ScriptValueType type = ScriptValueType::Empty;
    bool boolValue = false;
    std::int32_t intValue = 0;
    double doubleValue = 0;
    std::u16string text;
};

class ScriptEngine {
public:
    // Default bound of one entry into script code and of the heap.
    static constexpr std::uint32_t kDefaultTimeLimitMs = 2000;
    static constexpr std::size_t kDefaultMemoryLimit = 128u << 20;

    // A JavaScript engine reporting to site (which must outlive it); null when the
    // interpreter cannot be created.
    static std::unique_ptr<ScriptEngine> CreateJavaScript(ScriptSite* site);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    void SetTimeLimit(std::uint32_t milliseconds);

    // Compiles text as one more unit of the script (lines counted from 1); it runs
    // at Run. A syntax error is reported to the site: SCRIPT_E_REPORTED.
    HRESULT ParseScriptText(std::u16string_view text);
    // Runs the parsed units in order and connects the engine: from then on its
    // global names can be looked up and called. E_UNEXPECTED when closed; a run
    // error (reported to the site) gives SCRIPT_E_REPORTED and leaves it unconnected.
    HRESULT Run();
    bool IsConnected() const;
    // Id of a global name; DISP_E_UNKNOWNNAME when the script defines none.
    HRESULT GetIdOfName(std::u16string_view name, DISPID* id);
    // Calls the function behind id. E_FAIL when not connected;
    // DISP_E_MEMBERNOTFOUND when the name is not a function; DISP_E_EXCEPTION when
    // the call fails (reported to the site). After a time-out or an exhausted heap
    // the engine refuses every further call the same way, without running code.
    HRESULT Invoke(DISPID id, std::span<const ScriptArg> args, ScriptValue* result);
    // Disconnects: later calls fail. The interpreter itself lives until destruction.
    HRESULT Close();

    struct Heap; // interpreter state shared with the allocator and time-out hooks

private:
    explicit ScriptEngine(ScriptSite* site);
    void SetState(ScriptState state);
    void ReportTopError(bool compiling);
    HRESULT CallTop(int argCount);

    ScriptSite* site_;
    std::unique_ptr<Heap> heap_;
    std::u16string lastUnitName_;
};

} // namespace platform
