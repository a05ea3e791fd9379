#pragma once
// Data files that were there at start-up but could not be read. Each one is moved
// aside to "<name>.damaged" (replacing an older one) so that the next save writes a
// new file without destroying what the user may still want to recover.
#include <string>
#include <vector>

class DamagedFiles {
public:
    // Called after a loader fell back to its defaults. A file that does not exist
    // was simply not there and is not noted; true when the file was noted.
    bool Note(const std::u16string& path);
    const std::vector<std::u16string>& Paths() const { return paths_; }
    bool Empty() const { return paths_.empty(); }

private:
    std::vector<std::u16string> paths_;
};

// Renames path to path + ".damaged", replacing an older one; true on success.
bool KeepDamagedFileAside(const std::u16string& path);
