/*
 * Wraps one dlopen handle, where null means that nothing is loaded. Loading and move assignment
 * first close the object already held, so one wrapper owns at most one handle.
 */
#include "platform/script/SharedModule.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

SharedModule::~SharedModule() { Unload(); }

// Taking the handle with exchange leaves the source null, so its destructor closes nothing.
SharedModule::SharedModule(SharedModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

SharedModule& SharedModule::operator=(SharedModule&& other) noexcept {
    if (this != &other) {
        // The module held so far is closed before handle_ is overwritten, which would lose the
        // handle needed to close it.
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool SharedModule::Load(const std::string& nativePath) {
    Unload();
    // A path without '/' would make the loader search the library path; module
    // copies always have a full path, so insist on one.
    if (nativePath.find('/') == std::string::npos) {
        error_ = "not a path: " + nativePath;
        return false;
    }
    handle_ = dlopen(nativePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // dlerror forgets its message once it is read, so it is called once and the text is
        // copied.
        const char* msg = dlerror();
        error_ = msg ? msg : "cannot load";
        return false;
    }
    error_.clear();
    return true;
}

void SharedModule::Unload() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* SharedModule::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return dlsym(handle_, name);
}

} // namespace platform
