/*
 * Runs JavaScript in a Duktape interpreter with bounded memory and a time limit per call.
 * ParseScriptText compiles and stores a unit, Run executes the units still pending, and only then
 * do GetIdOfName and Invoke work on the script's globals. Run and Invoke enter script code through
 * CallTop, which arms the deadline that ks_script_timeout_check tests. Failures pass through
 * ReportTopError to the site, and one caused by a limit bars the script from running again.
 */
#include "platform/script/ScriptEngine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "duktape.h"

namespace platform {

using Clock = std::chrono::steady_clock;

// Shared by the engine, the allocator hooks and the time-out check, which get it as their udata
// pointer. It must therefore keep its address and outlive ctx.
struct ScriptEngine::Heap {
    duk_context* ctx = nullptr;
    // Time limit of the current entry into script code.
    std::uint32_t timeLimitMs = kDefaultTimeLimitMs;
    bool armed = false;
    bool timedOut = false;
    Clock::time_point deadline;
    // Memory accounting of the allocator hooks.
    std::size_t used = 0;
    std::size_t limit = kDefaultMemoryLimit;
    bool outOfMemory = false;
    // Source of every parsed unit (named "unit<k>" inside the interpreter), kept
    // so that an error can show the text of its line.
    std::vector<std::u16string> units;
    // Index of the first unit not yet run; units and the stash array of compiled functions share
    // this numbering.
    std::size_t unitsRun = 0;
    std::vector<std::string> names; // id - 1 -> global name (CESU-8)
    bool connected = false;
    bool closed = false;
    // Set after a time-out or an exhausted heap: the script is not run again, so a
    // script that loops cannot cost the limit once per evaluated position.
    bool broken = false;
};

} // namespace platform

using platform::ScriptEngine;

extern "C" int ks_script_timeout_check(void* udata) {
    auto* heap = static_cast<ScriptEngine::Heap*>(udata);
    if (heap == nullptr || !heap->armed) return 0;
    if (!heap->timedOut && platform::Clock::now() >= heap->deadline) heap->timedOut = true;
    // Once expired it must stay expired until the call has unwound completely, so
    // that a script cannot catch the error and carry on.
    return heap->timedOut ? 1 : 0;
}

