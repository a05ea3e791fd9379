#pragma once
// Writes a file under a temporary name in the target's folder and renames it over
// the target only once everything was written, so that a failed or abandoned save
// leaves the previous file as it was. The temporary name is the platform's
// (platform::CreateTemporaryBeside), so a copy a crash left is removed at the
// next start of a program that cleans up its files.
#include <cstddef>
#include <cstdio>
#include <string>

class CReplaceFile {
public:
    CReplaceFile() = default;
    ~CReplaceFile() { Abandon(); }
    CReplaceFile(const CReplaceFile&) = delete;
    CReplaceFile& operator=(const CReplaceFile&) = delete;

    // target is a native (UTF-8, '/') path. A symbolic link is followed and the
    // file it names is replaced (the link stays); the replacement keeps the mode
    // and, where permitted, the owner of what it replaces. False when no file can
    // be created beside it, or it exists as something other than a regular file or
    // as a file its user may not write (read-only).
    bool Open(const std::string& target);
    bool Write(const void* bytes, size_t count);
    // Flushes to the device and renames over the target. False (and the target
    // untouched) when anything failed.
    bool Commit();
    // Closes and deletes the temporary file.
    void Abandon();
    bool IsOpen() const { return m_file != nullptr; }

private:
    std::FILE* m_file = nullptr;
    std::string m_target;
    std::string m_temp;
};
