/*
 * Builds pictures in numbered layers and blends them onto one canvas, which can then be copied to
 * a surface. The builders lead to SetLayer, which replaces a picture, or OverlayLayer, which
 * composites onto the one already there. The draw calls take a layer through WaitLayerReady, read
 * it with the mutex free and give it back through UnlockLayer. A layer's flag byte serves as its
 * lock: busy keeps other threads out, valid lets draws in, and one condition variable serves the
 * waiters of every layer. Opacity sits in the top byte on a scale where 128 is full, so a shift by
 * 7 does the division.
 */
#include "game/graphics/DrawObj.h"

#include <algorithm>
#include <vector>

#include "game/graphics/BmpUtil.h"
#include "game/graphics/TextRasterizer.h"

namespace {

inline uint32_t SaturatedChannel(uint32_t v) { return v > 255 ? 255u : v; }

// Source-over on the 128 scale for premultiplied words: the destination keeps
// (128 - source opacity) / 128 of itself, rounded down per channel.
inline uint32_t Composite(uint32_t s, uint32_t d) {
    const uint32_t sa = s >> 24;
    // Opacity above 128 counts as full; without the test the unsigned subtraction would wrap to a
    // huge weight.
    const uint32_t h = sa >= 128 ? 0 : 128 - sa;
    const uint32_t da = d >> 24;
    // Opacity combines as the colours do: source 64 over destination 128 gives 64 + (128 * 64 >>
    // 7) = 128, so an opaque destination stays opaque.
    const uint32_t na = sa + ((da * h) >> 7);
    // Each channel is scaled in place and masked again, because the shift pushes its low bits into
    // the channel below. The largest product, 0xFF0000 * 128, still fits in 32 bits.
    const uint32_t reduced = ((((d & 0xFF0000) * h) >> 7) & 0xFF0000) | ((((d & 0xFF00) * h) >> 7) & 0xFF00) |
                             ((((d & 0xFF) * h) >> 7) & 0xFF);
    // The channels are added as one word without a clamp. That holds for premultiplied sources,
    // where a channel is at most 255 * sa / 128; a brighter one would carry into its neighbour.
    return (na << 24) + reduced + (s & 0xFFFFFF);
}

// Scales a source word by b / 128 per channel and its opacity by the factor.
inline uint32_t ScaleWord(uint32_t s, uint32_t b, double factor) {
    // The opacity is scaled while still in the top byte and then shifted down. With factor 0.5 (b
    // = 64) the word 0x80FF0000 becomes 0x407F0000: opacity 128 to 64, red 255 * 64 >> 7 = 127. A
    // factor from 0 to 1 keeps the product within 32 bits.
    const uint32_t a = static_cast<uint32_t>(static_cast<double>(s & 0xFF000000u) * factor) >> 24;
    const uint32_t r = (((s >> 16) & 0xFF) * b >> 7) & 0xFF;
    const uint32_t g = (((s >> 8) & 0xFF) * b >> 7) & 0xFF;
    const uint32_t bl = ((s & 0xFF) * b >> 7) & 0xFF;
    return a << 24 | r << 16 | g << 8 | bl;
}

constexpr double kTintScale = 0.00392156862745098; // 1 / 255

} // namespace

// The layers start with flags 0, neither busy nor valid, so a draw of a layer that was never built
// waits until some thread makes it valid. The canvas stays null until CreateCanvas.
CDrawObj::CDrawObj() : layers_(new Layer[kDrawObjLayers]) {}

CDrawObj::~CDrawObj() {
    for (int32_t i = 0; i < kDrawObjLayers; ++i) {
        // Waits for a thread that still holds this layer, so its pixels are not freed in the
        // middle of a draw.
        LockLayer(i);
        layers_[i].pixels.reset();
        layers_[i].width = layers_[i].height = 0;
        ReleaseLayer(i, 0);
    }
}

// Replaces the canvas with a zeroed one, which is black; the old contents are lost. If either side
// is zero or negative, both become 0 and the buffer null, and the drawing code then does nothing.
// No lock is taken, so no other thread may be using the canvas during the call.
void CDrawObj::CreateCanvas(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) width = height = 0;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    canvas_.reset(n ? new uint32_t[n]() : nullptr);
    canvasWidth_ = width;
    canvasHeight_ = height;
}

