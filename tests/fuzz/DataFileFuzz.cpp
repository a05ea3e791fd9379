// The data-file container as a reader meets a file from elsewhere: plain and
// compressed forms, header items, the password check and every block.
#include "FuzzEntry.h"
#include "FuzzSupport.h"

#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"

#include <string>

namespace {

void ReadAll(const std::u16string& path, const char16_t* password) {
    CDataFile file;
    if (password) file.SetPassword(password);
    if (file.OpenRead(path.c_str())) {
        uint8_t buffer[65536];
        while (file.Read(buffer, sizeof buffer) == static_cast<int32_t>(sizeof buffer)) {}
    }
    file.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string path = platform::Utf8ToUtf16(fuzz::WriteScratchFile("input.dat", data, size));
    ReadAll(path, nullptr);
    ReadAll(path, u"fuzz");
    return 0;
}
