#include "shared/datafile/ReplaceFile.h"

#include "platform/base/FileSync.h"

#include <cerrno>
#include <random>

bool CReplaceFile::Open(const std::string& target) {
    Abandon();
    if (target.empty() || target.back() == '/') return false;
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x~", static_cast<unsigned>(rd()));
        std::string temp = target + suffix;
        // "x": never reuse a name another writer holds.
        m_file = std::fopen(temp.c_str(), "wbx");
        if (m_file) {
            m_target = target;
            m_temp = std::move(temp);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool CReplaceFile::Write(const void* bytes, size_t count) {
    if (!m_file) return false;
    return count == 0 || std::fwrite(bytes, 1, count, m_file) == count;
}

bool CReplaceFile::Commit() {
    if (!m_file) return false;
    const bool synced = platform::SyncFile(m_file);
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!synced || !closed || std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        std::remove(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    m_temp.clear();
    return true;
}

void CReplaceFile::Abandon() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty()) {
        std::remove(m_temp.c_str());
        m_temp.clear();
    }
}
