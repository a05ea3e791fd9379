/*
 * Moves rectangles of pixels between 32-bit surfaces and plain buffers and works on the buffers:
 * blending, scaling, blurring, recolouring, noise, text and 24-bit bitmap images. Drawing mostly
 * follows one path: ReadPixels copies a source into a buffer and marks which pixels count,
 * Resample changes the size if needed, and BlendPixels mixes the result onto the target, with
 * ClipRect limiting access to the surface. Two colour orders meet here: colour arguments have red
 * in the low byte, pixel words have blue there, so colours are swapped before they touch pixels.
 * The top byte of a buffer word is its blend weight, where 128 means full and 0 means skipped. The
 * noise table is shared state, filled with a default on first use and refilled by SeedNoiseTable.
 */
#include "game/graphics/BmpUtil.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "game/graphics/DrawObj.h"
#include "game/graphics/TextRasterizer.h"
#include "platform/base/Random15.h"

namespace {

// The rectangle of (x, y, cx, cy) that lies on the surface, as offsets into the
// rectangle: columns [i0, i1) and rows [j0, j1).
struct Clip {
    // The default is an empty clip, so ClipRect can return it unchanged when nothing overlaps.
    int32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    bool Empty() const { return i0 >= i1 || j0 >= j1; }
};

// The result is relative to the rectangle, so the same i and j index the caller's buffer. Example:
// x = -3, cx = 10 on a surface 5 wide gives columns 3 to 8 (exclusive), which are surface columns
// 0 to 4.
Clip ClipRect(const PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    Clip c;
    if (cx <= 0 || cy <= 0 || !dc.bits) return c;
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    // Added in 64 bits, because x + cx may exceed the range of int32_t for large coordinates.
    const int64_t right = std::min<int64_t>(int64_t{x} + cx, dc.width);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + cy, dc.height);
    if (left >= right || top >= bottom) return c;
    c.i0 = static_cast<int32_t>(left - x);
    c.i1 = static_cast<int32_t>(right - x);
    c.j0 = static_cast<int32_t>(top - y);
    c.j1 = static_cast<int32_t>(bottom - y);
    return c;
}

