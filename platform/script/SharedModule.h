#pragma once
// A user-supplied shared object (evaluation module) loaded into the process.
// Move-only; unloads on destruction.
#include <memory>
#include <string>

namespace platform {

class SharedModule {
public:
    SharedModule() = default;
    ~SharedModule();
    SharedModule(SharedModule&& other) noexcept;
    SharedModule& operator=(SharedModule&& other) noexcept;
    SharedModule(const SharedModule&) = delete;
    SharedModule& operator=(const SharedModule&) = delete;

    // Loads the object at nativePath (UTF-8, '/'), resolving its symbols at once
    // and keeping them to itself. False (and nothing loaded) on failure; the
    // loader's message is kept for LastError.
    bool Load(const std::string& nativePath);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    // Address of an exported symbol, or null.
    void* Symbol(const char* name) const;
    const std::string& LastError() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace platform
