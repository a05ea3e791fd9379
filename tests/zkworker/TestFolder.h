#pragma once
// A temporary install folder for one test, removed with everything in it.
#include "tests/support/TempFolder.h"

#include <string>

#include <unistd.h>

class TestFolder : public testsupport::TempFolder {
public:
    TestFolder() : TempFolder("zkworker") {}
};

// A suffix for the status block's names that no other test process uses.
inline std::string UniqueSuffix(const char* tag) {
    return std::string("-test-") + tag + "-" + std::to_string(::getpid());
}