inline uint32_t Cap255(int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Mixes the three colour bytes with weights out of 128: d = 100, s = 200 and t = 64 give (6400 +
// 12800) >> 7 = 150. A weight above 128 makes h negative, which is why each byte is limited
// afterwards. The top byte of the result is 0.
inline uint32_t BlendWord(uint32_t d, uint32_t s, int32_t t) {
    const int32_t h = 128 - t;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t dc = static_cast<int32_t>((d >> shift) & 0xFF);
        const int32_t sc = static_cast<int32_t>((s >> shift) & 0xFF);
        out |= Cap255((dc * h + sc * t) >> 7) << shift;
    }
    return out;
}

// The size is a power of two, so AddNoise can wrap its index with the mask 16383; both have to
// change together.
std::array<uint32_t, 16384> g_noiseTable;
std::once_flag g_noiseOnce;

// Refills the whole table, so the same seed brings back the same grain.
void FillNoise(uint32_t seed) {
    platform::Random15 rng(seed);
    for (auto& v : g_noiseTable) v = static_cast<uint32_t>(rng.Next());
}

// Put together byte by byte, so neither alignment nor the byte order of the machine matters: the
// bytes 0x34, 0x12 give 0x1234.
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
    // The casts come before the shifts: a byte of 128 or more moved up by 24 would not fit a
    // signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Low byte first, the counterpart of Le32.
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

// ---------------------------------------------------------------- pixel transfer

void CBmpUtil::ReadPixels(const PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t* out,
                          uint32_t key) {
    if (cx <= 0 || cy <= 0 || !out) return;
    // out must hold cx * cy words. Pixels outside the surface stay 0, and a word with top byte 0
    // is skipped when it is blended.
    std::fill(out, out + static_cast<size_t>(cx) * cy, 0u);
    const Clip c = ClipRect(dc, x, y, cx, cy);
    if (c.Empty()) return;
    const bool keyed = IsKeyColor(key);
    // The key arrives as a colour argument and is swapped once to the pixel order: 0x0000FF, red,
    // is compared as 0xFF0000.
    const uint32_t k = SwapRedBlue(key & 0xFFFFFF);
    for (int32_t j = c.j0; j < c.j1; ++j) {
        // With a negative x this points to the left of the row; the loop starts at c.i0 = -x, so
        // the first pixel read is column 0.
        const uint32_t* src = dc.Row(y + j) + x;
        uint32_t* dst = out + static_cast<size_t>(j) * cx;
        for (int32_t i = c.i0; i < c.i1; ++i) {
            const uint32_t p = src[i] & 0xFFFFFF;
            // A key pixel becomes 0 as a whole and so turns transparent; every other one gets the
            // opaque mark.
            dst[i] = (keyed && p == k) ? 0u : (kOpaque | p);
        }
    }
}

// A plain copy that ignores the top byte of the buffer and stores 0 there. The buffer is laid out
// for the full cx, so its rows are stepped by cx even when the rectangle is clipped.
void CBmpUtil::WritePixels(PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, const uint32_t* buffer) {
    const Clip c = ClipRect(dc, x, y, cx, cy);
    if (c.Empty() || !buffer) return;
    for (int32_t j = c.j0; j < c.j1; ++j) {
        uint32_t* dst = dc.Row(y + j) + x;
        const uint32_t* src = buffer + static_cast<size_t>(j) * cx;
        for (int32_t i = c.i0; i < c.i1; ++i) dst[i] = src[i] & 0xFFFFFF;
    }
}

void CBmpUtil::BlendPixels(PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, const uint32_t* buffer,
                           double factor) {
    const Clip c = ClipRect(dc, x, y, cx, cy);
    if (c.Empty() || !buffer) return;
    for (int32_t j = c.j0; j < c.j1; ++j) {
        uint32_t* dst = dc.Row(y + j) + x;
        const uint32_t* src = buffer + static_cast<size_t>(j) * cx;
        for (int32_t i = c.i0; i < c.i1; ++i) {
            const uint32_t s = src[i];
            // The weight is cut to a whole number: a top byte of 128 at factor 0.5 gives 64, an
            // even mix, while a top byte of 1 at the same factor gives 0.
            const int32_t t = static_cast<int32_t>(static_cast<double>(s >> 24) * factor);
            // Without weight the target word is left entirely alone, including its top byte, which
            // a blend would clear.
            if (t == 0) continue;
            dst[i] = BlendWord(dst[i], s, t);
        }
    }
}

// The source is read completely before anything is drawn, so dc and source may share the same
// pixels.
void CBmpUtil::BlendDC(PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, const PixelSurface& source,
                       int32_t sourceCx, int32_t sourceCy, double factor, uint32_t key) {
    if (cx <= 0 || cy <= 0 || sourceCx <= 0 || sourceCy <= 0) return;
    PixelBuffer32 read(sourceCx, sourceCy);
    ReadPixels(source, 0, 0, sourceCx, sourceCy, read.Data(), key);
    if (sourceCx == cx && sourceCy == cy) {
        BlendPixels(dc, x, y, cx, cy, read.Data(), factor);
        return;
    }
    PixelBuffer32 scaled(cx, cy);
    // Scaled after the key pixels were cleared. The top bytes are averaged like the colours, so
    // the edges next to key pixels become partly transparent.
    Resample(read.Data(), sourceCx, sourceCy, scaled.Data(), cx, cy);
    BlendPixels(dc, x, y, cx, cy, scaled.Data(), factor);
}

// ---------------------------------------------------------------- buffer algorithms

void CBmpUtil::FillPixels(uint32_t colorref, uint32_t* buffer, int32_t width, int32_t height) {
    // Makes an opaque buffer of one colour; the argument is swapped to pixel order and its top
    // byte dropped.
    if (!buffer || width <= 0 || height <= 0) return;
    std::fill(buffer, buffer + static_cast<size_t>(width) * height, kOpaque | SwapRedBlue(colorref & 0xFFFFFF));
}

namespace {

// One axis of a bilinear sample: the two neighbours and the weight of the second.
struct Tap {
    // At the last column or row both neighbours are the same, so no pixel beyond the edge is read.
    int32_t i0, i1;
    double f;
};

// For an extent of 4, v = 2.25 gives the neighbours 2 and 3 with f = 0.25. v = 3.5 gives 3 twice,
// and the weight then makes no difference.
inline Tap MakeTap(double v, int32_t extent) {
    const int32_t i0 = std::clamp(static_cast<int32_t>(v), 0, extent - 1);
    return Tap{i0, i0 + 1 < extent ? i0 + 1 : i0, v - i0};
}

// Treats all four bytes alike, the top byte included. The fraction is cut off: 10 and 20 with f =
// 0.25 across and 0 down give 12.5, stored as 12.
inline uint32_t Bilinear(const uint32_t* source, int32_t width, const Tap& tx, const Tap& ty) {
    const uint32_t p00 = source[static_cast<size_t>(ty.i0) * width + tx.i0];
    const uint32_t p10 = source[static_cast<size_t>(ty.i0) * width + tx.i1];
    const uint32_t p01 = source[static_cast<size_t>(ty.i1) * width + tx.i0];
    const uint32_t p11 = source[static_cast<size_t>(ty.i1) * width + tx.i1];
    const double fx = tx.f, fy = ty.f;
    const double w00 = (1 - fy) * (1 - fx), w10 = (1 - fy) * fx, w01 = fy * (1 - fx), w11 = fy * fx;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double v = w00 * ((p00 >> shift) & 0xFF) + w10 * ((p10 >> shift) & 0xFF) + w01 * ((p01 >> shift) & 0xFF) +
                         w11 * ((p11 >> shift) & 0xFF);
        out |= (static_cast<uint32_t>(v) & 0xFF) << shift;
    }
    return out;
}

} // namespace

uint32_t CBmpUtil::SampleBilinear(int32_t width, int32_t height, const uint32_t* source, double x, double y) {
    if (width <= 0 || height <= 0 || !source) return 0;
    return Bilinear(source, width, MakeTap(x, width), MakeTap(y, height));
}