// ---------------------------------------------------------------- locking

void CDrawObj::LockLayer(int32_t layer) {
    // The mutex is held just long enough to set the bit; the bit then stands for ownership until
    // it is cleared. It records no owner, so a thread that locks a layer it already holds waits
    // for itself. Valid is not looked at, which lets builders take unfinished layers.
    std::unique_lock lock(mutex_);
    Layer& l = layers_[layer];
    changed_.wait(lock, [&] { return !(l.flags & LAYER_BUSY); });
    l.flags |= LAYER_BUSY;
}

void CDrawObj::UnlockLayer(int32_t layer) {
    {
        std::lock_guard lock(mutex_);
        // Clears busy alone, so the layer keeps the valid state it had.
        layers_[layer].flags &= static_cast<uint8_t>(~LAYER_BUSY);
    }
    // Waiters for different layers share one condition variable. Waking a single thread could pick
    // one whose layer did not change and leave the right one asleep.
    changed_.notify_all();
}

// Gives up a held layer and sets its valid state in the same step, since the whole flag byte is
// replaced. No waiter can see the layer free but with its former valid bit.
void CDrawObj::ReleaseLayer(int32_t layer, uint8_t newFlags) {
    {
        std::lock_guard lock(mutex_);
        layers_[layer].flags = newFlags;
    }
    changed_.notify_all();
}

void CDrawObj::SetLayerValid(int32_t layer, bool valid) {
    {
        std::lock_guard lock(mutex_);
        uint8_t& f = layers_[layer].flags;
        // Busy is left as it is, so this works on a held layer without releasing it.
        f = valid ? static_cast<uint8_t>(f | LAYER_VALID) : static_cast<uint8_t>(f & ~LAYER_VALID);
    }
    changed_.notify_all();
}

// Entry to the draw calls: sleeps until drawing is not paused and the layer is both free and
// valid, then takes it. Testing and setting happen under the same mutex, so two threads cannot
// both get the layer. Each call needs a matching UnlockLayer.
void CDrawObj::WaitLayerReady(int32_t layer) {
    std::unique_lock lock(mutex_);
    Layer& l = layers_[layer];
    changed_.wait(lock, [&] { return paused_ == 0 && !(l.flags & LAYER_BUSY) && (l.flags & LAYER_VALID); });
    l.flags |= LAYER_BUSY;
}

void CDrawObj::SetPaused(int32_t value) {
    {
        std::lock_guard lock(mutex_);
        // The value is stored, not counted: any nonzero value pauses, and a single 0 ends the
        // pause however often it was set. LockLayer ignores it, so layers can be built while draws
        // wait. A draw that already has its layers runs on.
        paused_ = value;
    }
    changed_.notify_all();
}

uint8_t CDrawObj::GetLayerFlags(int32_t layer) const {
    std::lock_guard lock(mutex_);
    // A snapshot: another thread may change the flags as soon as the mutex is released.
    return layers_[layer].flags;
}

void CDrawObj::GetCanvasSize(int32_t& width, int32_t& height) const {
    width = canvasWidth_;
    height = canvasHeight_;
}

void CDrawObj::GetLayerSize(int32_t layer, int32_t& width, int32_t& height) const {
    std::lock_guard lock(mutex_);
    width = layers_[layer].width;
    height = layers_[layer].height;
}

uint32_t* CDrawObj::GetLayerPixels(int32_t layer) const {
    std::lock_guard lock(mutex_);
    // The mutex covers the reading of the pointer, not the use of the pixels. Hold the layer with
    // LockLayer while using them, because a replacement or FreeLayer on another thread frees the
    // buffer.
    return layers_[layer].pixels.get();
}

// ---------------------------------------------------------------- building

