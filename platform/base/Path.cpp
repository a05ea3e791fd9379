#include "platform/base/Path.h"

#include "platform/base/CodePage.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace platform {

std::string NativePath(std::u16string_view path) {
    std::string out = Utf16ToUtf8(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::u16string ProgramPath(std::string_view nativePath) { return Utf8ToUtf16(nativePath); }

std::string ProgramFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string(slash == 0 ? "/" : ".") : p.substr(0, slash);
}

namespace {
std::string Home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/tmp";
}

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs, expanding $HOME.
std::string XdgDocumentsFromFile() {
    std::ifstream in(ConfigFolder() + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.compare(0, 5, "$HOME") == 0) v = Home() + v.substr(5);
        if (!v.empty() && v[0] == '/') return v;
    }
    return {};
}
} // namespace

std::string ConfigFolder() {
    const char* x = std::getenv("XDG_CONFIG_HOME");
    if (x && *x == '/') return x;
    return Home() + "/.config";
}

std::string DataFolder() {
    const char* x = std::getenv("XDG_DATA_HOME");
    if (x && *x == '/') return x;
    return Home() + "/.local/share";
}

std::string DocumentsFolder() {
    std::string d = XdgDocumentsFromFile();
    return d.empty() ? Home() + "/Documents" : d;
}

} // namespace platform