// Uses two methods. If neither axis shrinks, each destination pixel is sampled between its
// neighbours; as soon as one axis shrinks, each source pixel is added to the destination cell it
// falls into, so that no source pixel is lost.
void CBmpUtil::Resample(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, uint32_t* dest,
                        int32_t destWidth, int32_t destHeight) {
    if (!source || !dest || sourceWidth <= 0 || sourceHeight <= 0 || destWidth <= 0 || destHeight <= 0) return;
    const double a = static_cast<double>(destWidth) / sourceWidth;
    const double b = static_cast<double>(destHeight) / sourceHeight;
    if (a >= 1.0 && b >= 1.0) {
        // The same samples as SampleBilinear at (i / a, j / b), with the column taps
        // worked out once.
        std::vector<Tap> columns(static_cast<size_t>(destWidth));
        // From 4 to 8 columns a is 2, so column 3 samples position 1.5 and the last, column 7,
        // samples 3.5 and stays on source column 3.
        for (int32_t i = 0; i < destWidth; ++i) columns[static_cast<size_t>(i)] = MakeTap(i / a, sourceWidth);
        for (int32_t j = 0; j < destHeight; ++j) {
            const Tap ty = MakeTap(j / b, sourceHeight);
            uint32_t* row = dest + static_cast<size_t>(j) * destWidth;
            for (int32_t i = 0; i < destWidth; ++i)
                row[i] = Bilinear(source, sourceWidth, columns[static_cast<size_t>(i)], ty);
        }
        return;
    }
    // Area average: sums of the source pixels that land on each destination pixel.
    struct Cell {
        // One sum per byte of the pixel, in 64 bits since a strong reduction piles many pixels
        // into one cell.
        uint64_t sum[4];
        uint64_t count;
    };
    const size_t n = static_cast<size_t>(destWidth) * destHeight;
    std::vector<Cell> cells(n, Cell{{0, 0, 0, 0}, 0});
    std::vector<int32_t> column(static_cast<size_t>(sourceWidth));
    // Maps source to destination, the reverse of the branch above: 4 columns to 2 give 0, 0, 1, 1.
    // The limit keeps a rounded product from landing one past the end.
    for (int32_t jx = 0; jx < sourceWidth; ++jx) column[jx] = std::min(static_cast<int32_t>(jx * a), destWidth - 1);
    for (int32_t i = 0; i < sourceHeight; ++i) {
        const int32_t row = std::min(static_cast<int32_t>(i * b), destHeight - 1);
        const uint32_t* src = source + static_cast<size_t>(i) * sourceWidth;
        Cell* dstRow = cells.data() + static_cast<size_t>(row) * destWidth;
        for (int32_t jx = 0; jx < sourceWidth; ++jx) {
            Cell& c = dstRow[column[jx]];
            const uint32_t p = src[jx];
            c.sum[0] += p & 0xFF;
            c.sum[1] += (p >> 8) & 0xFF;
            c.sum[2] += (p >> 16) & 0xFF;
            c.sum[3] += p >> 24;
            ++c.count;
        }
    }
    // The width grows while the height shrinks, so some columns received no source pixel: 2 to 4
    // columns fills only 0 and 2. At most one of the two filling passes runs, because growth on
    // both axes was handled above.
    if (a > 1.0) {
        for (int32_t j = 0; j < destHeight; ++j) {
            Cell* row = cells.data() + static_cast<size_t>(j) * destWidth;
            for (int32_t i = 0; i < destWidth; ++i) {
                if (row[i].count) continue;
                int32_t k = i + 1;
                while (k < destWidth && !row[k].count) ++k;
                // The nearest filled cell to the right is taken first, and the left one only when
                // there is none. In the example column 1 copies column 2, and column 3 copies
                // column 2 as well.
                if (k < destWidth) {
                    row[i] = row[k];
                    continue;
                }
                k = i - 1;
                while (k >= 0 && !row[k].count) --k;
                if (k >= 0) row[i] = row[k];
            }
        }
    }
    // The same filling down the columns, for a height that grows while the width shrinks: the next
    // filled cell below is preferred, then the one above.
    if (b > 1.0) {
        for (int32_t i = 0; i < destWidth; ++i) {
            auto at = [&](int32_t j) -> Cell& { return cells[static_cast<size_t>(j) * destWidth + i]; };
            for (int32_t j = 0; j < destHeight; ++j) {
                if (at(j).count) continue;
                int32_t k = j + 1;
                while (k < destHeight && !at(k).count) ++k;
                if (k < destHeight) {
                    at(j) = at(k);
                    continue;
                }
                k = j - 1;
                while (k >= 0 && !at(k).count) --k;
                if (k >= 0) at(j) = at(k);
            }
        }
    }
    for (size_t p = 0; p < n; ++p) {
        const Cell& c = cells[p];
        // Prevents a division by zero; a cell that is still empty becomes fully transparent.
        if (!c.count) {
            dest[p] = 0;
            continue;
        }
        // Each byte is averaged by whole-number division, so fractions are dropped, and the top
        // byte is averaged along with the colours.
        dest[p] = static_cast<uint32_t>(c.sum[0] / c.count) | static_cast<uint32_t>(c.sum[1] / c.count) << 8 |
                  static_cast<uint32_t>(c.sum[2] / c.count) << 16 | static_cast<uint32_t>(c.sum[3] / c.count) << 24;
    }
}

