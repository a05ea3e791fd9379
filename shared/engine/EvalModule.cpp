/*
 * Turns user evaluation modules, shared objects or script files, into feature rows of profile slot
 * 0 and takes them out again. A shared object is copied into the module folder, and the copy is
 * loaded and asked for function names until it returns null; a script runs once in a temporary
 * host for the same listing. Rows refer to modules by slot index, so removal must shift slots and
 * renumber rows together. The folder has to be set before the first copy is written. The last
 * functions convert boards and results for module calls.
 */
#include "shared/engine/EvalModule.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/Wsh.h"

namespace {

std::mutex g_folderLock;
std::u16string g_moduleFolder;
// Numbers of module copies; a number whose file exists is skipped, so copies
// of other processes sharing the folder are never touched.
std::atomic<std::int32_t> g_copyCounter{0};

// A module file bigger than this is refused rather than read into memory.
constexpr long kMaxModuleFile = 256L << 20;

// An empty file succeeds with no bytes. On failure *bytes may already be resized or partly filled,
// so callers must not use it.
bool ReadWholeFile(const std::string& nativePath, std::vector<char>* bytes) {
    std::FILE* f = std::fopen(nativePath.c_str(), "rb");
    if (f == nullptr) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && size <= kMaxModuleFile && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize(static_cast<std::size_t>(size));
        ok = size == 0 || std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
    }
    std::fclose(f);
    return ok;
}

// Creates a new copy file exclusively and writes the bytes; the program path of
// the copy goes to *path.
bool WriteModuleCopy(const void* bytes, std::size_t size, std::u16string* path) {
    const std::u16string folder = EvalModuleFolder();
    for (int attempt = 0; attempt < 100000; ++attempt) {
        // Relaxed order is enough because the number only has to be unique within this process;
        // O_EXCL below settles clashes with files of other processes.
        const std::int32_t n = g_copyCounter.fetch_add(1, std::memory_order_relaxed);
        char name[32];
        std::snprintf(name, sizeof name, "ZKEVAL%d.so", n);
        std::u16string candidate = folder + platform::Utf8ToUtf16(name);
        const std::string native = platform::NativePath(candidate);
        // A taken name fails with EEXIST and the loop tries the next number: with ZKEVAL0.so and
        // ZKEVAL1.so present, a fresh process writes ZKEVAL2.so. Any other error ends the search,
        // since a new number would not cure a missing folder.
        int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const auto* p = static_cast<const char*>(bytes);
        std::size_t left = size;
        bool ok = true;
        while (left > 0) {
            // A write may accept fewer bytes than asked, so pointer and remainder advance by the
            // accepted amount; an interrupted call is simply repeated.
            ssize_t w = ::write(fd, p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            p += w;
            left -= static_cast<std::size_t>(w);
        }
        // A delayed write error may only show up at close, so it counts as a failed copy and the
        // file is deleted.
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            ::unlink(native.c_str());
            return false;
        }
        *path = std::move(candidate);
        return true;
    }
    return false;
}

void DeleteCopy(const std::u16string& path) {
    if (!path.empty()) ::unlink(platform::NativePath(path).c_str());
}

// Does not check for room: both callers test featureCount against kMaxFeatureRows first. The row
// covers the whole game, stages 0 to 59, with a single weight.
void AppendModuleRow(EvalProfile& p, int g, int n, std::u16string_view name) {
    FeatureFunctionDef& f = p.features[p.featureCount];
    std::memset(&f, 0, sizeof f);
    SetFieldText(f.name, name);
    f.stageCount = 1;
    f.stageFrom[0] = 0;
    f.stageTo[0] = 59;
    f.weight[0] = 500; // one disc per unit of module value
    f.moduleSlot = static_cast<std::int16_t>(g);
    f.functionNumber = static_cast<std::int16_t>(n);
    ++p.featureCount;
}

// Only shared-object slots own a file on disk, so the copy is deleted before kind and tempPath,
// which identify it, are reset.
void ClearModule(EvalModuleSlot& m) {
    if (m.kind == EVALMOD_DLL) {
        m.library.Unload();
        DeleteCopy(m.tempPath);
    }
    m.kind = EVALMOD_NONE;
    m.scriptText.clear();
    m.library.Unload();
    m.getEvalPoint = nullptr;
    m.tempPath.clear();
}

} // namespace

// An empty folder stays empty; otherwise the path gets a closing separator, because
// WriteModuleCopy appends the file name directly.
void SetEvalModuleFolder(std::u16string_view folder) {
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_moduleFolder.assign(folder);
    if (!g_moduleFolder.empty() && g_moduleFolder.back() != u'\\' && g_moduleFolder.back() != u'/')
        g_moduleFolder.push_back(u'\\');
}

