#pragma once
// CWsh hosts one script engine that runs one evaluation script: it creates the
// engine, acts as its site, feeds it script text from memory or a file, runs
// it, gives access to the script's functions and keeps the last error the
// engine reported so that the caller can show where a script went wrong.
//
// JScript runs on our JavaScript engine (platform/script): no I/O, no host
// objects, a time limit per call. There is no VBScript engine on this platform;
// creating one fails as an unregistered engine does.
//
// A host belongs to one thread: it is created, used and destroyed there.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/script/HResult.h"
#include "platform/script/ScriptEngine.h"

// The last error of a script, also copied whole to the settings page.
struct ScriptError {
    std::int32_t valid;  // 1 while an error waits to be fetched
    std::int32_t scode;  // 0 when the engine gave no exception information
    std::int32_t line;   // -1 when not reported
    std::int32_t column; // -1 when not reported
    char16_t description[4097];
    char16_t sourceLine[4097];
};

// GetItemInfo mask bits.
inline constexpr std::uint32_t SCRIPTINFO_IUNKNOWN = 1;
inline constexpr std::uint32_t SCRIPTINFO_ITYPEINFO = 2;

class CWsh final : public platform::ScriptSite {
public:
    static constexpr char16_t kDocVersion[] = u"RorureZezora 1.0";

    // A new host: no engine, no dispatch, no named items, no error.
    static std::unique_ptr<CWsh> CreateInstance();
    ~CWsh() override;
    CWsh(const CWsh&) = delete;
    CWsh& operator=(const CWsh&) = delete;

    // E_UNEXPECTED when the host already has an engine. VBScript has no engine
    // here: REGDB_E_CLASSNOTREG, and the host stays without one.
    HRESULT CreateVBScript();
    HRESULT CreateJScript();
    // E_UNEXPECTED without engine; SCRIPT_E_REPORTED for a syntax error (waiting
    // in GetScriptError); else S_OK.
    HRESULT AddScriptText(std::u16string_view text);
    // Reads a whole file of ANSI text and parses it as AddScriptText does. File
    // errors come back as system-error results, a short read as
    // STRSAFE_E_END_OF_FILE.
    HRESULT LoadScriptFile(std::u16string_view path);
    // Connects the engine (runs the script) and fetches its dispatch.
    HRESULT Run();
    // E_FAIL while the script is not running; else the result of the lookup.
    HRESULT GetDispId(std::u16string_view name, DISPID* id);
    // Calls a script function through the dispatch; E_FAIL without dispatch.
    HRESULT Invoke(DISPID id, std::span<const platform::ScriptArg> args, platform::ScriptValue* result);
    bool HasDispatch() const { return dispatch_; }
    // E_FAIL when no error waits; else copies it out and marks it fetched.
    HRESULT GetScriptError(ScriptError* out);
    // E_UNEXPECTED without engine; releases the dispatch and closes the engine.
    HRESULT Close();
    // Bound of one entry into script code (default ScriptEngine::kDefaultTimeLimitMs);
    // applies to an engine created later too.
    void SetTimeLimit(std::uint32_t milliseconds);

    // Site operations, called by the engine.
    HRESULT GetLCID(std::uint32_t* lcid);
    HRESULT GetItemInfo(const char16_t* name, std::uint32_t mask, std::shared_ptr<void>* item, void** typeInfo);
    HRESULT GetDocVersionString(std::u16string* version);
    HRESULT OnScriptTerminate();
    void OnStateChange(platform::ScriptState state) override;
    void OnScriptError(const platform::ScriptErrorInfo& error) override;
    void OnEnterScript() override;
    void OnLeaveScript() override;

private:
    CWsh();

    std::unique_ptr<platform::ScriptEngine> engine_;
    bool dispatch_ = false;
    std::uint32_t timeLimitMs_ = platform::ScriptEngine::kDefaultTimeLimitMs;
    // Named items the engine may ask for; nothing in this system adds any.
    std::unordered_map<std::u16string, std::shared_ptr<void>> items_;
    ScriptError error_;
};