void CBmpUtil::BoxBlur(const uint32_t* source, int32_t width, int32_t height, uint8_t radius, uint32_t* dest) {
    if (!source || !dest || width <= 0 || height <= 0) return;
    const size_t n = static_cast<size_t>(width) * height;
    // A window of one pixel changes nothing, so the picture is copied.
    if (radius == 0) {
        std::copy(source, source + n, dest);
        return;
    }
    // The window sum is separable: per byte, sum each row's clamped run, then sum those
    // down the clamped column run; the integer result equals the direct box sum.
    const int32_t r = radius;
    // The divisor is the same for every pixel because windows beyond the edge repeat the edge
    // pixel. At the largest radius, 255, it is 511 * 511 = 261121, and 255 times that still fits
    // 32 bits.
    const uint32_t area = static_cast<uint32_t>((2 * r + 1) * (2 * r + 1));
    // Four planes one after the other, one per byte of the pixel, each with width * height row
    // sums.
    std::vector<uint32_t> rows(n * 4);
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* src = source + static_cast<size_t>(y) * width;
        for (int32_t ch = 0; ch < 4; ++ch) {
            const int shift = ch * 8;
            uint32_t* out = rows.data() + (static_cast<size_t>(ch) * height + y) * width;
            auto px = [&](int32_t x) { return (src[std::clamp(x, 0, width - 1)] >> shift) & 0xFF; };
            uint32_t sum = 0;
            for (int32_t k = -r; k <= r; ++k) sum += px(k);
            for (int32_t x = 0; x < width; ++x) {
                out[x] = sum;
                // The window moves on by adding the pixel that enters and subtracting the one that
                // leaves, so the cost does not grow with the radius. With r = 1 the sum over -1,
                // 0, 1 becomes the one over 0, 1, 2.
                sum += px(x + r + 1);
                sum -= px(x - r);
            }
        }
    }
    // Cleared first because the four channels are merged into dest with OR, one after the other.
    std::fill(dest, dest + n, 0u);
    for (int32_t ch = 0; ch < 4; ++ch) {
        const int shift = ch * 8;
        const uint32_t* plane = rows.data() + static_cast<size_t>(ch) * height * width;
        for (int32_t x = 0; x < width; ++x) {
            auto at = [&](int32_t y) { return plane[static_cast<size_t>(std::clamp(y, 0, height - 1)) * width + x]; };
            uint32_t sum = 0;
            for (int32_t k = -r; k <= r; ++k) sum += at(k);
            for (int32_t y = 0; y < height; ++y) {
                // The division happens once, after both directions are summed; dividing the row
                // sums already would lose fractions twice.
                dest[static_cast<size_t>(y) * width + x] |= ((sum / area) & 0xFF) << shift;
                sum += at(y + r + 1);
                sum -= at(y - r);
            }
        }
    }
}

void CBmpUtil::PixelsTo24Bit(const uint32_t* source, int32_t width, int32_t height, uint8_t* dest) {
    if (!source || !dest || width <= 0 || height <= 0) return;
    // Rows are filled up to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16. dest
    // must hold stride * height bytes.
    const size_t stride = static_cast<size_t>(3 * width + 3) / 4 * 4;
    // The rows keep their order from top to bottom, unlike in MakeBmpImage, which writes them
    // bottom-up.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = dest + stride * y;
        const uint32_t* in = source + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            out[3 * x] = static_cast<uint8_t>(in[x]);
            out[3 * x + 1] = static_cast<uint8_t>(in[x] >> 8);
            out[3 * x + 2] = static_cast<uint8_t>(in[x] >> 16);
        }
        // The filler bytes are set to 0, so the output depends on the picture alone.
        std::fill(out + 3 * static_cast<size_t>(width), out + stride, uint8_t{0});
    }
}

void CBmpUtil::ReplaceColorPixels(const uint32_t* source, uint32_t* dest, int32_t width, int32_t height,
                                  uint32_t oldColorref, uint32_t newColorref) {
    if (!source || !dest || width <= 0 || height <= 0) return;
    const uint32_t from = SwapRedBlue(oldColorref & 0xFFFFFF), to = SwapRedBlue(newColorref & 0xFFFFFF);
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = source[i];
        // Only the colour bytes are compared and exchanged; the top byte of the pixel stays. Each
        // word is read before it is written, so source and dest may be the same buffer.
        dest[i] = (p & 0xFFFFFF) == from ? (p & 0xFF000000u) | to : p;
    }
}

void CBmpUtil::CopyPixels(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth,
                          int32_t destHeight, uint32_t* dest) {
    if (!source || !dest) return;
    // Copies the common top left part without scaling. Where the destination is larger, the
    // remainder keeps its old contents, and each buffer is stepped by its own width.
    const int32_t w = std::min(sourceWidth, destWidth), h = std::min(sourceHeight, destHeight);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            dest[static_cast<size_t>(y) * destWidth + x] = source[static_cast<size_t>(y) * sourceWidth + x];
}

// ---------------------------------------------------------------- effects

