#include "game/graphics/DrawObj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "game/graphics/BmpUtil.h"
#include "game/graphics/TextRasterizer.h"

namespace {

uint32_t DrawPx(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Draws one pixel of the given layer word onto a 1 x 1 canvas of the given colour.
uint32_t DrawOne(uint32_t layerWord, uint32_t canvasWord) {
    CDrawObj obj;
    obj.CreateCanvas(1, 1);
    obj.GetCanvasPixels()[0] = canvasWord;
    obj.SetLayer(5, 1, 1, 1.0, 0, 1, 1, &layerWord, true);
    obj.DrawLayerAt(5, 0, 0, false);
    return obj.GetCanvasPixels()[0];
}

uint32_t LayerWord(CDrawObj& obj, int layer, int x = 0, int y = 0) {
    int32_t w = 0, h = 0;
    obj.GetLayerSize(layer, w, h);
    return obj.GetLayerPixels(layer)[y * w + x];
}

TEST(DrawObjDraw, OpacityRoundingOnTheCanvas) {
    struct Row {
        const char* name;
        uint32_t layer, canvas, expected;
    };
    const Row rows[] = {
        {"opaque copies", DrawPx(128, 10, 20, 30), 0xFFFFFF, 0x0A141E},
        {"127 over black", DrawPx(127, 253, 253, 253), 0x000000, 0xFDFDFD},
        {"127 over white", DrawPx(127, 253, 253, 253), 0xFFFFFF, 0xFEFEFE},
        {"over-bright saturates", DrawPx(64, 255, 255, 255), 0xFFFFFF, 0xFFFFFF},
        {"transparent leaves", 0, 0x123456, 0x123456},
        {"half white over black", DrawPx(64, 127, 127, 127), 0x000000, 0x7F7F7F},
        {"half white over white", DrawPx(64, 127, 127, 127), 0xFFFFFF, 0xFEFEFE},
    };
    for (const Row& r : rows) EXPECT_EQ(DrawOne(r.layer, r.canvas), r.expected) << r.name;
}

TEST(DrawObjOverlay, FactorAndCompositing) {
    CDrawObj obj;
    const uint32_t white = DrawPx(128, 255, 255, 255);
    obj.SetLayer(3, 1, 1, 0.5, 0, 1, 1, &white, true);
    EXPECT_EQ(LayerWord(obj, 3), DrawPx(64, 127, 127, 127));
    obj.SetLayer(3, 1, 1, 1.0, 0, 1, 1, &white, true);
    EXPECT_EQ(LayerWord(obj, 3), white);

    // Over an opaque layer: an opaque source replaces, a transparent one leaves it,
    // a half-opaque one gives an opaque result.
    const uint32_t base = DrawPx(128, 40, 80, 120);
    const uint32_t zero = 0, half = DrawPx(64, 50, 50, 50);
    obj.SetLayer(4, 1, 1, 1.0, 0, 1, 1, &base, true);
    obj.OverlayLayer(4, 1.0, 0, 1, 1, &zero, true);
    EXPECT_EQ(LayerWord(obj, 4), base);
    obj.OverlayLayer(4, 1.0, 0, 1, 1, &half, true);
    EXPECT_EQ(LayerWord(obj, 4), DrawPx(128, 50 + 20, 50 + 40, 50 + 60));
    obj.OverlayLayer(4, 1.0, 0, 1, 1, &white, true);
    EXPECT_EQ(LayerWord(obj, 4), white);
}

// The compositing rule written out directly, checked on random premultiplied data.
TEST(DrawObjOverlay, MatchesReferenceOnRandomPictures) {
    std::mt19937 rng(7);
    auto randomWord = [&] {
        const uint32_t a = rng() % 129;
        auto ch = [&] { return a ? static_cast<uint32_t>(rng() % (255 * a / 128 + 1)) : 0u; };
        return DrawPx(a, ch(), ch(), ch());
    };
    std::vector<uint32_t> base(64), top(64);
    for (auto& w : base) w = randomWord();
    for (auto& w : top) w = randomWord();
    CDrawObj obj;
    obj.SetLayer(9, 8, 8, 1.0, 0, 8, 8, base.data(), false);
    obj.OverlayLayer(9, 1.0, 0, 8, 8, top.data(), true);
    for (int i = 0; i < 64; ++i) {
        const uint32_t s = top[i], d = base[i];
        const uint32_t sa = s >> 24, h = 128 - sa, da = d >> 24;
        const uint32_t na = static_cast<uint32_t>((da * 0.0078125 - 1.0) * h + 128.0);
        uint32_t expected = na << 24;
        for (int sh = 0; sh <= 16; sh += 8) expected |= ((((d >> sh) & 0xFF) * h / 128) + ((s >> sh) & 0xFF)) << sh;
        ASSERT_EQ(obj.GetLayerPixels(9)[i], expected) << i;
    }
}

TEST(DrawObjLayers, SizesMoveAndTake) {
    CDrawObj obj;
    uint32_t w = DrawPx(128, 1, 2, 3);
    obj.SetLayer(7, 0, -5, 1.0, 0, 1, 1, &w, true);
    int32_t lw = 0, lh = 0;
    obj.GetLayerSize(7, lw, lh);
    EXPECT_EQ(lw, 1);
    EXPECT_EQ(lh, 1);

    obj.MoveLayer(8, 7);
    obj.GetLayerSize(8, lw, lh);
    EXPECT_EQ(lw, 1);
    EXPECT_EQ(obj.GetLayerFlags(8), LAYER_VALID);
    EXPECT_EQ(LayerWord(obj, 8), w);
    obj.GetLayerSize(7, lw, lh);
    EXPECT_EQ(lw, 0);
    EXPECT_EQ(obj.GetLayerPixels(7), nullptr);
    EXPECT_EQ(obj.GetLayerFlags(7), LAYER_VALID);
    obj.CreateCanvas(2, 2);
    obj.DrawLayerAt(7, 0, 0, false); // valid but empty: returns without drawing
    EXPECT_EQ(obj.GetCanvasPixels()[0], 0u);

    obj.SetLayer(1, 2, 2, 1.0, 0, 1, 1, &w, true);
    auto taken = obj.TakeLayer1Pixels();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken[3], w);
    EXPECT_EQ(obj.GetLayerPixels(1), nullptr);
    EXPECT_EQ(obj.GetLayerFlags(1), LAYER_VALID);
}

TEST(DrawObjDraw, ClipsAgainstCanvasAndLayer) {
    CDrawObj obj;
    obj.CreateCanvas(8, 4);
    std::vector<uint32_t> src(16 * 4);
    for (int i = 0; i < 64; ++i) src[i] = DrawPx(128, 0, 0, static_cast<uint32_t>(i));
    obj.SetLayer(2, 16, 4, 1.0, 0, 16, 4, src.data(), true);
    obj.DrawLayer(2, -10, 0, 0, 0, -1, 99, false);
    // Canvas column c shows layer column c + 10; columns 6 and 7 lie beyond the layer.
    EXPECT_EQ(obj.GetCanvasPixels()[0], 10u);
    EXPECT_EQ(obj.GetCanvasPixels()[5], 15u);
    EXPECT_EQ(obj.GetCanvasPixels()[6], 0u);
    // A source rectangle reaching outside the layer is clipped, not read.
    // Canvas (i, j) shows layer (12 + i, 2 + j) where that exists; the rest stays.
    obj.DrawLayer(2, 0, 0, 12, 2, 8, 8, false);
    EXPECT_EQ(obj.GetCanvasPixels()[0], 44u);
    EXPECT_EQ(obj.GetCanvasPixels()[3], 47u);
    EXPECT_EQ(obj.GetCanvasPixels()[4], 14u);
    EXPECT_EQ(obj.GetCanvasPixels()[8], 60u);
    EXPECT_EQ(obj.GetCanvasPixels()[2 * 8], 42u);
}

TEST(DrawObjDraw, RestoreBackgroundTintAndShadow) {
    CDrawObj obj;
    obj.CreateCanvas(4, 4);
    obj.FillBackground(4, 4, 0x808080);
    const uint32_t white = DrawPx(128, 255, 255, 255);
    obj.SetLayer(3, 1, 1, 1.0, 0, 1, 1, &white, true);
    obj.DrawLayerTinted(3, 1, 1, 0x0000FF, true);
    EXPECT_EQ(obj.GetCanvasPixels()[5], 0xFF0000u); // red byte of the COLORREF scales red

    obj.DrawLayerAt(0, 0, 0, false);
    std::vector<uint32_t> shadow = {white, 0};
    obj.SetLayer(4, 2, 1, 1.0, 0, 2, 1, shadow.data(), true);
    obj.DrawLayerShadow(4, 0, 0, 0.8, false);
    EXPECT_EQ(obj.GetCanvasPixels()[0], 0x666666u); // 128 * 102 >> 7 = 102
    EXPECT_EQ(obj.GetCanvasPixels()[1], 0x808080u);
    obj.DrawLayerShadow(4, 0, 0, 0.7, true);
    EXPECT_EQ(obj.GetCanvasPixels()[0], 0x595959u); // 128 * 89 >> 7 = 89
    EXPECT_EQ(obj.GetCanvasPixels()[1], 0x808080u);
}

TEST(DrawObjDraw, CellBackgroundAndAttachedPixels) {
    CDrawObj obj;
    obj.CreateCanvas(6, 6);
    std::vector<uint32_t> bg(36);
    for (int i = 0; i < 36; ++i) bg[i] = DrawPx(128, 0, 0, static_cast<uint32_t>(i));
    obj.SetLayer(0, 6, 6, 1.0, 0, 6, 6, bg.data(), true);
    std::unique_ptr<uint32_t[]> cell(new uint32_t[4]);
    for (int i = 0; i < 4; ++i) cell[i] = DrawPx(128, 200, 0, 0);
    uint32_t* raw = cell.get();
    EXPECT_EQ(obj.AttachLayerPixels(20, 2, 2, std::move(cell)), raw);
    EXPECT_EQ(obj.GetLayerFlags(20), LAYER_VALID);
    obj.DrawLayerAt(20, 2, 2, false);
    EXPECT_EQ(obj.GetCanvasPixels()[2 * 6 + 2], 0xC80000u);
    obj.RestoreCellBackground(2, 2);
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x) EXPECT_EQ(obj.GetCanvasPixels()[y * 6 + x], static_cast<uint32_t>(y * 6 + x));
    EXPECT_EQ(obj.GetLayerFlags(20), LAYER_VALID);
    EXPECT_EQ(obj.GetLayerFlags(0), LAYER_VALID);
}

