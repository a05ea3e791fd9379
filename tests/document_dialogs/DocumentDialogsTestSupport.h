#pragma once
// What the document dialog tests share: a temporary folder of their own and whole
// files read and written as strings.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TempFolder.h"

class TempDir : public testsupport::TempFolder {
public:
    TempDir() : testsupport::TempFolder("documentdialogstest") {}
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the file's folder first.
inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
