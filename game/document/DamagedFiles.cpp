/*
 * Renames unreadable data files out of the way and keeps the list of their paths.
 */
#include "game/document/DamagedFiles.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

bool KeepDamagedFileAside(const std::u16string& path) {
    std::error_code ec;
    // rename replaces an existing regular file at the destination.
    fs::rename(fs::path(path), fs::path(path + u".damaged"), ec);
    return !ec;
}

bool DamagedFiles::Note(const std::u16string& path) {
    std::error_code ec;
    if (path.empty() || !fs::exists(fs::path(path), ec)) return false;
    // A second rename would replace the copy set aside first with whatever lies at path now.
    if (std::find(paths_.begin(), paths_.end(), path) != paths_.end()) return true;
    // The path is noted even if the rename fails.
    KeepDamagedFileAside(path);
    paths_.push_back(path);
    return true;
}