TEST(DrawObjPaint, TiledBlendsFourTilesAndSurvivesTinyScales) {
    CDrawObj obj;
    PixelBuffer32 tile(64, 64);
    CBmpUtil::FillPixels(0x0000FF, tile.Data(), 64, 64);
    obj.SetLayer(6, 64, 64, 1.0, 0, 64, 64, tile.Data(), true);
    CBitmap target(120, 80);
    PixelSurface s = target.Surface();
    obj.PaintLayerTiled(6, s, 10, 5, 100, 70, 1.0, 1.0);
    EXPECT_EQ(target.Pixel(10, 5), 0xFF0000u);
    EXPECT_EQ(target.Pixel(109, 74), 0xFF0000u);
    EXPECT_EQ(target.Pixel(110, 74), 0u);
    EXPECT_EQ(target.Pixel(109, 75), 0u);
    EXPECT_EQ(target.Pixel(9, 5), 0u);
    // A scale that rounds the tile to 0 pixels still finishes (one-pixel tiles).
    CBitmap small(8, 8);
    PixelSurface ss = small.Surface();
    obj.PaintLayerTiled(6, ss, 0, 0, 8, 8, 1.0 / 128, 1.0);
    EXPECT_EQ(small.Pixel(7, 7), 0xFF0000u);
}

