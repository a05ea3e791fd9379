#pragma once
// A temporary folder of the test's own under /tmp, removed with everything in it.
#include "platform/base/CodePage.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace testsupport {

class TempFolder {
public:
    // tag starts the folder's name, so that a left-over folder tells its test.
    explicit TempFolder(const std::string& tag = "ks_test_")
    {
        std::string pattern = "/tmp/" + tag + "XXXXXX";
        path_ = ::mkdtemp(pattern.data()) ? pattern : "/tmp";
    }
    ~TempFolder()
    {
        if (path_ == "/tmp") return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The native path of name inside the folder, and the same as the program's text.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::u16string Wide(const std::string& name) const { return platform::Utf8ToUtf16(File(name)); }

private:
    std::string path_;
};

} // namespace testsupport
