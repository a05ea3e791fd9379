/*
 * Reads the pictures shipped with the program and turns the face pictures among them into player
 * pictures. InstallBuiltInFaces hands the face loader to the rest of the program, which then
 * reaches LoadBuiltInPicture through it.
 */
#include "Kestrivandole/BuiltInPictures.h"

#include <filesystem>

#include "game/graphics/BmpUtil.h"

namespace kestrivandole {

bool LoadBuiltInPicture(const DataPaths& paths, int row, int32_t k, CBitmap* out) {
    // Emptied first, so each failure below leaves an empty bitmap, not the previous picture.
    out->DeleteObject();
    // Past the last shipped picture the table would name picture 1 instead.
    if (row < DATAPATH_FIRST_PICTURE || row > DATAPATH_NETWORK_FACES || k < 1 || k >= paths.GetDataPathCount(row))
        return false;
    CBitmap picture;
    if (!CBmpUtil::LoadBitmapFromDataFile(paths.GetDataPath(row, k).c_str(), &picture)) return false;
    *out = std::move(picture);
    return true;
}

bool LoadBuiltInFacePicture(const DataPaths& paths, int row, int32_t k, PlayerPicture& out) {
    if (row < DATAPATH_HUMAN_FACES || row > DATAPATH_NETWORK_FACES) return false;
    CBitmap picture;
    if (!LoadBuiltInPicture(paths, row, k, &picture)) return false;
    CBitmap fitted;
    if (picture.Width() > kMaxPlayerPictureSide || picture.Height() > kMaxPlayerPictureSide)
        CBmpUtil::ResizeBitmap(picture, &fitted, kMaxPlayerPictureSide, kMaxPlayerPictureSide);
    else
        fitted = std::move(picture);
    out.width = fitted.Width();
    out.height = fitted.Height();
    // The cast comes before the multiplication so that the product is formed in size_t.
    out.pixels.assign(fitted.Data(), fitted.Data() + static_cast<size_t>(fitted.Width()) * fitted.Height());
    // Keeps the colour and sets the top byte to 0x80: 0xFF123456 becomes 0x80123456.
    for (uint32_t& p : out.pixels) p = (p & 0x00FFFFFFu) | 0x80000000u;
    return true;
}

void InstallBuiltInFaces(const DataPaths& paths) {
    // The loader keeps a reference to paths, which must therefore live as long as the loader can
    // be called.
    SetFacePictureLoader(
        [&paths](int row, int32_t k, PlayerPicture& out) { return LoadBuiltInFacePicture(paths, row, k, out); });
}

} // namespace kestrivandole
