#pragma once
// Picture toolbox: pixel transfer between surfaces and PixelBuffer32 images,
// resampling, blur, effects, bitmap management and picture files.
//
// Blending treats buffer colours as not premultiplied (it multiplies by the opacity
// itself); resampling and blurring average all four bytes alike. Every operation on
// a surface rectangle is clipped against the surface; pixels read from outside it
// come back transparent (0).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/graphics/PixelBuffer32.h"

// Upper bounds for pictures read from files that users exchange.
constexpr int32_t kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t{1} << 26;
constexpr int64_t kMaxPictureFileBytes = int64_t{1} << 28;

class CBmpUtil {
public:
    virtual ~CBmpUtil() = default;

    // Pixel transfer.
    static void ReadPixels(const PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t* out,
                           uint32_t key);
    static void WritePixels(PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, const uint32_t* buffer);
    static void BlendPixels(PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, const uint32_t* buffer,
                            double factor);
    static void BlendDC(PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, const PixelSurface& source,
                        int32_t sourceCx, int32_t sourceCy, double factor, uint32_t key);

    // Buffer algorithms.
    static void FillPixels(uint32_t colorref, uint32_t* buffer, int32_t width, int32_t height);
    static void Resample(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, uint32_t* dest,
                         int32_t destWidth, int32_t destHeight);
    static uint32_t SampleBilinear(int32_t width, int32_t height, const uint32_t* source, double x, double y);
    static void BoxBlur(const uint32_t* source, int32_t width, int32_t height, uint8_t radius, uint32_t* dest);
    // Rows of ((3 x width + 3) / 4 x 4) bytes, blue-green-red, in the source's row order.
    static void PixelsTo24Bit(const uint32_t* source, int32_t width, int32_t height, uint8_t* dest);
    static void ReplaceColorPixels(const uint32_t* source, uint32_t* dest, int32_t width, int32_t height,
                                   uint32_t oldColorref, uint32_t newColorref);
    static void CopyPixels(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth,
                           int32_t destHeight, uint32_t* dest);

    // Effects on a surface.
    static void TileBitmap(PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, const CBitmap* bitmap);
    static void DrawBevel(bool raised, int32_t thickness, PixelSurface& dc, int32_t x, int32_t y, int32_t cx,
                          int32_t cy);
    static void AddNoise(PixelSurface& dc, int32_t cx, int32_t cy, uint32_t key, double amount);
    static void DrawSmoothText(PixelSurface& dc, int32_t x, int32_t y, const std::u16string& text, int32_t height,
                               uint32_t colorref, int32_t shadowPercent, bool antialias, bool rightAlign);
    static void DrawBitmap(PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, const CBitmap* bitmap);
    static void BlendColor(PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t colorref,
                           double factor);

    // Bitmaps.
    static void CreateScreenBitmap(CBitmap* bitmap, int32_t width, int32_t height);
    static void CreateBitmapFromPixels(CBitmap* bitmap, int32_t width, int32_t height, const uint32_t* buffer);
    static void CopyBitmap(const CBitmap& source, CBitmap* dest);
    static void ResizeBitmap(const CBitmap& source, CBitmap* dest, int32_t width, int32_t height);
    // The picture scaled to width x height onto white, its key colour transparent.
    // The key goes before the scaling, as a drawing object's layer takes it, so no
    // pixel that the scaling mixes from the key colour is left showing.
    static void FitOnWhite(const CBitmap& picture, uint32_t key, CBitmap* dest, int32_t width, int32_t height);
    static void ReplaceColor(const CBitmap& source, CBitmap* dest, uint32_t oldColorref, uint32_t newColorref);
    // A COLORREF (at 15-bit precision) that neither the bitmap nor the listed colours
    // use; 0 when all 32768 are taken.
    static uint32_t FindUnusedColor(const CBitmap* bitmap, int32_t count, const uint32_t* colorrefs);
    static void ReadBitmapPixels(const CBitmap* bitmap, int32_t cx, int32_t cy, uint32_t* buffer, uint32_t key);

    // Picture files. The image is a 24-bit BMP file image (54-byte headers, rows
    // bottom-up); the result is its length.
    static int32_t MakeBmpImage(const CBitmap& bitmap, std::vector<uint8_t>& image);
    // The length of that image for a picture of this size.
    static int64_t BmpImageBytes(int32_t width, int32_t height);
    // False, with any earlier file of the path kept, when the picture cannot be
    // written whole; a memory file that has no room for it is not touched.
    static bool SaveBitmapToDataFile(const char16_t* path, const CBitmap& bitmap);
    static bool LoadBitmapFromDataFile(const char16_t* path, CBitmap* bitmap);
    static bool LoadBmpFile(const char16_t* path, CBitmap* bitmap);
    static bool SaveBmpFile(const char16_t* path, const CBitmap& bitmap);
    // Decodes a BMP file image held in memory; every field is checked against the
    // bytes present before anything is allocated. False leaves the placeholder.
    static bool DecodeBmpImage(const uint8_t* data, size_t size, CBitmap* bitmap);
    static void MakePlaceholder(CBitmap* bitmap);

    static uint32_t ColorTo15Bit(uint32_t color);
    static uint32_t PickKeyColor(uint32_t colorref);
    static uint32_t PickKeyColor3(uint32_t c1, uint32_t c2, uint32_t c3);

    // Tests fill the noise table from a known seed before its first use.
    static void SeedNoiseTable(uint32_t seed);
};