// Returns a copy made under the lock, so the caller's string is unaffected by a later
// SetEvalModuleFolder.
std::u16string EvalModuleFolder() {
    std::lock_guard<std::mutex> lock(g_folderLock);
    return g_moduleFolder;
}

void ClearEvalModule(EvalModuleSlot& module) { ClearModule(module); }

// Expects an empty slot: the path of an earlier copy would be overwritten here and that file never
// deleted. True means the copy was written, not that it loaded; test getEvalPoint before calling
// it.
bool LoadModuleCopy(EvalModuleSlot& m, const void* bytes, std::size_t size) {
    std::u16string path;
    if (!WriteModuleCopy(bytes, size, &path)) return false;
    m.kind = EVALMOD_DLL;
    m.tempPath = std::move(path);
    m.getEvalPoint = nullptr;
    if (m.library.Load(platform::NativePath(m.tempPath)))
        m.getEvalPoint = reinterpret_cast<ModuleGetEvalPointFn>(m.library.Symbol("GetEvalPoint"));
    return true;
}

std::u16string ScriptModuleText(std::string_view fileBytes) {
    // Without a NUL, find gives npos and substr keeps the whole file. The length limit applies to
    // the converted text, not to the bytes.
    std::u16string text = platform::AnsiToUtf16(fileBytes.substr(0, fileBytes.find('\0')));
    if (text.size() > kMaxScriptChars) text.resize(kMaxScriptChars);
    return text;
}

std::int32_t LoadEvalModules(std::u16string_view path, std::int32_t kind) {
    EvalProfile& p = g_EvalProfiles[0];
    const int g = p.moduleCount;
    if (g >= kMaxEvalModules) return -1;
    const std::string native = platform::NativePath(path);

    if (kind == EVALMOD_VBSCRIPT || kind == EVALMOD_JSCRIPT) {
        std::vector<char> bytes;
        if (!ReadWholeFile(native, &bytes)) return 0;
        std::u16string text = ScriptModuleText(std::string_view(bytes.data(), bytes.size()));
        EvalModuleSlot& m = p.modules[g];
        m.kind = kind;
        m.scriptText = std::move(text);
        // The module is counted before the probe runs, so a script that fails still occupies its
        // slot, only without rows.
        p.moduleCount = g + 1;

        // A probe host lists the functions; a script that fails to compile or run
        // simply yields none (its errors are the settings page's to show).
        auto probe = CWsh::CreateInstance();
        HRESULT hr = kind == EVALMOD_JSCRIPT ? probe->CreateJScript() : probe->CreateVBScript();
        if (Succeeded(hr)) hr = probe->AddScriptText(m.scriptText);
        if (Succeeded(hr)) hr = probe->Run();
        for (int n = 0; Succeeded(hr) && p.featureCount < kMaxFeatureRows; ++n) {
            const char16_t* name = CallScriptGetFuncName(probe.get(), n);
            if (name == nullptr) break;
            AppendModuleRow(p, g, n, name);
        }
        probe->Close();
        return 0;
    }

    if (kind != EVALMOD_DLL) return 0;
    std::vector<char> bytes;
    if (!ReadWholeFile(native, &bytes)) return -1;
    std::u16string copy;
    if (!WriteModuleCopy(bytes.data(), bytes.size(), &copy)) return -1;
    // Library and path stay in locals until every check has passed, so a failed load leaves the
    // profile unchanged and its copy deleted.
    platform::SharedModule library;
    if (!library.Load(platform::NativePath(copy))) {
        DeleteCopy(copy);
        return -1;
    }
    auto getFuncName = reinterpret_cast<ModuleGetFuncNameFn>(library.Symbol("GetFuncName"));
    if (getFuncName == nullptr) {
        library.Unload();
        DeleteCopy(copy);
        return -1;
    }
    EvalModuleSlot& m = p.modules[g];
    m.kind = EVALMOD_DLL;
    m.getEvalPoint = reinterpret_cast<ModuleGetEvalPointFn>(library.Symbol("GetEvalPoint"));
    m.library = std::move(library);
    m.tempPath = std::move(copy);
    p.moduleCount = g + 1;
    // Function numbers must run from 0 without gaps, as the first null name ends the listing. If
    // the row table fills up, the remaining functions are left out and the load still returns 0.
    for (int n = 0; p.featureCount < kMaxFeatureRows; ++n) {
        const char* name = getFuncName(n);
        if (name == nullptr) break;
        AppendModuleRow(p, g, n, platform::AnsiToUtf16(name));
    }
    return 0;
}

