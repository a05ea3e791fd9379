// Pictures arrive in design, theme and player files that users exchange. The first
// byte picks the reader: odd = a bare BMP file image, even = a whole picture data
// file (container and BMP payload) read from disk.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "FuzzEntry.h"
#include "game/graphics/BmpUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    CBitmap bitmap;
    if (data[0] & 1) {
        CBmpUtil::DecodeBmpImage(data + 1, size - 1, &bitmap);
    } else {
        static const std::string path = "/tmp/ks_picture_fuzz_" + std::to_string(::getpid()) + ".dat";
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data + 1, 1, size - 1, f);
            std::fclose(f);
            const std::u16string wide(path.begin(), path.end());
            CBmpUtil::LoadBitmapFromDataFile(wide.c_str(), &bitmap);
            std::remove(path.c_str());
        }
    }
    // Whatever happened, the result is a usable picture.
    if (bitmap.IsNull() || bitmap.Width() <= 0 || bitmap.Height() <= 0) __builtin_trap();
    return 0;
}
