/*
 * Collects output in a temporary file beside the target and swaps it in at the end. Open comes
 * first, then Write calls, then Commit or Abandon; Open also discards a save still in progress.
 * Commit closes the file whether or not it succeeds.
 */
#include "shared/datafile/ReplaceFile.h"

#include "platform/base/FileSync.h"
#include "platform/base/TempFile.h"

bool CReplaceFile::Open(const std::string& target) {
    Abandon();
    // A link is kept and the file it names saved; a device or FIFO is never
    // replaced by a regular file.
    std::string resolved;
    if (!platform::ResolveReplaceTarget(target, resolved)) return false;
    std::string temp;
    m_file = platform::OpenTemporaryBeside(resolved, temp);
    if (!m_file) return false;
    m_target = std::move(resolved);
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
    // Replacing needs the open descriptor, so the close comes after it. A failed sync skips the
    // replacement, which is why the temporary is deleted below.
    bool ok = synced && platform::ReplaceWithTemporary(::fileno(m_file), m_temp, m_target);
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (!synced) std::remove(m_temp.c_str());
    m_temp.clear();
    return ok;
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
