#pragma once
// A temporary folder of the test's own, an in-memory file table installed for the
// test's lifetime, and file helpers.
#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"
#include "shared/datafile/MemFileTable.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace settingstest {

using testsupport::TempFolder;

using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Writes payload as a plain data file (no compression), as any writer of the
// container would.
inline bool WritePlainDataFile(const std::u16string& path, const std::vector<uint8_t>& payload,
                               const char16_t* password = nullptr) {
    const DataFileForm saved = DefaultDataFileForm();
    SetDefaultDataFileForm(DataFileForm::Plain);
    CDataFile f;
    if (password) f.SetPassword(password);
    bool ok = f.OpenWrite(path.c_str(), kDataFileBlockSize);
    if (ok && !payload.empty()) ok = f.Write(payload.data(), static_cast<int32_t>(payload.size())) > 0;
    ok = f.Close() && ok;
    SetDefaultDataFileForm(saved);
    return ok;
}

inline std::vector<uint8_t> ReadPayload(const std::u16string& path) {
    CDataFile f;
    std::vector<uint8_t> out;
    if (!f.OpenRead(path.c_str())) return out;
    uint8_t buf[4096];
    for (int32_t n; (n = f.Read(buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
    f.Close();
    return out;
}

// Installs its own memory-file table for the test.
class MemoryFiles {
public:
    MemoryFiles() : saved_(g_pMemFileTable) { g_pMemFileTable = &table_; }
    ~MemoryFiles() { g_pMemFileTable = saved_; }
    CMemFileTable& Table() { return table_; }

private:
    CMemFileTable table_;
    CMemFileTable* saved_;
};

inline int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                                uint32_t{b[at + 3]} << 24);
}

} // namespace settingstest