TEST(DrawObjPaint, KeyedChangesOnlyKeyPixels) {
    CDrawObj obj;
    const uint32_t white = DrawPx(128, 255, 255, 255);
    obj.SetLayer(6, 1, 1, 1.0, 0, 1, 1, &white, true);
    CBitmap target(2, 1);
    target.Data()[0] = 0x00FF00; // the key (COLORREF 0x00FF00 is green both ways)
    target.Data()[1] = 0x000000;
    PixelSurface s = target.Surface();
    obj.PaintLayerKeyed(6, s, 0, 0, 2, 1, 0.5, 0x00FF00);
    EXPECT_EQ(target.Pixel(0, 0), 0x7FFF7Fu);
    EXPECT_EQ(target.Pixel(1, 0), 0u);
}

class RecordingRasterizer : public ITextRasterizer {
public:
    TextFont last;
    bool Measure(const std::u16string& text, const TextFont& font, int32_t& cx, int32_t& cy) override {
        last = font;
        cx = font.width * static_cast<int32_t>(text.size());
        cy = font.height;
        return true;
    }
    void Draw(PixelSurface& s, int32_t x, int32_t y, const std::u16string&, const TextFont& font,
              uint32_t colorref) override {
        // A solid block in place of glyphs.
        for (int j = 0; j < font.height / 2; ++j)
            for (int i = 0; i < font.width; ++i)
                if (s.Contains(x + i, y + j)) s.Row(y + j)[x + i] = SwapRedBlue(colorref);
    }
};

