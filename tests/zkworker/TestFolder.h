#pragma once
// A temporary install folder for one test, removed with everything in it.
#include <filesystem>
#include <string>

#include <unistd.h>

class TestFolder {
public:
    TestFolder() {
        char path[] = "/tmp/zkworkerXXXXXX";
        path_ = ::mkdtemp(path) ? path : "/tmp";
    }
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A suffix for the status block's names that no other test process uses.
inline std::string UniqueSuffix(const char* tag) { return std::string("-test-") + tag + "-" + std::to_string(::getpid()); }
