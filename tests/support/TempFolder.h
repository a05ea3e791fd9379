#pragma once
// A temporary folder of the test's own under /tmp, removed with everything in it.
#include "platform/base/CodePage.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace testsupport {

class TempFolder {
public:
    // tag starts the folder's name, so that a left-over folder tells its test.
    explicit TempFolder(const std::string& tag = "ks_test_") {
        std::string pattern = "/tmp/" + tag + "XXXXXX";
        path_ = ::mkdtemp(pattern.data()) ? pattern : "/tmp";
    }
    ~TempFolder() {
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

// A whole file's bytes (empty when it cannot be read), and bytes as a whole file.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace testsupport