namespace platform {
namespace {

// Every block carries its size in front so that the heap can be bounded.
constexpr std::size_t kBlockHeader = 16;

void* HeapAlloc(void* udata, duk_size_t size) {
    auto* heap = static_cast<ScriptEngine::Heap*>(udata);
    if (size == 0) return nullptr;
    // used stays within limit, so the subtraction cannot wrap, while used + size could. With a
    // limit of 1000 and 900 in use, 100 bytes pass and 101 fail. The headers are not counted.
    if (size > heap->limit - heap->used) {
        heap->outOfMemory = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
    if (block == nullptr) {
        heap->outOfMemory = true;
        return nullptr;
    }
    // HeapFree and HeapRealloc read the size back from here. The caller's pointer lies 16 bytes
    // further on, which keeps malloc's alignment.
    std::memcpy(block, &size, sizeof size);
    heap->used += size;
    return block + kBlockHeader;
}

void HeapFree(void* udata, void* ptr) {
    if (ptr == nullptr) return;
    auto* heap = static_cast<ScriptEngine::Heap*>(udata);
    auto* block = static_cast<unsigned char*>(ptr) - kBlockHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    heap->used -= size;
    std::free(block);
}

void* HeapRealloc(void* udata, void* ptr, duk_size_t size) {
    if (ptr == nullptr) return HeapAlloc(udata, size);
    if (size == 0) {
        HeapFree(udata, ptr);
        return nullptr;
    }
    auto* heap = static_cast<ScriptEngine::Heap*>(udata);
    auto* block = static_cast<unsigned char*>(ptr) - kBlockHeader;
    std::size_t old;
    std::memcpy(&old, block, sizeof old);
    // Only growth needs room: going from 100 to 160 bytes asks for 60. On failure the old block
    // and its accounting stay untouched, as realloc's contract demands.
    if (size > old && size - old > heap->limit - heap->used) {
        heap->outOfMemory = true;
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kBlockHeader));
    if (grown == nullptr) {
        heap->outOfMemory = true;
        return nullptr;
    }
    std::memcpy(grown, &size, sizeof size);
    heap->used = heap->used - old + size;
    return grown + kBlockHeader;
}

[[noreturn]] void HeapFatal(void*, const char* msg) {
    // Only reachable by an error outside every protected call, which this file
    // never makes; there is no way to continue from here.
    std::fprintf(stderr, "script engine fatal error: %s\n", msg ? msg : "");
    std::abort();
}

// The interpreter takes CESU-8: each UTF-16 unit encoded on its own, so that
// surrogate pairs stay two characters as the language expects.
std::string ToCesu8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // Two bytes for 0x80 to 0x7FF: 0x00E9 gives C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // Three bytes for the rest, surrogates included: 0x20AC gives E2 82 AC, and the pair
            // D83D DE00 gives ED A0 BD ED B8 80, six bytes where UTF-8 has four.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A value of the stack as UTF-16 text, code unit by code unit.
std::u16string StringAt(duk_context* ctx, duk_idx_t idx, std::size_t maxUnits) {
    std::u16string out;
    // Length and index count characters, not bytes; in CESU-8 each is one UTF-16 unit, so the loop
    // reverses ToCesu8.
    duk_size_t n = duk_get_length(ctx, idx);
    if (n > maxUnits) n = maxUnits;
    out.reserve(n);
    for (duk_size_t i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(duk_char_code_at(ctx, idx, i)));
    return out;
}

std::u16string LineOf(const std::u16string& text, std::int32_t line) {
    std::size_t pos = 0;
    for (std::int32_t l = 1; l < line; ++l) {
        pos = text.find(u'\n', pos);
        if (pos == std::u16string::npos) return {};
        ++pos;
    }
    std::size_t end = text.find(u'\n', pos);
    std::u16string out = text.substr(pos, end == std::u16string::npos ? std::u16string::npos : end - pos);
    if (!out.empty() && out.back() == u'\r') out.pop_back();
    return out;
}

// What scripts get in place of the platform's array wrapper, so that scripts
// written as "new VBArray(board).toArray()" keep working; the board itself is a
// plain array, so indexing it directly works too.
constexpr char kPrelude[] = "function VBArray(a) {\n"
                            "  if (!(this instanceof VBArray)) return new VBArray(a);\n"
                            "  var items = [];\n"
                            "  for (var i = 0; i < a.length; i++) items[i] = a[i];\n"
                            "  this.toArray = function () { return items.slice(0); };\n"
                            "  this.getItem = function (i) { return items[i]; };\n"
                            "  this.lbound = function () { return 0; };\n"
                            "  this.ubound = function () { return items.length - 1; };\n"
                            "  this.dimensions = function () { return 1; };\n"
                            "}\n";

constexpr std::size_t kMaxErrorText = 4096;

} // namespace

ScriptEngine::ScriptEngine(ScriptSite* site) : site_(site), heap_(std::make_unique<Heap>()) {}

ScriptEngine::~ScriptEngine() {
    // Destroying the interpreter calls HeapFree for its blocks, so it has to happen while heap_ is
    // still alive. ctx is null when creation failed.
    if (heap_->ctx != nullptr) duk_destroy_heap(heap_->ctx);
}

std::unique_ptr<ScriptEngine> ScriptEngine::CreateJavaScript(ScriptSite* site) {
    std::unique_ptr<ScriptEngine> engine(new ScriptEngine(site));
    Heap* heap = engine->heap_.get();
    heap->ctx = duk_create_heap(HeapAlloc, HeapRealloc, HeapFree, heap, HeapFatal);
    if (heap->ctx == nullptr) return nullptr;
    duk_context* ctx = heap->ctx;
    // The interpreter's own global "Duktape" object offers nothing a module needs.
    duk_push_global_object(ctx);
    duk_del_prop_string(ctx, -1, "Duktape");
    duk_pop(ctx);
    if (duk_peval_string_noresult(ctx, kPrelude) != 0) return nullptr;
    // Scripts cannot reach the global stash. Its units array keeps the compiled functions
    // referenced, so garbage collection spares them until Run needs them.
    duk_push_global_stash(ctx);
    duk_push_array(ctx);
    duk_put_prop_string(ctx, -2, "units");
    duk_pop(ctx);
    engine->SetState(ScriptState::Initialized);
    return engine;
}

// Read when CallTop sets its deadline, so a change made during a call applies from the next one.
void ScriptEngine::SetTimeLimit(std::uint32_t milliseconds) { heap_->timeLimitMs = milliseconds; }

void ScriptEngine::SetState(ScriptState state) {
    if (site_ != nullptr) site_->OnStateChange(state);
}

bool ScriptEngine::IsConnected() const { return heap_->connected && !heap_->closed; }

// Expects the thrown value on top of the stack and leaves it there for the caller to pop.
void ScriptEngine::ReportTopError(bool compiling) {
    duk_context* ctx = heap_->ctx;
    ScriptErrorInfo info;
    info.hasException = true;
    // The limit flags take precedence over whatever error value is on the stack.
    if (heap_->timedOut) {
        info.scode = kScriptTimeout;
    } else if (heap_->outOfMemory) {
        info.scode = kScriptOutOfMemory;
    } else if (compiling) {
        info.scode = kScriptSyntaxError;
    } else {
        info.scode = kScriptRuntimeError;
        if (duk_is_error(ctx, -1) && duk_get_error_code(ctx, -1) == DUK_ERR_SYNTAX_ERROR)
            info.scode = kScriptSyntaxError;
    }
    // Conversion replaces the value in place, so it works on a copy; the original is still needed
    // for lineNumber and fileName.
    duk_dup(ctx, -1);
    duk_safe_to_string(ctx, -1);
    info.description = StringAt(ctx, -1, kMaxErrorText);
    duk_pop(ctx);

    // A script may throw a plain value, such as a string, which carries no position.
    if (duk_is_object(ctx, -1)) {
        duk_get_prop_string(ctx, -1, "lineNumber");
        if (duk_is_number(ctx, -1)) {
            double line = duk_get_number(ctx, -1);
            if (line >= 1 && line <= std::numeric_limits<std::int32_t>::max()) {
                info.hasPosition = true;
                info.line = static_cast<std::int32_t>(line);
                info.column = -1; // the interpreter reports no column
            }
        }
        duk_pop(ctx);
        // The faulty line's text, when the error lies in one of our units.
        duk_get_prop_string(ctx, -1, "fileName");
        if (info.hasPosition && duk_is_string(ctx, -1)) {
            const char* file = duk_get_string(ctx, -1);
            unsigned unit = 0;
            // The name set in ParseScriptText leads back to the source: "unit2" selects units[2].
            if (std::sscanf(file, "unit%u", &unit) == 1 && unit < heap_->units.size()) {
                info.hasSourceLine = true;
                info.sourceLine = LineOf(heap_->units[unit], info.line);
                if (info.sourceLine.size() > kMaxErrorText) info.sourceLine.resize(kMaxErrorText);
            }
        }
        duk_pop(ctx);
    }
    // Set before the site is told, so that a script call it makes in response is already refused.
    if (heap_->timedOut || heap_->outOfMemory) heap_->broken = true;
    if (site_ != nullptr) site_->OnScriptError(info);
}

HRESULT ScriptEngine::ParseScriptText(std::u16string_view text) {
    if (heap_->closed) return E_UNEXPECTED;
    if (heap_->broken) return E_FAIL;
    duk_context* ctx = heap_->ctx;
    std::string source = ToCesu8(text);
    std::size_t unit = heap_->units.size();
    // Stored even when compilation fails, so that the error can quote the line and later units
    // keep their numbers. The stash slot then stays empty and Run skips it.
    heap_->units.emplace_back(text);
    std::string name = "unit" + std::to_string(unit);
    duk_push_lstring(ctx, source.data(), source.size());
    duk_push_string(ctx, name.c_str());
    if (duk_pcompile(ctx, 0) != 0) {
        ReportTopError(true);
        duk_pop(ctx);
        return SCRIPT_E_REPORTED;
    }
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, "units");
    // The function now lies below the stash and the units array, hence -3. The copy goes into the
    // array, and the three originals are popped.
    duk_dup(ctx, -3);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(unit));
    duk_pop_3(ctx);
    return S_OK;
}