void CBmpUtil::TileBitmap(PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, const CBitmap* bitmap) {
    if (!bitmap || bitmap->IsNull()) return;
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    // Positions are kept in 64 bits, since the end y + cy and the step past it may leave the range
    // of int32_t.
    for (int64_t row = y; row < int64_t{y} + cy; row += h) {
        const int32_t th = static_cast<int32_t>(std::min<int64_t>(h, int64_t{y} + cy - row));
        for (int64_t col = x; col < int64_t{x} + cx; col += w) {
            // The last tile is cut to what is left: a width of 100 with a 64-pixel bitmap gives
            // pieces of 64 and 36.
            const int32_t tw = static_cast<int32_t>(std::min<int64_t>(w, int64_t{x} + cx - col));
            // Each tile is clipped by itself, so its offsets serve directly as positions in the
            // bitmap.
            const Clip c = ClipRect(dc, static_cast<int32_t>(col), static_cast<int32_t>(row), tw, th);
            for (int32_t j = c.j0; j < c.j1; ++j) {
                uint32_t* dst = dc.Row(static_cast<int32_t>(row) + j) + col;
                const uint32_t* src = bitmap->Data() + static_cast<size_t>(j) * w;
                for (int32_t i = c.i0; i < c.i1; ++i) dst[i] = src[i] & 0xFFFFFF;
            }
        }
    }
}

void CBmpUtil::BlendColor(PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t colorref,
                          double factor) {
    if (cx <= 0 || cy <= 0) return;
    // The buffer covers the full rectangle, even the part that is clipped later, so a very large
    // rectangle costs memory although little is drawn.
    PixelBuffer32 fill(cx, cy);
    FillPixels(colorref, fill.Data(), cx, cy);
    BlendPixels(dc, x, y, cx, cy, fill.Data(), factor);
}

void CBmpUtil::DrawBevel(bool raised, int32_t t, PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    if (cx <= 0 || cy <= 0 || t <= 0) return;
    // Light falls from the top left: a raised frame has white there and black at the bottom right,
    // a sunken one the reverse. White is blended with 0.2 and black with 0.3 in both cases.
    const uint32_t first = raised ? 0xFFFFFFu : 0u, second = raised ? 0u : 0xFFFFFFu;
    const double f1 = raised ? 0.2 : 0.3, f2 = raised ? 0.3 : 0.2;
    // The four strips lie outside the rectangle, so the frame takes t more pixels on each side.
    // Both the upright and the flat strips include the corners, which are therefore blended twice.
    BlendColor(dc, x - t, y - t, t, cy + 2 * t, first, f1);
    BlendColor(dc, x + cx, y - t, t, cy + 2 * t, second, f2);
    BlendColor(dc, x - t, y - t, cx + 2 * t, t, first, f1);
    BlendColor(dc, x - t, y + cy, cx + 2 * t, t, second, f2);
}

void CBmpUtil::SeedNoiseTable(uint32_t seed) {
    // Uses up the default filling first. Otherwise the first AddNoise after this call would run it
    // and overwrite the seeded table.
    std::call_once(g_noiseOnce, [] { FillNoise(1); });
    FillNoise(seed);
}

void CBmpUtil::AddNoise(PixelSurface& dc, int32_t cx, int32_t cy, uint32_t key, double amount) {
    std::call_once(g_noiseOnce, [] { FillNoise(1); });
    const Clip c = ClipRect(dc, 0, 0, cx, cy);
    if (c.Empty()) return;
    const bool keyed = IsKeyColor(key);
    const uint32_t k = SwapRedBlue(key & 0xFFFFFF);
    // The table restarts with every call, so equal input gives equal noise until the table is
    // seeded anew. Key pixels are skipped without using an entry.
    size_t index = 0;
    for (int32_t j = c.j0; j < c.j1; ++j) {
        uint32_t* row = dc.Row(j);
        for (int32_t i = c.i0; i < c.i1; ++i) {
            const uint32_t p = row[i] & 0xFFFFFF;
            if (keyed && p == k) continue;
            // A brightness factor between 1 - amount / 2 and 1 + amount / 2: with 0.2 it runs from
            // 0.9 to 1.1. The three colours share it, so a pixel gets lighter or darker but keeps
            // its tint.
            const double f = g_noiseTable[index] * amount / 32767.0 + 1.0 - amount / 2.0;
            index = (index + 1) & 16383;
            uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const double v = ((p >> shift) & 0xFF) * f;
                // A bright pixel can pass the limit, as 250 * 1.1 = 275 does, and is held at 255
                // so that it does not spill into the next byte.
                out |= Cap255(static_cast<int32_t>(v)) << shift;
            }
            row[i] = out;
        }
    }
}