void CDrawObj::SetLayer(int32_t layer, int32_t width, int32_t height, double factor, int32_t blurRadius,
                        int32_t sourceWidth, int32_t sourceHeight, const uint32_t* source, bool makeValid) {
    // Waits for a running draw or build of this layer before touching its picture.
    LockLayer(layer);
    {
        // Valid goes now; busy stays until the new picture is complete, so that no
        // draw and no other replacement touches it half-built.
        std::lock_guard lock(mutex_);
        layers_[layer].flags = LAYER_BUSY;
    }
    Layer& l = layers_[layer];
    try {
        l.pixels.reset();
        // A layer is at least 1 x 1, so a size of zero or less still gives a buffer to resample
        // into.
        l.width = width > 0 ? width : 1;
        l.height = height > 0 ? height : 1;
        // The buffer must be zeroed: composited over a zero word, a source word comes out
        // unchanged. Without a source the layer simply stays transparent.
        l.pixels.reset(new uint32_t[static_cast<size_t>(l.width) * l.height]());
        // Passes false for makeValid, because valid is set below together with the release of
        // busy.
        OverlayLayer(layer, factor, blurRadius, sourceWidth, sourceHeight, source, false);
    } catch (...) {
        // Memory ran out: the layer is given back empty and valid, so that no draw
        // waits for a picture that will not come.
        l.pixels.reset();
        l.width = l.height = 0;
        ReleaseLayer(layer, LAYER_VALID);
        throw;
    }
    ReleaseLayer(layer, makeValid ? LAYER_VALID : 0);
}

void CDrawObj::OverlayLayer(int32_t layer, double factor, int32_t blurRadius, int32_t sourceWidth, int32_t sourceHeight,
                            const uint32_t* source, bool makeValid) {
    // Takes no lock itself. SetLayer calls it with busy held, and SetTextLayer calls it while the
    // layer is not yet valid, which keeps draws away. A direct caller has to see that no other
    // thread uses the layer.
    Layer& l = layers_[layer];
    if (source && sourceWidth > 0 && sourceHeight > 0 && l.pixels) {
        const size_t sn = static_cast<size_t>(sourceWidth) * sourceHeight;
        // Works on a copy, so the caller's source words are not changed by the scaling.
        std::vector<uint32_t> work(source, source + sn);
        // The factor on the 128 scale, rounded down: 0.3 gives 38. A factor of 1.0 gives exactly
        // 128 and skips the pass.
        const uint32_t b = static_cast<uint32_t>(factor * 128.0);
        if (b != 128)
            for (uint32_t& w : work) w = ScaleWord(w, b, factor);
        // The source is stretched to the layer's size, not placed at its own. Blurring comes after
        // this, so the radius counts layer pixels whatever size the source had.
        if (sourceWidth != l.width || sourceHeight != l.height) {
            std::vector<uint32_t> scaled(static_cast<size_t>(l.width) * l.height);
            CBmpUtil::Resample(work.data(), sourceWidth, sourceHeight, scaled.data(), l.width, l.height);
            work.swap(scaled);
        }
        // Only the low eight bits are kept, so a radius has to lie within 0 to 255; 0 means no
        // blur.
        const uint8_t radius = static_cast<uint8_t>(blurRadius);
        if (radius != 0) {
            std::vector<uint32_t> blurred(work.size());
            CBmpUtil::BoxBlur(work.data(), l.width, l.height, radius, blurred.data());
            work.swap(blurred);
        }
        uint32_t* d = l.pixels.get();
        for (size_t i = 0; i < work.size(); ++i) d[i] = Composite(work[i], d[i]);
    }
    if (makeValid) SetLayerValid(layer, true);
}

uint32_t* CDrawObj::AttachLayerPixels(int32_t layer, int32_t width, int32_t height,
                                      std::unique_ptr<uint32_t[]> pixels) {
    // Waits until no draw is reading the old picture, which the assignment below frees.
    LockLayer(layer);
    Layer& l = layers_[layer];
    l.pixels = std::move(pixels);
    // A null buffer gives a layer of 0 x 0 that is still marked valid, so draws of it return at
    // once with nothing drawn.
    l.width = l.pixels ? width : 0;
    l.height = l.pixels ? height : 0;
    uint32_t* result = l.pixels.get();
    ReleaseLayer(layer, LAYER_VALID);
    return result;
}

void CDrawObj::FillBackground(int32_t width, int32_t height, uint32_t colorref) {
    PixelBuffer32 fill(width, height);
    CBmpUtil::FillPixels(colorref, fill.Data(), width, height);
    // Layer 0 is the one RestoreBackground and RestoreCellBackground copy from.
    SetLayer(0, width, height, 1.0, 0, width, height, fill.Data(), true);
}