std::int32_t RemoveFeatureFunction(int slot, int moduleSlot) {
    EvalProfile& p = g_EvalProfiles[slot];
    if (moduleSlot < 0 || moduleSlot >= p.moduleCount) return 0;
    ClearModule(p.modules[moduleSlot]);
    // Closes the gap by moving each later module down one slot. With three modules, removing slot
    // 1 moves module 2 into slot 1.
    for (int i = moduleSlot; i + 1 < p.moduleCount; ++i) {
        EvalModuleSlot& to = p.modules[i];
        EvalModuleSlot& from = p.modules[i + 1];
        to.kind = from.kind;
        to.scriptText = std::move(from.scriptText);
        to.library = std::move(from.library);
        to.getEvalPoint = from.getEvalPoint;
        to.tempPath = std::move(from.tempPath);
        // Empties the source slot, so that the last one, now beyond moduleCount, no longer claims
        // a file that belongs to the slot below.
        from.kind = EVALMOD_NONE;
        from.scriptText.clear();
        from.getEvalPoint = nullptr;
        from.tempPath.clear();
    }
    --p.moduleCount;

    // Built-in rows are skipped because their zeroed moduleSlot would look like a reference to
    // module 0.
    for (int r = kBuiltinFeatureRows; r < p.featureCount;) {
        if (p.features[r].moduleSlot == moduleSlot) {
            for (int k = r; k + 1 < p.featureCount; ++k) p.features[k] = p.features[k + 1];
            --p.featureCount;
            continue; // examine the row that moved into this place
        }
        ++r;
    }
    // Must follow the deletion above: renumbering first would give rows of the next module the
    // removed index, and they would be deleted too.
    for (int r = kBuiltinFeatureRows; r < p.featureCount; ++r)
        if (p.features[r].moduleSlot > moduleSlot) --p.features[r].moduleSlot;
    return 0;
}

// Taking the last slot each time means no module has to move down and no row needs a new number.
void RemoveAllEvalModules(int slot) {
    EvalProfile& p = g_EvalProfiles[slot];
    while (p.moduleCount > 0) RemoveFeatureFunction(slot, p.moduleCount - 1);
}

// A missing function, a failed call and a result that is not a string all give null, which
// LoadEvalModules takes as the end of the list.
const char16_t* CallScriptGetFuncName(CWsh* wsh, std::int32_t n) {
    thread_local char16_t buffer[4096];
    if (wsh == nullptr || !wsh->HasDispatch()) return nullptr;
    DISPID id;
    if (Failed(wsh->GetDispId(u"GetFuncName", &id))) return nullptr;
    platform::ScriptArg arg = platform::ScriptArg::Int(n);
    platform::ScriptValue result;
    if (Failed(wsh->Invoke(id, {&arg, 1}, &result)) || result.type != platform::ScriptValueType::String) return nullptr;
    SetFieldText(buffer, result.text);
    return buffer;
}

// The range tests come before the cast because converting an out-of-range double is undefined
// behaviour. 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
std::int32_t ModuleDoubleToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value); // truncates toward zero
}

// Strings are not parsed: a script returning "5" counts as 0.
std::int32_t ScriptValueToInt(const platform::ScriptValue& value) {
    switch (value.type) {
    case platform::ScriptValueType::Int32: return value.intValue;
    case platform::ScriptValueType::Double: return ModuleDoubleToInt(value.doubleValue);
    default: return 0;
    }
}

// The caller supplies the dispatch id, so no name lookup happens per evaluation. A failed call
// returns 0, which cannot be told from a real value of 0.
std::int32_t CallScriptGetEvalPoint(CWsh* wsh, DISPID dispid, std::int32_t n, const std::uint8_t* cells) {
    if (wsh == nullptr || !wsh->HasDispatch()) return 0;
    std::int32_t board[64];
    for (int i = 0; i < 64; ++i) board[i] = cells[i];
    platform::ScriptArg args[] = {platform::ScriptArg::Int(n), platform::ScriptArg::IntArray(board)};
    platform::ScriptValue result;
    if (Failed(wsh->Invoke(dispid, args, &result))) return 0;
    return ScriptValueToInt(result);
}

// Writes 64 cells to out. Columns are mirrored: bit 0 lands in out[7] and bit 7 in out[0]. If both
// planes have a bit set, the other side wins.
void PlanesToModuleCells(std::uint64_t own, std::uint64_t other, std::uint8_t* out) {
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 8; ++k) {
            const std::uint64_t bit = std::uint64_t{1} << (r * 8 + 7 - k);
            out[r * 8 + k] = (other & bit) ? 2 : (own & bit) ? 1 : 0;
        }
    }
}
