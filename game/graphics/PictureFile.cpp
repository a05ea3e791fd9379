// Picture files: the BMP file image stored as a data file's whole payload, and plain
// .bmp files.
#include <cstdio>
#include <memory>
#include <string>

#include "game/graphics/BmpUtil.h"
#include "platform/base/Path.h"
#include "shared/datafile/DataFile.h"
#include "shared/datafile/MemFileTable.h"
#include "shared/datafile/ReplaceFile.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

bool CBmpUtil::SaveBitmapToDataFile(const char16_t* path, const CBitmap& bitmap) {
    if (!path || !*path) return false;
    std::vector<uint8_t> image;
    if (MakeBmpImage(bitmap, image) <= 0) return false;
    // Opening a memory file replaces the one of the name: a picture that cannot
    // fit must not cost the picture it was to replace.
    if (path[0] == u'|' && (!g_pMemFileTable || static_cast<int64_t>(image.size()) > g_pMemFileTable->RoomFor(path)))
        return false;
    CDataFile file;
    if (!file.OpenWrite(path, kDataFileBlockSize)) return false;
    const bool wrote =
        file.Write(image.data(), static_cast<int32_t>(image.size())) == static_cast<int32_t>(image.size());
    const bool closed = file.Close();
    return wrote && closed;
}

bool CBmpUtil::LoadBitmapFromDataFile(const char16_t* path, CBitmap* bitmap) {
    if (!bitmap) return false;
    if (!path || !*path) {
        MakePlaceholder(bitmap);
        return false;
    }
    CDataFile file;
    if (!file.OpenRead(path)) {
        MakePlaceholder(bitmap);
        return false;
    }
    const int64_t length = file.GetPayloadLength();
    if (length < 54 || length > kMaxPictureFileBytes) {
        file.Close();
        MakePlaceholder(bitmap);
        return false;
    }
    std::vector<uint8_t> payload(static_cast<size_t>(length));
    size_t got = 0;
    while (got < payload.size()) {
        const int32_t chunk = static_cast<int32_t>(std::min<size_t>(payload.size() - got, 1u << 20));
        const int32_t r = file.Read(payload.data() + got, chunk);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    file.Close();
    return DecodeBmpImage(payload.data(), got, bitmap);
}

bool CBmpUtil::LoadBmpFile(const char16_t* path, CBitmap* bitmap) {
    if (!bitmap) return false;
    if (!path || !*path) {
        MakePlaceholder(bitmap);
        return false;
    }
    FilePtr f(std::fopen(platform::NativePath(path).c_str(), "rb"));
    std::vector<uint8_t> bytes;
    if (f && std::fseek(f.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(f.get());
        if (size >= 54 && size <= kMaxPictureFileBytes && std::fseek(f.get(), 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<size_t>(size));
            if (std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) bytes.clear();
        }
    }
    if (bytes.empty()) {
        MakePlaceholder(bitmap);
        return false;
    }
    return DecodeBmpImage(bytes.data(), bytes.size(), bitmap);
}

bool CBmpUtil::SaveBmpFile(const char16_t* path, const CBitmap& bitmap) {
    if (!path || !*path) return false;
    std::vector<uint8_t> image;
    if (MakeBmpImage(bitmap, image) <= 0) return false;
    // Written beside the target and renamed over it, so a failed save never leaves a
    // half-written picture under the real name.
    CReplaceFile file;
    return file.Open(platform::NativePath(path)) && file.Write(image.data(), image.size()) && file.Commit();
}