// Calls the function below its argCount arguments with the time limit armed;
// leaves the result or the error on the stack.
HRESULT ScriptEngine::CallTop(int argCount) {
    duk_context* ctx = heap_->ctx;
    // Clears what an earlier call left, so that ReportTopError judges this call alone.
    heap_->timedOut = false;
    heap_->outOfMemory = false;
    heap_->deadline = Clock::now() + std::chrono::milliseconds(heap_->timeLimitMs);
    heap_->armed = true;
    if (site_ != nullptr) site_->OnEnterScript();
    duk_int_t rc = duk_pcall(ctx, argCount);
    heap_->armed = false;
    if (site_ != nullptr) site_->OnLeaveScript();
    return rc == DUK_EXEC_SUCCESS ? S_OK : E_FAIL;
}

HRESULT ScriptEngine::Run() {
    if (heap_->closed) return E_UNEXPECTED;
    if (heap_->broken) return E_FAIL;
    duk_context* ctx = heap_->ctx;
    while (heap_->unitsRun < heap_->units.size()) {
        // Advanced before the call, so a unit that throws is not run again; the next Run goes on
        // with the unit after it.
        std::size_t unit = heap_->unitsRun++;
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, "units");
        duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(unit));
        if (!duk_is_function(ctx, -1)) { // a unit that did not compile
            duk_pop_3(ctx);
            continue;
        }
        // CallTop leaves its result or error in the function's place, so three values remain to
        // pop: that one, the units array and the stash.
        if (Failed(CallTop(0))) {
            ReportTopError(false);
            duk_pop_3(ctx);
            return SCRIPT_E_REPORTED;
        }
        duk_pop_3(ctx);
    }
    // Reached only when no unit is left to run. Connected is announced once; a later Run for added
    // text stays silent.
    if (!heap_->connected) {
        heap_->connected = true;
        SetState(ScriptState::Connected);
    }
    return S_OK;
}

