/*
 * Puts one script engine behind a small host object and turns engine calls into HRESULTs. An
 * engine must exist before text can be parsed or run, and a Run that leaves it connected sets the
 * flag that lets lookups and calls through. The engine gets the host itself as its site, so errors
 * travel the other way: they land in one stored record, which the caller fetches afterwards. Close
 * clears the flag but keeps the engine object, so a closed host cannot be given a new engine.
 */
#include "shared/engine/Wsh.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/Path.h"

namespace {

// Scripts are small; a file beyond this is not a script but a mistake.
constexpr off_t kMaxScriptFile = 64 << 20;

// Cuts longer text to 4096 units so the terminator always fits: 5000 units in give 4096 copied and
// the zero at dst[4096].
void CopyText(char16_t (&dst)[4097], std::u16string_view src) {
    std::size_t n = std::min<std::size_t>(src.size(), 4096);
    std::copy_n(src.data(), n, dst);
    dst[n] = 0;
}

// Closes the file on each return path of LoadScriptFile. A return value built from errno is
// computed before this destructor runs, so close cannot disturb it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

CWsh::CWsh() {
    std::memset(&error_, 0, sizeof error_);
    error_.line = -1;
    error_.column = -1;
}

CWsh::~CWsh() {
    items_.clear();
    dispatch_ = false;
    // The engine was given a raw pointer to this host, so it goes while the host's members still
    // exist.
    engine_.reset();
}

std::unique_ptr<CWsh> CWsh::CreateInstance() { return std::unique_ptr<CWsh>(new CWsh()); }

HRESULT CWsh::CreateVBScript() {
    if (engine_) return E_UNEXPECTED;
    return REGDB_E_CLASSNOTREG;
}

HRESULT CWsh::CreateJScript() {
    if (engine_) return E_UNEXPECTED;
    engine_ = platform::ScriptEngine::CreateJavaScript(this);
    if (!engine_) return E_OUTOFMEMORY;
    // Hands over a limit that was set before there was an engine.
    engine_->SetTimeLimit(timeLimitMs_);
    return S_OK;
}

void CWsh::SetTimeLimit(std::uint32_t milliseconds) {
    timeLimitMs_ = milliseconds;
    if (engine_) engine_->SetTimeLimit(milliseconds);
}

HRESULT CWsh::AddScriptText(std::u16string_view text) {
    if (!engine_) return E_UNEXPECTED;
    HRESULT hr = engine_->ParseScriptText(text);
    // Folds other success codes into S_OK.
    return Succeeded(hr) ? S_OK : hr;
}

HRESULT CWsh::LoadScriptFile(std::u16string_view path) {
    if (!engine_) return E_UNEXPECTED;
    std::string native = platform::NativePath(path);
    FileDescriptor file(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return HResultFromErrno(errno);
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return HResultFromErrno(errno);
    // Opening a directory read-only succeeds, so it has to be turned away here.
    if (!S_ISREG(st.st_mode)) return HResultFromWin32(ERROR_ACCESS_DENIED);
    if (st.st_size > kMaxScriptFile) return E_OUTOFMEMORY;
    // The extra zero byte ends the text even when the file holds no NUL; an empty file becomes
    // empty text.
    std::vector<char> bytes(static_cast<std::size_t>(st.st_size) + 1, 0);
    std::size_t got = 0;
    // A read may return less than asked: with 10 bytes and a first read of 6, the next asks for 4
    // at offset 6.
    while (got < static_cast<std::size_t>(st.st_size)) {
        ssize_t n = ::read(file.get(), bytes.data() + got, static_cast<std::size_t>(st.st_size) - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return HResultFromErrno(errno);
        }
        // The file shrank after fstat; without this return the loop would never end.
        if (n == 0) return STRSAFE_E_END_OF_FILE;
        got += static_cast<std::size_t>(n);
    }
    // The text ends at its first NUL, as a terminated ANSI string does.
    std::u16string text = platform::AnsiToUtf16(std::string_view(bytes.data()));
    return AddScriptText(text);
}

HRESULT CWsh::Run() {
    if (!engine_) return E_UNEXPECTED;
    HRESULT hr = engine_->Run();
    if (Failed(hr)) return hr;
    dispatch_ = engine_->IsConnected();
    return dispatch_ ? S_OK : E_FAIL;
}

HRESULT CWsh::GetDispId(std::u16string_view name, DISPID* id) {
    // The flag is only set through an existing engine, so it also guards the pointer below.
    if (!dispatch_) return E_FAIL;
    return engine_->GetIdOfName(name, id);
}

HRESULT CWsh::Invoke(DISPID id, std::span<const platform::ScriptArg> args, platform::ScriptValue* result) {
    if (!dispatch_) {
        if (result != nullptr) *result = platform::ScriptValue{};
        return E_FAIL;
    }
    return engine_->Invoke(id, args, result);
}

HRESULT CWsh::GetScriptError(ScriptError* out) {
    if (error_.valid == 0) return E_FAIL;
    if (out != nullptr) std::memcpy(out, &error_, sizeof error_);
    // Cleared after the copy, so the caller's record still says valid; a null out simply discards
    // the error.
    error_.valid = 0;
    return S_OK;
}

HRESULT CWsh::Close() {
    if (!engine_) return E_UNEXPECTED;
    dispatch_ = false;
    engine_->Close();
    return S_OK;
}

HRESULT CWsh::GetLCID(std::uint32_t*) { return E_NOTIMPL; }

HRESULT CWsh::GetItemInfo(const char16_t* name, std::uint32_t mask, std::shared_ptr<void>* item, void** typeInfo) {
    if (name == nullptr) return E_FAIL;
    auto it = items_.find(std::u16string(name));
    if (it == items_.end()) return TYPE_E_ELEMENTNOTFOUND;
    if (mask & SCRIPTINFO_IUNKNOWN) {
        if (item == nullptr) return TYPE_E_ELEMENTNOTFOUND;
        *item = it->second;
    }
    if ((mask & SCRIPTINFO_ITYPEINFO) && typeInfo != nullptr) *typeInfo = nullptr;
    return S_OK;
}

HRESULT CWsh::GetDocVersionString(std::u16string* version) {
    if (version == nullptr) return E_INVALIDARG;
    *version = kDocVersion;
    return S_OK;
}

HRESULT CWsh::OnScriptTerminate() { return S_OK; }
void CWsh::OnStateChange(platform::ScriptState) {}
void CWsh::OnEnterScript() {}
void CWsh::OnLeaveScript() {}

void CWsh::OnScriptError(const platform::ScriptErrorInfo& error) {
    // A later error overwrites one that nobody fetched.
    error_.valid = 0;
    if (error.hasException) {
        error_.valid = 1;
        error_.scode = error.scode;
        CopyText(error_.description, error.description);
    } else {
        error_.scode = 0;
        error_.description[0] = 0;
    }
    if (error.hasSourceLine) {
        error_.valid = 1;
        CopyText(error_.sourceLine, error.sourceLine);
    } else {
        error_.sourceLine[0] = 0;
    }
    if (error.hasPosition) {
        error_.valid = 1;
        error_.line = error.line;
        error_.column = error.column;
    } else {
        error_.line = -1;
        error_.column = -1;
    }
}
