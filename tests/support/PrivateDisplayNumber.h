#pragma once
// Display numbers for the tests' private X servers. A server left to pick its own
// number (-displayfd alone) takes the lowest free one, and low numbers are the ones
// people start their own servers on by hand: a test server sitting on such a
// number takes the input and windows of every program started there for that
// other session (and the other session's server cannot start). The tests use a
// band of their own far above those numbers instead, starting at a place of their
// own in it and going on past numbers in use.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class PrivateDisplayNumbers {
public:
    static constexpr int kFirst = 3000;
    static constexpr int kCount = 2000;

    PrivateDisplayNumbers() : next_(kFirst + static_cast<int>(::getpid() % kCount)) {}

    // The next number of the band that no server holds now (its lock file and its
    // socket are absent); -1 once the band has been gone through.
    int Next() {
        while (tried_ < kCount) {
            const int n = kFirst + (next_ - kFirst) % kCount;
            ++next_;
            ++tried_;
            if (!Exists("/tmp/.X" + std::to_string(n) + "-lock") && !Exists("/tmp/.X11-unix/X" + std::to_string(n)))
                return n;
        }
        return -1;
    }

private:
    static bool Exists(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    int next_;
    int tried_ = 0;
};

} // namespace testsupport
