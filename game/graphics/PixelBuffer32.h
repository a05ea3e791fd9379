#pragma once
// The picture types every drawing routine shares.
//
// A PixelBuffer32 word is 0xAARRGGBB with blue in the low byte and the opacity on a
// scale of 0 (transparent) to 128 (opaque) in the top byte; layer pixels carry colours
// premultiplied by opacity / 128. Rows run top-down without padding.
//
// A PixelSurface is a view of someone else's 32-bit raster (the canvas, a bitmap, a
// QImage's bits) with words 0x00RRGGBB: it stands where a device context stood, so
// every read and write of a rectangle is clipped against it.
//
// Colours handed in by callers are COLORREF values 0x00BBGGRR (red in the low byte);
// a key colour of 0x1000000 or more means "no key".
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kNoKeyColor = 0xFFFFFFFFu;
constexpr uint32_t kOpaque = 0x80000000u;

inline constexpr uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }
inline constexpr bool IsKeyColor(uint32_t key) { return key < 0x1000000u; }

class PixelBuffer32 {
public:
    PixelBuffer32() = default;
    PixelBuffer32(int32_t width, int32_t height, uint32_t fill = 0)
        : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0),
          words_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool Empty() const { return words_.empty(); }
    uint32_t* Data() { return words_.data(); }
    const uint32_t* Data() const { return words_.data(); }
    size_t Size() const { return words_.size(); }
    uint32_t& At(int32_t x, int32_t y) { return words_[static_cast<size_t>(y) * width_ + x]; }
    uint32_t At(int32_t x, int32_t y) const { return words_[static_cast<size_t>(y) * width_ + x]; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> words_;
};

struct PixelSurface {
    uint32_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0; // words per row

    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t* Row(int32_t y) const { return bits + static_cast<ptrdiff_t>(y) * stride; }
};

// An owned 32-bit picture (what a screen-compatible bitmap was): words 0x00RRGGBB,
// rows top-down. A bitmap of size 0 x 0 holds no picture.
class CBitmap {
public:
    CBitmap() = default;
    CBitmap(int32_t width, int32_t height) { Create(width, height); }

    void Create(int32_t width, int32_t height) {
        width_ = width > 0 ? width : 0;
        height_ = height > 0 ? height : 0;
        if (width_ == 0 || height_ == 0) width_ = height_ = 0;
        words_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    }
    void DeleteObject() { Create(0, 0); }
    bool IsNull() const { return words_.empty(); }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint32_t* Data() { return words_.data(); }
    const uint32_t* Data() const { return words_.data(); }
    uint32_t Pixel(int32_t x, int32_t y) const { return words_[static_cast<size_t>(y) * width_ + x]; }
    PixelSurface Surface() { return PixelSurface{words_.data(), width_, height_, width_}; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> words_;
};