HRESULT ScriptEngine::GetIdOfName(std::u16string_view name, DISPID* id) {
    if (id == nullptr) return E_INVALIDARG;
    if (!IsConnected()) return E_FAIL;
    duk_context* ctx = heap_->ctx;
    std::string key = ToCesu8(name);
    duk_push_global_object(ctx);
    // Looks along the prototype chain too, and accepts names that are not functions; Invoke sorts
    // those out.
    bool found = duk_has_prop_lstring(ctx, -1, key.data(), key.size());
    duk_pop(ctx);
    if (!found) return DISP_E_UNKNOWNNAME;
    // A known name keeps its id: the first name gets 1, the next new one 2, and asking again for
    // the first returns 1.
    for (std::size_t i = 0; i < heap_->names.size(); ++i) {
        if (heap_->names[i] == key) {
            *id = static_cast<DISPID>(i + 1);
            return S_OK;
        }
    }
    heap_->names.push_back(std::move(key));
    *id = static_cast<DISPID>(heap_->names.size());
    return S_OK;
}

HRESULT ScriptEngine::Invoke(DISPID id, std::span<const ScriptArg> args, ScriptValue* result) {
    // Cleared first, so every failure below leaves an empty result rather than an old one.
    if (result != nullptr) *result = ScriptValue{};
    if (!IsConnected()) return E_FAIL;
    if (heap_->broken) return DISP_E_EXCEPTION;
    if (id < 1 || static_cast<std::size_t>(id) > heap_->names.size()) return DISP_E_MEMBERNOTFOUND;
    duk_context* ctx = heap_->ctx;
    const std::string& key = heap_->names[static_cast<std::size_t>(id) - 1];
    // Room is reserved up front, because a push beyond the reserved stack raises an error, and out
    // here no protected call would catch it.
    if (!duk_check_stack(ctx, static_cast<duk_idx_t>(args.size()) + 8)) return E_OUTOFMEMORY;
    duk_push_global_object(ctx);
    // Looked up by name on each call, so a function the script has since reassigned takes effect.
    duk_get_prop_lstring(ctx, -1, key.data(), key.size());
    if (!duk_is_callable(ctx, -1)) {
        duk_pop_2(ctx);
        return DISP_E_MEMBERNOTFOUND;
    }
    for (const ScriptArg& arg : args) {
        if (!arg.isArray) {
            duk_push_int(ctx, arg.value);
            continue;
        }
        duk_push_array(ctx);
        for (std::size_t i = 0; i < arg.array.size(); ++i) {
            duk_push_int(ctx, arg.array[i]);
            duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
        }
    }
    if (Failed(CallTop(static_cast<int>(args.size())))) {
        ReportTopError(false);
        duk_pop_2(ctx);
        return DISP_E_EXCEPTION;
    }
    if (result != nullptr) {
        switch (duk_get_type(ctx, -1)) {
        case DUK_TYPE_NONE:
        case DUK_TYPE_UNDEFINED: break;
        case DUK_TYPE_NULL: result->type = ScriptValueType::Null; break;
        case DUK_TYPE_BOOLEAN:
            result->type = ScriptValueType::Bool;
            result->boolValue = duk_get_boolean(ctx, -1) != 0;
            break;
        case DUK_TYPE_NUMBER: {
            double d = duk_get_number(ctx, -1);
            // 3.0 comes back as Int32 3, while 2.5, 3000000000 and NaN stay Double. The range test
            // also guards the cast.
            if (std::isfinite(d) && d == std::trunc(d) && d >= std::numeric_limits<std::int32_t>::min() &&
                d <= std::numeric_limits<std::int32_t>::max()) {
                result->type = ScriptValueType::Int32;
                result->intValue = static_cast<std::int32_t>(d);
            } else {
                result->type = ScriptValueType::Double;
                result->doubleValue = d;
            }
            break;
        }
        case DUK_TYPE_STRING:
            result->type = ScriptValueType::String;
            result->text = StringAt(ctx, -1, std::numeric_limits<std::size_t>::max());
            break;
        // Objects, arrays and functions are reported by type alone; their contents are not copied.
        default: result->type = ScriptValueType::Object; break;
        }
    }
    duk_pop_2(ctx);
    return S_OK;
}

// Marks the engine closed and tells the site, once. The interpreter itself is freed only by the
// destructor, so a Close from a site callback does not remove it beneath a running script.
HRESULT ScriptEngine::Close() {
    if (heap_->closed) return S_OK;
    heap_->closed = true;
    heap_->connected = false;
    SetState(ScriptState::Closed);
    return S_OK;
}

} // namespace platform