TEST(DrawObjText, FontGeometryAndLayerSize) {
    RecordingRasterizer raster;
    SetTextRasterizer(&raster);
    CDrawObj obj;
    obj.SetTextLayer(10, u"ABCD", 40, 16, 700, false, false, 50);
    EXPECT_EQ(raster.last.width, 10);
    EXPECT_EQ(raster.last.height, 16);
    EXPECT_EQ(raster.last.weight, 700);
    int32_t w = 0, h = 0;
    obj.GetLayerSize(10, w, h);
    EXPECT_EQ(w, 41); // 40 + 16 / 16
    EXPECT_EQ(h, 17);
    EXPECT_EQ(obj.GetLayerFlags(10), LAYER_VALID);
    EXPECT_EQ(LayerWord(obj, 10, 0, 0), DrawPx(128, 255, 255, 255));
    obj.SetTextLayer(11, u"ABCD", 40, 16, 400, false, true, 50);
    EXPECT_EQ(raster.last.width, 30);
    EXPECT_EQ(raster.last.height, 48);
    obj.GetLayerSize(11, w, h);
    EXPECT_EQ(w, 41);
    EXPECT_EQ(h, 17);
    SetTextRasterizer(nullptr);
    obj.SetTextLayer(12, u"x", 10, 10, 400, false, false, 0);
    EXPECT_EQ(obj.GetLayerFlags(12), LAYER_VALID);
}

TEST(DrawObjThreads, DrawWaitsForRebuildAndPause) {
    CDrawObj obj;
    obj.CreateCanvas(1, 1);
    const uint32_t w = DrawPx(128, 9, 9, 9);
    obj.SetLayer(2, 1, 1, 1.0, 0, 1, 1, &w, true);
    obj.FreeLayer(2);
    std::atomic<bool> drawn{false};
    std::thread drawer([&] {
        obj.DrawLayerAt(2, 0, 0, false);
        drawn = true;
    });
    obj.SetLayer(2, 1, 1, 1.0, 0, 1, 1, &w, true);
    drawer.join();
    EXPECT_TRUE(drawn);
    EXPECT_EQ(obj.GetCanvasPixels()[0], 0x090909u);

    obj.SetPaused(1);
    std::thread paused([&] { obj.DrawLayerAt(2, 0, 0, false); });
    // Painting elsewhere does not wait for the pause.
    CBitmap other(1, 1);
    PixelSurface s = other.Surface();
    obj.PaintLayer(2, s, 0, 0, 1, 1, 1.0);
    EXPECT_EQ(other.Pixel(0, 0), 0x090909u);
    obj.SetPaused(0);
    paused.join();
}