void CDrawObj::SetLayerFromBitmap(int32_t layer, int32_t width, int32_t height, int32_t blurRadius, uint32_t key,
                                  const CBitmap& bitmap, bool makeValid) {
    const int32_t bw = bitmap.Width(), bh = bitmap.Height();
    PixelBuffer32 read(bw, bh);
    CBmpUtil::ReadBitmapPixels(&bitmap, bw, bh, read.Data(), key);
    // One negative side is enough to select the bitmap's own size for both. A zero is not replaced
    // here; SetLayer turns it into 1.
    if (width < 0 || height < 0) {
        width = bw;
        height = bh;
    }
    SetLayer(layer, width, height, 1.0, blurRadius, bw, bh, read.Data(), makeValid);
}

void CDrawObj::OverlayBitmap(int32_t layer, uint32_t key, const CBitmap& bitmap) {
    const int32_t bw = bitmap.Width(), bh = bitmap.Height();
    PixelBuffer32 read(bw, bh);
    CBmpUtil::ReadBitmapPixels(&bitmap, bw, bh, read.Data(), key);
    // Marks the layer valid when done, so this can be the last step after a build that passed
    // makeValid as false.
    OverlayLayer(layer, 1.0, 0, bw, bh, read.Data(), true);
}

void CDrawObj::SetLayerFromDC(int32_t layer, int32_t width, int32_t height, double factor, int32_t blurRadius,
                              uint32_t key, int32_t cx, int32_t cy, const PixelSurface& dc, int32_t x, int32_t y,
                              bool makeValid) {
    PixelBuffer32 read(cx, cy);
    CBmpUtil::ReadPixels(dc, x, y, cx, cy, read.Data(), key);
    SetLayer(layer, width, height, factor, blurRadius, read.Width(), read.Height(), read.Data(), makeValid);
}

void CDrawObj::OverlayFromDC(int32_t layer, double factor, int32_t blurRadius, uint32_t key, int32_t cx, int32_t cy,
                             const PixelSurface& dc, bool makeValid) {
    PixelBuffer32 read(cx, cy);
    CBmpUtil::ReadPixels(dc, 0, 0, cx, cy, read.Data(), key);
    OverlayLayer(layer, factor, blurRadius, read.Width(), read.Height(), read.Data(), makeValid);
}

void CDrawObj::SetTextLayer(int32_t layer, const std::u16string& text, int32_t width, int32_t height, int32_t weight,
                            bool italic, bool supersample, int32_t shadowPercent) {
    ITextRasterizer* raster = GetTextRasterizer();
    // With supersampling the text is drawn three times as large and shrunk by the resampling in
    // OverlayLayer, which smooths its edges.
    const int32_t s = supersample ? 3 : 1;
    const int32_t chars = static_cast<int32_t>(text.size());
    TextFont font;
    font.height = s * height;
    // Average character width that fits the text into the wanted width: 5 characters in 100 pixels
    // at triple size give 300 / 5 = 60.
    font.width = chars > 0 ? (s * width) / chars : 0;
    font.weight = weight;
    font.italic = italic;
    int32_t cx = 0, cy = 0;
    if (!raster || chars == 0 || !raster->Measure(text, font, cx, cy) || cx <= 0 || cy <= 0) {
        // Nothing can be drawn: leave an empty, valid layer so that no draw waits on it.
        SetLayer(layer, width, height, 1.0, 0, 0, 0, nullptr, true);
        return;
    }
    // The margin makes room for the shadow, which is shifted by m to the right and down. A
    // measured height of 48 gives m = 3 and H = 51, so a supersampled layer is 17 rows high. The
    // layer's size thus follows the measured text, not the width and height passed in.
    const int32_t m = cy / 16;
    int32_t W = cx + m;
    // Slanted letters lean past the measured width, so half an average character is added: W = 303
    // with 5 characters grows by 30 to 333.
    if (italic) W = static_cast<int32_t>(W + (W / chars) * 0.5);
    const int32_t H = cy + m;
    CBitmap work(W, H);
    PixelSurface ws = work.Surface();
    PixelBuffer32 read(W, H);
    // Red is the key colour that tells background from text. The shadow is drawn in black and the
    // text in white, so neither is taken for the key.
    constexpr uint32_t kRed = 0x0000FF;
    CBmpUtil::FillPixels(kRed, read.Data(), W, H);
    CBmpUtil::WritePixels(ws, 0, 0, W, H, read.Data());
    raster->Draw(ws, m, m, text, font, 0);
    CBmpUtil::ReadPixels(ws, 0, 0, W, H, read.Data(), kRed);
    // First the shadow, faded to shadowPercent and blurred. The layer is left not valid, so no
    // draw can show the shadow without its text.
    SetLayer(layer, W / s, H / s, shadowPercent * 0.01, 2, W, H, read.Data(), false);
    // The surface still holds the shadow text, so it is filled with the key again before the white
    // text is drawn.
    CBmpUtil::FillPixels(kRed, read.Data(), W, H);
    CBmpUtil::WritePixels(ws, 0, 0, W, H, read.Data());
    raster->Draw(ws, 0, 0, text, font, 0xFFFFFF);
    CBmpUtil::ReadPixels(ws, 0, 0, W, H, read.Data(), kRed);
    // The text goes over the shadow at full strength and unshifted, and the layer becomes valid.
    OverlayLayer(layer, 1.0, 0, W, H, read.Data(), true);
}