void CBmpUtil::DrawSmoothText(PixelSurface& dc, int32_t x, int32_t y, const std::u16string& text, int32_t height,
                              uint32_t colorref, int32_t shadowPercent, bool antialias, bool rightAlign) {
    ITextRasterizer* raster = GetTextRasterizer();
    // Without a rasterizer, or with an empty text, nothing is drawn and no error is reported.
    if (!raster || text.empty()) return;
    // For smooth edges the text is drawn three times as large and then reduced by the layers;
    // without antialiasing it is drawn at its final size.
    const int32_t s = antialias ? 3 : 1;
    TextFont font;
    font.height = s * height;
    font.weight = 400;
    int32_t W = 0, H = 0;
    if (!raster->Measure(text, font, W, H) || W <= 0 || H <= 0) return;
    // The size on the target, rounded down: a measured width of 100 gives 33. A text that shrinks
    // to nothing is left out.
    const int32_t w = W / s, h = H / s;
    if (w <= 0 || h <= 0) return;
    // With rightAlign x is the right edge of the text, not the left.
    const int32_t outX = rightAlign ? x - w : x;
    // The background colour that is made transparent afterwards. It must differ from the text
    // colour, or the letters would vanish with it: red is used, and green for red text.
    const uint32_t keyRef = (colorref & 0xFFFFFF) == 0x0000FF ? 0x00FF00u : 0x0000FFu;
    CBitmap work(W + 1, H + 1);
    PixelSurface ws = work.Surface();
    PixelBuffer32 read(W + 1, H + 1);
    CDrawObj canvas;
    if (shadowPercent != 0) {
        // The shadow is the same text in black on the key colour, read back with the key removed.
        // It is black, so the red or green key cannot collide with it.
        FillPixels(keyRef, read.Data(), W + 1, H + 1);
        WritePixels(ws, 0, 0, W + 1, H + 1, read.Data());
        raster->Draw(ws, 0, 0, text, font, 0);
        ReadPixels(ws, 0, 0, W + 1, H + 1, read.Data(), keyRef);
        canvas.SetLayer(1, w, h, shadowPercent / 100.0, 2, W + 1, H + 1, read.Data(), true);
    }
    FillPixels(keyRef, read.Data(), W + 1, H + 1);
    WritePixels(ws, 0, 0, W + 1, H + 1, read.Data());
    raster->Draw(ws, 0, 0, text, font, colorref);
    ReadPixels(ws, 0, 0, W + 1, H + 1, read.Data(), keyRef);
    canvas.SetLayer(2, w, h, 1.0, 0, W + 1, H + 1, read.Data(), true);
    canvas.CreateCanvas(w, h);
    PixelBuffer32 under(w, h);
    // Takes the current picture under the text as the lowest layer, so that the letters blend with
    // what is already there.
    ReadPixels(dc, outX, y, w, h, under.Data(), kNoKeyColor);
    canvas.SetLayer(0, w, h, 1.0, 0, w, h, under.Data(), true);
    canvas.DrawLayer(0, 0, 0, 0, 0, -1, -1, false);
    // Drawn after the background and before the text, so the letters cover their own shadow.
    if (shadowPercent != 0) canvas.DrawLayer(1, 1, 1, 0, 0, -1, -1, false);
    canvas.DrawLayer(2, 0, 0, 0, 0, -1, -1, false);
    // Goes back to the place from which the background was read.
    canvas.BlitCanvas(dc, outX, y);
}

void CBmpUtil::DrawBitmap(PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, const CBitmap* bitmap) {
    if (!bitmap || bitmap->IsNull()) return;
    // Surface is needed for the blend and is not available on a const bitmap, so a copy is used
    // and the caller's bitmap stays untouched.
    CBitmap copy = *bitmap;
    BlendDC(dc, x, y, cx, cy, copy.Surface(), bitmap->Width(), bitmap->Height(), 1.0, kNoKeyColor);
}

// ---------------------------------------------------------------- bitmaps

void CBmpUtil::CreateScreenBitmap(CBitmap* bitmap, int32_t width, int32_t height) {
    if (bitmap) bitmap->Create(width, height);
}

void CBmpUtil::CreateBitmapFromPixels(CBitmap* bitmap, int32_t width, int32_t height, const uint32_t* buffer) {
    if (!bitmap) return;
    bitmap->Create(width, height);
    PixelSurface s = bitmap->Surface();
    // Blended and not copied: words with top byte 0 leave the pixel as Create made it, and partly
    // transparent ones mix with it.
    BlendPixels(s, 0, 0, width, height, buffer, 1.0);
}

void CBmpUtil::CopyBitmap(const CBitmap& source, CBitmap* dest) {
    if (dest && dest != &source) *dest = source;
}

void CBmpUtil::ResizeBitmap(const CBitmap& source, CBitmap* dest, int32_t width, int32_t height) {
    if (!dest) return;
    // The result is built separately and moved at the end, so dest may be the source itself. A
    // null source still gives a bitmap created with the requested size.
    CBitmap result(width, height);
    if (!source.IsNull() && !result.IsNull())
        Resample(source.Data(), source.Width(), source.Height(), result.Data(), result.Width(), result.Height());
    *dest = std::move(result);
}

void CBmpUtil::FitOnWhite(const CBitmap& picture, uint32_t key, CBitmap* dest, int32_t width, int32_t height) {
    if (!dest) return;
    CBitmap result(width, height);
    // White first, so that key pixels of the picture, which are not drawn, show white.
    std::fill(result.Data(), result.Data() + static_cast<size_t>(result.Width()) * result.Height(), 0xFFFFFFu);
    if (!picture.IsNull() && !result.IsNull()) {
        PixelSurface canvas = result.Surface();
        // The cast only serves to build a surface; it is passed as the source of the blend, which
        // reads it and does not write.
        const PixelSurface source{const_cast<uint32_t*>(picture.Data()), picture.Width(), picture.Height(),
                                  picture.Width()};
        // The picture is stretched to the full target, so its proportions are not kept.
        BlendDC(canvas, 0, 0, result.Width(), result.Height(), source, picture.Width(), picture.Height(), 1.0, key);
    }
    *dest = std::move(result);
}