TEST(DrawObjLayers, FromSurfacesWithKeyAndScale) {
    CBitmap picture(4, 2);
    for (int i = 0; i < 8; ++i) picture.Data()[i] = i % 2 ? 0x0000FF : 0x00FF00; // blue / green
    CDrawObj obj;
    // COLORREF 0xFF0000 is blue: those pixels become transparent.
    obj.SetLayerFromBitmap(3, -1, -1, 0, 0xFF0000, picture, true);
    int32_t w = 0, h = 0;
    obj.GetLayerSize(3, w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(LayerWord(obj, 3, 0, 0), 0x8000FF00u);
    EXPECT_EQ(LayerWord(obj, 3, 1, 0), 0u);
    // Read from a rectangle partly outside the surface, scaled down to 2 x 1.
    obj.SetLayerFromDC(4, 2, 1, 1.0, 0, kNoKeyColor, 4, 2, picture.Surface(), 2, 0, true);
    EXPECT_EQ(LayerWord(obj, 4, 1, 0), 0u); // the outside half averages to nothing
    EXPECT_EQ(LayerWord(obj, 4, 0, 0) >> 24, 0x80u);
}

// Builders replace and overlay shared layers while drawers draw them; every draw
// must end (no lost valid bit) and see a complete picture.
TEST(DrawObjThreads, BuildersAndDrawersOnSharedLayers) {
    constexpr int kLayers = 4, kRounds = 300, kDrawers = 4, kBuilders = 3;
    CDrawObj obj;
    obj.CreateCanvas(kDrawers * 4, 4);
    for (int l = 0; l < kLayers; ++l) {
        const uint32_t w = DrawPx(128, 1, 1, 1);
        obj.SetLayer(100 + l, 4, 4, 1.0, 0, 1, 1, &w, true);
    }
    std::atomic<int> draws{0};
    std::vector<std::thread> threads;
    for (int b = 0; b < kBuilders; ++b)
        threads.emplace_back([&, b] {
            for (int r = 0; r < kRounds; ++r) {
                const int layer = 100 + (r + b) % kLayers;
                const uint32_t v = static_cast<uint32_t>(r % 200 + 1);
                const uint32_t word = DrawPx(128, v, v, v);
                if (r % 3 == 0) {
                    obj.FreeLayer(layer);
                    obj.SetLayer(layer, 4, 4, 1.0, 0, 1, 1, &word, true);
                } else {
                    obj.SetLayer(layer, 4, 4, 1.0, 1, 1, 1, &word, true);
                }
            }
        });
    for (int d = 0; d < kDrawers; ++d)
        threads.emplace_back([&, d] {
            for (int r = 0; r < kRounds; ++r) {
                obj.DrawLayerAt(100 + (r + d) % kLayers, d * 4, 0, false);
                ++draws;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(draws.load(), kRounds * kDrawers);
    for (int l = 0; l < kLayers; ++l) EXPECT_EQ(obj.GetLayerFlags(100 + l), LAYER_VALID);
    // Every canvas pixel holds a whole grey of one build.
    for (int i = 0; i < kDrawers * 16; ++i) {
        const uint32_t p = obj.GetCanvasPixels()[i];
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        EXPECT_NE(p, 0u);
    }
}

// Pausing, moving and taking layers while drawers wait on them: every draw ends.
TEST(DrawObjThreads, PauseAndMoveUnderLoad) {
    CDrawObj obj;
    obj.CreateCanvas(16, 4);
    const uint32_t w = DrawPx(128, 7, 7, 7);
    obj.SetLayer(200, 4, 4, 1.0, 0, 1, 1, &w, true);
    std::atomic<bool> stop{false};
    std::atomic<int> draws{0};
    std::vector<std::thread> drawers;
    for (int d = 0; d < 3; ++d)
        drawers.emplace_back([&, d] {
            for (int r = 0; r < 200; ++r) {
                obj.DrawLayerAt(r % 2 ? 200 : 201, d * 4, 0, false);
                ++draws;
            }
        });
    std::thread mover([&] {
        for (int r = 0; !stop; ++r) {
            obj.SetPaused(r % 2);
            if (r % 3 == 0)
                obj.MoveLayer(201, 200);
            else
                obj.MoveLayer(200, 201);
            obj.SetLayer(r % 2 ? 200 : 201, 4, 4, 1.0, 0, 1, 1, &w, true);
        }
        obj.SetPaused(0);
    });
    for (auto& t : drawers) t.join();
    stop = true;
    mover.join();
    EXPECT_EQ(draws.load(), 600);
}

} // namespace