void CDrawObj::FreeLayer(int32_t layer) {
    LockLayer(layer);
    Layer& l = layers_[layer];
    l.pixels.reset();
    l.width = l.height = 0;
    // Valid is cleared too, so later draws of this layer wait until it is built again.
    ReleaseLayer(layer, 0);
}

void CDrawObj::MoveLayer(int32_t destLayer, int32_t sourceLayer) {
    if (destLayer == sourceLayer) return; // taking the same layer twice would wait for ever
    // Empties the destination and clears its valid bit, so draws wait for the new picture instead
    // of showing the old one.
    FreeLayer(destLayer);
    LockLayer(destLayer);
    // Both layers are now held at once, so two threads must not move between the same pair in
    // opposite directions: each would wait for the other.
    LockLayer(sourceLayer);
    Layer& d = layers_[destLayer];
    Layer& s = layers_[sourceLayer];
    d.pixels = std::move(s.pixels);
    d.width = s.width;
    d.height = s.height;
    s.width = s.height = 0;
    // The source keeps its valid bit although it is empty now, so draws of it do nothing instead
    // of waiting.
    UnlockLayer(sourceLayer);
    // The destination becomes valid whether or not the source was.
    ReleaseLayer(destLayer, LAYER_VALID);
}

// Hands the buffer over to the caller and leaves layer 1 empty, with its valid bit as it was. The
// size is reset as well, so a caller that needs it must ask GetLayerSize first.
std::unique_ptr<uint32_t[]> CDrawObj::TakeLayer1Pixels() {
    LockLayer(1);
    Layer& l = layers_[1];
    std::unique_ptr<uint32_t[]> out = std::move(l.pixels);
    l.width = l.height = 0;
    UnlockLayer(1);
    return out;
}

// ---------------------------------------------------------------- drawing