void CBmpUtil::ReplaceColor(const CBitmap& source, CBitmap* dest, uint32_t oldColorref, uint32_t newColorref) {
    if (!dest) return;
    CBitmap result(source.Width(), source.Height());
    ReplaceColorPixels(source.Data(), result.Data(), source.Width(), source.Height(), oldColorref, newColorref);
    *dest = std::move(result);
}

uint32_t CBmpUtil::FindUnusedColor(const CBitmap* bitmap, int32_t count, const uint32_t* colorrefs) {
    // One mark for each colour at 5 bits per channel, 32 * 32 * 32 cells. The lowest three bits
    // are ignored, so a colour also blocks its close neighbours.
    std::vector<uint8_t> used(32768, 0);
    for (int32_t i = 0; colorrefs && i < count; ++i) {
        const uint32_t c = colorrefs[i];
        // Colour arguments and pixels have red and blue in opposite places, but both loops build
        // the same index: blue * 1024 + green * 32 + red.
        used[((c >> 19) & 31) * 1024 + ((c >> 11) & 31) * 32 + ((c >> 3) & 31)] = 1;
    }
    if (bitmap && !bitmap->IsNull()) {
        const size_t n = static_cast<size_t>(bitmap->Width()) * bitmap->Height();
        const uint32_t* p = bitmap->Data();
        for (size_t i = 0; i < n; ++i) {
            const uint32_t red = (p[i] >> 16) & 0xFF, green = (p[i] >> 8) & 0xFF, blue = p[i] & 0xFF;
            used[(blue >> 3) * 1024 + (green >> 3) * 32 + (red >> 3)] = 1;
        }
    }
    // The first free cell is turned back into a colour argument with the low bits 0: cell 33 has
    // red 1 and green 1 and gives 0x000808.
    for (uint32_t i = 0; i < 32768; ++i)
        if (!used[i]) return ((i & 31) * 8) | ((((i >> 5) & 31) * 8) << 8) | ((((i >> 10) & 31) * 8) << 16);
    // With every cell in use the answer is 0, the same value as for a free black cell.
    return 0;
}

void CBmpUtil::ReadBitmapPixels(const CBitmap* bitmap, int32_t cx, int32_t cy, uint32_t* buffer, uint32_t key) {
    if (!bitmap) return;
    CBitmap& b = const_cast<CBitmap&>(*bitmap);
    // The cast above is needed only because Surface is not const; the pixels are just read. Places
    // beyond the bitmap come out as 0.
    ReadPixels(b.Surface(), 0, 0, cx, cy, buffer, key);
}

uint32_t CBmpUtil::ColorTo15Bit(uint32_t c) {
    // The same cell number that FindUnusedColor uses for a colour argument: 0x0000FF gives 31. The
    // top byte is ignored.
    return ((c >> 16 & 0xFF) >> 3) * 1024 + ((c >> 8 & 0xFF) >> 3) * 32 + ((c & 0xFF) >> 3);
}

// Compares the whole word, so the argument must have a top byte of 0 for red to be recognised.
uint32_t CBmpUtil::PickKeyColor(uint32_t colorref) { return colorref == 0x0000FF ? 0x00FF00u : 0x0000FFu; }

uint32_t CBmpUtil::PickKeyColor3(uint32_t c1, uint32_t c2, uint32_t c3) {
    // Four candidates against three colours: at least one is always free, and the order decides
    // which is taken.
    for (uint32_t k : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu})
        if (k != c1 && k != c2 && k != c3) return k;
    return 0xFFFF00u;
}

// ---------------------------------------------------------------- picture files

int64_t CBmpUtil::BmpImageBytes(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    // 54 bytes of headers and rows filled to multiples of 4: 5 by 2 pixels give 54 + 16 * 2 = 86.
    // Counted in 64 bits, so large sizes do not overflow.
    return 54 + (3 * int64_t{width} + 3) / 4 * 4 * int64_t{height};
}

int32_t CBmpUtil::MakeBmpImage(const CBitmap& bitmap, std::vector<uint8_t>& image) {
    image.clear();
    if (bitmap.IsNull()) return 0;
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const size_t stride = static_cast<size_t>(3 * w + 3) / 4 * 4;
    const size_t imageSize = stride * h;
    // The size is returned as int32_t, so a larger image is refused with 0 and an empty vector.
    if (imageSize + 54 > static_cast<size_t>(INT32_MAX)) return 0;
    // Filled with 0, which already settles the fields not written below, such as no compression
    // and no colour table, and the filler at the row ends.
    image.assign(54 + imageSize, 0);
    uint8_t* p = image.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<uint32_t>(54 + imageSize));
    Put32(p + 10, 54);
    Put32(p + 14, 40);
    Put32(p + 18, static_cast<uint32_t>(w));
    // A positive height declares the rows as stored from the bottom up, which the loop below has
    // to match.
    Put32(p + 22, static_cast<uint32_t>(h));
    Put16(p + 26, 1);
    Put16(p + 28, 24);
    Put32(p + 34, static_cast<uint32_t>(imageSize));
    for (int32_t y = 0; y < h; ++y) {
        // The top row of the bitmap goes to the end of the image.
        uint8_t* row = p + 54 + stride * (h - 1 - y);
        const uint32_t* src = bitmap.Data() + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < w; ++x) {
            row[3 * x] = static_cast<uint8_t>(src[x]);
            row[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(src[x] >> 16);
        }
    }
    return static_cast<int32_t>(image.size());
}

