#include "platform/base/TempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace platform {

namespace {

constexpr size_t kRandomLength = 6;
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsNameCharacter(char c) { return c != '\0' && std::strchr(kAlphabet, c) != nullptr; }

void SplitFolder(const std::string& target, std::string& folder, std::string& name) {
    const size_t slash = target.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    name = slash == std::string::npos ? target : target.substr(slash + 1);
}

} // namespace

int CreateTemporaryBeside(const std::string& target, std::string& path, bool privateFile) {
    if (target.empty() || target.back() == '/') return -1;
    std::random_device rd;
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string candidate = target + ".";
        for (size_t i = 0; i < kRandomLength; ++i) candidate.push_back(kAlphabet[rd() % (sizeof kAlphabet - 1)]);
        candidate.push_back('~');
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateFile ? 0600 : 0666);
        if (fd >= 0) {
            path = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

std::FILE* OpenTemporaryBeside(const std::string& target, std::string& path) {
    std::string temp;
    const int fd = CreateTemporaryBeside(target, temp, false);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(temp.c_str());
        return nullptr;
    }
    path = std::move(temp);
    return f;
}

bool ResolveReplaceTarget(const std::string& target, std::string& resolved) {
    if (target.empty() || target.back() == '/') return false;
    std::string path = target;
    // The kernel's own bound on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            resolved = std::move(path); // a new file (or a link to one that does not exist yet)
            return true;
        }
        if (S_ISREG(st.st_mode)) {
            // A file its user may not write (made read-only, or on a read-only
            // mount) is refused as opening it for writing would be: the rename
            // would otherwise replace it without a word.
            if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
            resolved = std::move(path);
            return true;
        }
        if (!S_ISLNK(st.st_mode)) return false;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
        link.resize(static_cast<size_t>(n));
        if (link.front() != '/') {
            const size_t slash = path.rfind('/');
            if (slash != std::string::npos) link = path.substr(0, slash + 1) + link;
        }
        path = std::move(link);
    }
    return false;
}

bool ReplaceWithTemporary(int fd, const std::string& temp, const std::string& target) {
    bool ok = true;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        ok = S_ISREG(st.st_mode);
        struct stat own {};
        // Handing a file to another owner needs privilege; without it the save
        // still goes ahead as the saving user's file (keeping the group if it can).
        if (ok && ::fstat(fd, &own) == 0 && (own.st_uid != st.st_uid || own.st_gid != st.st_gid) &&
            ::fchown(fd, st.st_uid, st.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        // After the owner: changing it clears the set-id bits.
        ok = ok && ::fchmod(fd, st.st_mode & 07777) == 0;
    } else if (errno != ENOENT) {
        ok = false;
    }
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

int RemoveAbandonedTemporaries(const std::string& target) {
    std::string folder, name;
    SplitFolder(target, folder, name);
    if (name.empty()) return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    const size_t length = name.size() + 1 + kRandomLength + 1;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry.size() != length || entry.compare(0, name.size(), name) != 0 || entry[name.size()] != '.' ||
            entry.back() != '~')
            continue;
        bool ours = true;
        for (size_t i = name.size() + 1; i + 1 < entry.size(); ++i) ours = ours && IsNameCharacter(entry[i]);
        if (ours && ::unlink((folder + "/" + entry).c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace platform