void CDrawObj::DrawHeld(const Layer& l, int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t width,
                        int32_t height, const uint32_t* tint) {
    // The caller must hold the layer; nothing is locked here.
    if (!l.pixels || !canvas_) return;
    // Columns and rows that lie both on the canvas and inside the layer.
    const int64_t i0 = std::max<int64_t>({int64_t{x}, 0, int64_t{x} - sourceX});
    const int64_t i1 = std::min<int64_t>({int64_t{x} + width, canvasWidth_, int64_t{x} - sourceX + l.width});
    const int64_t j0 = std::max<int64_t>({int64_t{y}, 0, int64_t{y} - sourceY});
    const int64_t j1 = std::min<int64_t>({int64_t{y} + height, canvasHeight_, int64_t{y} - sourceY + l.height});
    double tf[3] = {1, 1, 1};
    if (tint) {
        // The tint has red in its low byte, while layer words have red in bits 16 to 23, hence the
        // crossed order of shifts below.
        tf[0] = (*tint & 0xFF) * kTintScale;         // red
        tf[1] = ((*tint >> 8) & 0xFF) * kTintScale;  // green
        tf[2] = ((*tint >> 16) & 0xFF) * kTintScale; // blue
    }
    for (int64_t j = j0; j < j1; ++j) {
        uint32_t* dst = canvas_.get() + j * canvasWidth_;
        // The offset is built in so that src can be indexed with the canvas column, like dst.
        const uint32_t* src = l.pixels.get() + (sourceY + j - y) * l.width + (sourceX - x);
        for (int64_t i = i0; i < i1; ++i) {
            uint32_t s = src[i];
            if (tint) {
                const uint32_t r = static_cast<uint32_t>(((s >> 16) & 0xFF) * tf[0]);
                const uint32_t g = static_cast<uint32_t>(((s >> 8) & 0xFF) * tf[1]);
                const uint32_t b = static_cast<uint32_t>((s & 0xFF) * tf[2]);
                // The opacity is kept: a tint of 0x0000FF removes green and blue but leaves the
                // shape as it was.
                s = (s & 0xFF000000u) | r << 16 | g << 8 | b;
            }
            const uint32_t a = s >> 24;
            if (a >= 128) {
                // Nothing of the canvas shows through. The top byte is cleared because canvas
                // words carry no opacity.
                dst[i] = s & 0xFFFFFF;
                continue;
            }
            const uint32_t h = 128 - a;
            const uint32_t d = dst[i];
            // The source is already premultiplied, so only the canvas is weighted. Source red 100
            // at opacity 64 over canvas red 200 gives 100 + (200 * 64 >> 7) = 200. The clamp keeps
            // a too bright source from spilling into the next channel.
            const uint32_t r = SaturatedChannel(((s >> 16) & 0xFF) + ((((d >> 16) & 0xFF) * h) >> 7));
            const uint32_t g = SaturatedChannel(((s >> 8) & 0xFF) + ((((d >> 8) & 0xFF) * h) >> 7));
            const uint32_t b = SaturatedChannel((s & 0xFF) + (((d & 0xFF) * h) >> 7));
            dst[i] = r << 16 | g << 8 | b;
        }
    }
}

void CDrawObj::RestoreBackground(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The caller holds the layer it is drawing. If that is layer 0, waiting for it again would
    // never end.
    if (layer == 0) return;
    WaitLayerReady(0);
    // The position is used as the source offset too, so each background pixel returns to its own
    // place.
    DrawHeld(layers_[0], x, y, x, y, width, height, nullptr);
    UnlockLayer(0);
}

void CDrawObj::DrawLayer(int32_t layer, int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t width,
                         int32_t height, bool restoreBackground) {
    // The size is read after this wait, because a rebuild on another thread can change it until
    // the layer is held.
    WaitLayerReady(layer);
    const Layer& l = layers_[layer];
    // A negative width selects the whole layer and overrides height as well. A negative height
    // alone leaves no rows to draw.
    if (width < 0) {
        width = l.width;
        height = l.height;
    }
    if (restoreBackground) RestoreBackground(layer, x, y, width, height);
    DrawHeld(l, x, y, sourceX, sourceY, width, height, nullptr);
    UnlockLayer(layer);
}

void CDrawObj::DrawLayerAt(int32_t layer, int32_t x, int32_t y, bool restoreBackground) {
    DrawLayer(layer, x, y, 0, 0, -1, -1, restoreBackground);
}

void CDrawObj::DrawLayerTinted(int32_t layer, int32_t x, int32_t y, uint32_t tintColorref, bool restoreBackground) {
    WaitLayerReady(layer);
    const Layer& l = layers_[layer];
    if (restoreBackground) RestoreBackground(layer, x, y, l.width, l.height);
    DrawHeld(l, x, y, 0, 0, l.width, l.height, &tintColorref);
    UnlockLayer(layer);
}