bool CBmpUtil::DecodeBmpImage(const uint8_t* data, size_t size, CBitmap* bitmap) {
    if (!bitmap) return false;
    // Every refusal of the data leaves the placeholder picture in bitmap, so the caller has
    // something to show even when it gets false.
    auto fail = [&] {
        MakePlaceholder(bitmap);
        return false;
    };
    if (!data || size < 14 + 40 || data[0] != 'B' || data[1] != 'M') return fail();
    const uint32_t offBits = Le32(data + 10);
    const uint32_t n = Le32(data + 14);
    // The header names its own length. At least 40 bytes are needed for the fields read below, and
    // the end must lie within the data.
    if (n < 40 || n > 1024 || 14 + static_cast<size_t>(n) > size) return fail();
    const uint8_t* hdr = data + 14;
    const int32_t width = static_cast<int32_t>(Le32(hdr + 4));
    const int32_t height = static_cast<int32_t>(Le32(hdr + 8));
    const uint16_t planes = Le16(hdr + 12), bpp = Le16(hdr + 14);
    const uint32_t compression = Le32(hdr + 16);
    uint32_t colorsUsed = Le32(hdr + 32);
    if (compression != 0 || planes != 1) return fail();
    // Rows stored top-down (negative height) are not accepted, as before.
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return fail();
    if (int64_t{width} * height > kMaxPicturePixels) return fail();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return fail();
    // A count of 0 means the full table for the depth, for example 16 colours at 4 bits.
    if (colorsUsed == 0 && bpp <= 8) colorsUsed = 1u << bpp;
    // The limit is the size of the palette array. It also holds for depths above 8, where a table
    // may be present and is stepped over.
    if (colorsUsed > 256) return fail();
    size_t pos = 14 + static_cast<size_t>(n);
    if (pos + static_cast<size_t>(colorsUsed) * 4 > size) return fail();
    std::array<uint32_t, 256> palette{};
    for (uint32_t i = 0; i < colorsUsed; ++i) {
        const uint8_t* q = data + pos + 4 * i;
        // Entries are stored as blue, green, red and a fourth byte, which is ignored.
        palette[i] = static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[0];
    }
    pos += static_cast<size_t>(colorsUsed) * 4;
    // Writers that leave a gap before the rows say so in the offset field.
    if (offBits > pos && offBits < size) pos = offBits;
    // Rows are filled to 32 bits: 10 pixels at 1 bit take 4 bytes. The total is compared with the
    // data before anything is created, so the loops stay within it.
    const uint64_t stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
    const uint64_t need = stride * static_cast<uint64_t>(height);
    if (pos + need > size) return fail();

    CBitmap out(width, height);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = data + pos + stride * static_cast<uint64_t>(height - 1 - y);
        uint32_t* dst = out.Data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t c = 0;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const uint32_t bit = static_cast<uint32_t>(x) * bpp;
                // The leftmost pixel sits in the highest bits of a byte: x = 3 at 4 bits starts at
                // bit 12, so it is the lower half of byte 1, with a shift of 0.
                const uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // A pixel may name a colour beyond a short table; it becomes black.
                c = index < colorsUsed ? palette[index] : 0;
                break;
            }
            case 16: {
                const uint32_t v = Le16(row + 2 * x);
                const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                // Five bits are widened by repeating the upper ones below, so that 31 gives 255
                // and 0 stays 0; 16 gives 132.
                c = ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
                break;
            }
            case 24:
                c = static_cast<uint32_t>(row[3 * x + 2]) << 16 | static_cast<uint32_t>(row[3 * x + 1]) << 8 |
                    row[3 * x];
                break;
            // Only 32 bits remain here; the fourth byte is dropped and not used as transparency.
            default: c = Le32(row + 4 * x) & 0xFFFFFF; break;
            }
            dst[x] = c;
        }
    }
    *bitmap = std::move(out);
    return true;
}

void CBmpUtil::MakePlaceholder(CBitmap* bitmap) {
    if (!bitmap) return;
    bitmap->Create(64, 64);
    PixelBuffer32 fill(64, 64);
    // The colour argument has red in its low byte, so this is a light red: red 255, green and blue
    // 128.
    FillPixels(0x8080FF, fill.Data(), 64, 64);
    PixelSurface s = bitmap->Surface();
    WritePixels(s, 0, 0, 64, 64, fill.Data());
    // Written after the fill, because the text blends with what lies under it. If no rasterizer is
    // set, the plain coloured square remains.
    DrawSmoothText(s, 0, 22, u" No Data ", 16, 0xFFFFFF, 100, true, false);
}
