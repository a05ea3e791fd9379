#include "shared/datafile/ReplaceFile.h"

#include "platform/base/FileSync.h"
#include "platform/base/TempFile.h"

bool CReplaceFile::Open(const std::string& target) {
    Abandon();
    std::string temp;
    m_file = platform::OpenTemporaryBeside(target, temp);
    if (!m_file) return false;
    m_target = target;
    m_temp = std::move(temp);
    return true;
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