// Darkens the canvas through the layer's opacity; the layer's colours are not used.
void CDrawObj::DrawLayerShadow(int32_t layer, int32_t x, int32_t y, double keepFactor, bool restoreBackground) {
    WaitLayerReady(layer);
    const Layer& l = layers_[layer];
    if (restoreBackground) RestoreBackground(layer, x, y, l.width, l.height);
    if (l.pixels && canvas_) {
        // The strength to keep on the 128 scale, cut to a whole number: 0.5 gives 64.
        const int32_t T = -static_cast<int32_t>(keepFactor * -128.0);
        // Unlike in DrawHeld, columns and rows are counted within the layer here, and x and y are
        // added for the canvas.
        const int64_t i0 = std::max<int64_t>(0, -int64_t{x}), j0 = std::max<int64_t>(0, -int64_t{y});
        const int64_t i1 = std::min<int64_t>(l.width, int64_t{canvasWidth_} - x);
        const int64_t j1 = std::min<int64_t>(l.height, int64_t{canvasHeight_} - y);
        for (int64_t j = j0; j < j1; ++j) {
            const uint32_t* src = l.pixels.get() + j * l.width;
            uint32_t* dst = canvas_.get() + (y + j) * canvasWidth_ + x;
            for (int64_t i = i0; i < i1; ++i) {
                const int32_t a = static_cast<int32_t>(src[i] >> 24);
                // With T = 64, opacity 128 leaves the canvas at 64 / 128, opacity 100 at 92 / 128,
                // and opacity up to 64 leaves it unchanged, because the clamp stops at 128.
                const uint32_t m = static_cast<uint32_t>(std::clamp(128 + T - a, 0, 128));
                const uint32_t d = dst[i];
                dst[i] = SaturatedChannel((((d >> 16) & 0xFF) * m) >> 7) << 16 |
                         SaturatedChannel((((d >> 8) & 0xFF) * m) >> 7) << 8 | SaturatedChannel(((d & 0xFF) * m) >> 7);
            }
        }
    }
    UnlockLayer(layer);
}

void CDrawObj::RestoreCellBackground(int32_t x, int32_t y) {
    // Layer 20 is taken just for its size, which must not change while layer 0 is read. Layer 0 is
    // taken second, as in RestoreBackground; keeping that order stops two draws from waiting for
    // each other.
    WaitLayerReady(20);
    const Layer& cell = layers_[20];
    WaitLayerReady(0);
    DrawHeld(layers_[0], x, y, x, y, cell.width, cell.height, nullptr);
    UnlockLayer(0);
    UnlockLayer(20);
}

// ---------------------------------------------------------------- painting elsewhere

void CDrawObj::PaintLayer(int32_t layer, PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy,
                          double opacity) {
    const Layer& l = layers_[layer];
    if (!l.pixels || cx <= 0 || cy <= 0) return;
    // A layer of the wanted size is blended straight from its buffer, without the cost of a scaled
    // copy.
    if (l.width == cx && l.height == cy) {
        CBmpUtil::BlendPixels(dc, x, y, cx, cy, l.pixels.get(), opacity);
        return;
    }
    PixelBuffer32 scaled(cx, cy);
    CBmpUtil::Resample(l.pixels.get(), l.width, l.height, scaled.Data(), cx, cy);
    CBmpUtil::BlendPixels(dc, x, y, cx, cy, scaled.Data(), opacity);
}

void CDrawObj::PaintLayerTiled(int32_t layer, PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy,
                               double scale, double opacity) {
    const Layer& l = layers_[layer];
    if (!l.pixels || cx <= 0 || cy <= 0) return;
    // A tile that scales below one pixel still advances by one, or the walk never ends.
    const int32_t sw = std::max(1, static_cast<int32_t>(l.width * scale));
    const int32_t sh = std::max(1, static_cast<int32_t>(l.height * scale));
    PixelBuffer32 tile(sw, sh);
    // The tile is scaled once and reused at each position.
    CBmpUtil::Resample(l.pixels.get(), l.width, l.height, tile.Data(), sw, sh);
    std::vector<uint32_t> part;
    for (int64_t row = y; row < int64_t{y} + cy; row += sh) {
        // The last row and column of tiles are cut at the edge of the area: with tiles 30 wide and
        // cx = 100, the fourth starts at 90 and is 10 wide.
        const int32_t th = static_cast<int32_t>(std::min<int64_t>(sh, int64_t{y} + cy - row));
        for (int64_t col = x; col < int64_t{x} + cx; col += sw) {
            const int32_t tw = static_cast<int32_t>(std::min<int64_t>(sw, int64_t{x} + cx - col));
            if (tw == sw && th == sh) {
                CBmpUtil::BlendPixels(dc, static_cast<int32_t>(col), static_cast<int32_t>(row), sw, sh, tile.Data(),
                                      opacity);
                continue;
            }
            part.assign(static_cast<size_t>(tw) * th, 0);
            // BlendPixels gets a width and height but no row length, so a cut tile is first copied
            // into a buffer whose rows are tw words long.
            CBmpUtil::CopyPixels(tile.Data(), sw, sh, tw, th, part.data());
            CBmpUtil::BlendPixels(dc, static_cast<int32_t>(col), static_cast<int32_t>(row), tw, th, part.data(),
                                  opacity);
        }
    }
}

void CDrawObj::PaintLayerKeyed(int32_t layer, PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy,
                               double opacity, uint32_t keyColorref) {
    const Layer& l = layers_[layer];
    if (!l.pixels || cx <= 0 || cy <= 0) return;
    PixelBuffer32 under(cx, cy);
    // Reads the surface as it is now; the result is mixed in this buffer and written back in one
    // go.
    CBmpUtil::ReadPixels(dc, x, y, cx, cy, under.Data(), kNoKeyColor);
    PixelBuffer32 scaled;
    const uint32_t* lp = l.pixels.get();
    if (l.width != cx || l.height != cy) {
        scaled = PixelBuffer32(cx, cy);
        CBmpUtil::Resample(l.pixels.get(), l.width, l.height, scaled.Data(), cx, cy);
        lp = scaled.Data();
    }
    const bool keyed = IsKeyColor(keyColorref);
    // The key arrives with red in the low byte and is swapped to match the words read from the
    // surface.
    const uint32_t key = SwapRedBlue(keyColorref & 0xFFFFFF);
    uint32_t* u = under.Data();
    for (size_t i = 0; i < under.Size(); ++i) {
        const uint32_t d = u[i] & 0xFFFFFF;
        // Pixels in another colour than the key go back as they were, so the layer appears only
        // where the surface shows the key. Without a usable key nothing is replaced.
        if (!keyed || d != key) {
            u[i] = d;
            continue;
        }
        const uint32_t s = lp[i];
        // Weight of the layer on the 128 scale. With t = 64, surface 255 and layer 100 a channel
        // becomes (255 * 64 + 100 * 64) >> 7 = 177. If t exceeds 128, h turns negative, which is
        // why v is clamped.
        const int32_t t = static_cast<int32_t>((s >> 24) * opacity);
        const int32_t h = 128 - t;
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int32_t v =
                (static_cast<int32_t>((d >> shift) & 0xFF) * h + static_cast<int32_t>((s >> shift) & 0xFF) * t) >> 7;
            out |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
        }
        u[i] = kOpaque | out;
    }
    CBmpUtil::WritePixels(dc, x, y, cx, cy, under.Data());
}

void CDrawObj::BlitCanvas(PixelSurface& dc, int32_t x, int32_t y) {
    BlitCanvasRect(dc, x, y, 0, 0, canvasWidth_, canvasHeight_);
}

void CDrawObj::BlitCanvasRect(PixelSurface& dc, int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t cx,
                              int32_t cy) {
    if (!canvas_ || !dc.bits) return;
    // i and j count from the corner of the requested rectangle and are cut to the rectangle, the
    // surface and the canvas at once. With sourceX = -5 the copy starts at i = 5, so the part that
    // is on the canvas still lands at x + 5.
    const int64_t i0 = std::max<int64_t>({0, -int64_t{x}, -int64_t{sourceX}});
    const int64_t j0 = std::max<int64_t>({0, -int64_t{y}, -int64_t{sourceY}});
    const int64_t i1 = std::min<int64_t>({int64_t{cx}, int64_t{dc.width} - x, int64_t{canvasWidth_} - sourceX});
    const int64_t j1 = std::min<int64_t>({int64_t{cy}, int64_t{dc.height} - y, int64_t{canvasHeight_} - sourceY});
    for (int64_t j = j0; j < j1; ++j) {
        const uint32_t* src = canvas_.get() + (sourceY + j) * canvasWidth_ + sourceX;
        uint32_t* dst = dc.Row(static_cast<int32_t>(y + j)) + x;
        // A plain copy of words, with no blending.
        std::copy(src + i0, src + i1, dst + i0);
    }
}
