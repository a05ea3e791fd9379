/*
 * Checks the Qt painter of shapes and text by drawing on white bitmaps and measuring which pixels
 * changed. A global test environment creates the Qt application and installs the text rasterizer
 * before the tests run. Ink turns a bitmap into an inclusive box, which is compared with exact
 * edges for shapes and with ranges for text, whose outlines depend on the font. Drawing colours
 * are given as 0xBBGGRR and are found in the pixels as 0xRRGGBB.
 */
#include "game/graphics/qt/Raster.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <algorithm>
#include <set>
#include <string>

#include "game/graphics/BmpUtil.h"
#include "game/graphics/DrawObj.h"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt picks its platform plugin when the application object is created, so this has to come
        // first; offscreen needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "graphics_qt_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
        InstallQtTextRasterizer();
    }
    void TearDown() override {
        // Taken out before the application goes, because Qt fonts need a living QGuiApplication.
        SetTextRasterizer(nullptr);
        app_.reset();
    }

private:
    std::unique_ptr<QGuiApplication> app_;
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here may.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

constexpr uint32_t kWhite = 0xFFFFFF;

struct Box {
    // An empty box starts inside out, so the first pixel sets all four edges; right = -1
    // afterwards means that nothing was drawn.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // inclusive
    int count = 0;
    // count is left out, so an expected box can be written with its four edges only.
    bool operator==(const Box& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "[" << b.left << "," << b.top << " .. " << b.right << "," << b.bottom << "] n=" << b.count;
}

// Bounding box of every pixel that differs from the white background.
Box Ink(const CBitmap& b) {
    Box box;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if ((b.Pixel(x, y) & 0xFFFFFF) != kWhite) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
    return box;
}

CBitmap WhiteBitmap(int w, int h) {
    CBitmap b(w, h);
    for (int i = 0; i < w * h; ++i) b.Data()[i] = kWhite;
    return b;
}

TEST(RasterShapes, BoundingBoxesFollowTheExclusiveEdges) {
    struct Row {
        const char* name;
        std::function<void(CRaster&)> draw;
        Box expected;
    };
    const QPoint tri[3] = {QPoint(5, 4), QPoint(20, 9), QPoint(8, 17)};
    // FillRect at x 3 with width 10 covers 3 to 12. LineTo leaves out its end point, so the upward
    // line from y 12 to y 3 stops at 4. A polygon's outline reaches its vertices, whereas a filled
    // region stops one pixel short of the right and bottom.
    const Row rows[] = {
        {"fill", [](CRaster& r) { r.FillRect(3, 4, 10, 6, 0); }, {3, 4, 12, 9}},
        {"horizontal line", [](CRaster& r) { r.MoveTo(2, 5), r.LineTo(9, 5); }, {2, 5, 8, 5}},
        {"vertical line upward", [](CRaster& r) { r.MoveTo(4, 12), r.LineTo(4, 3); }, {4, 4, 4, 12}},
        {"diagonal line", [](CRaster& r) { r.MoveTo(1, 1), r.LineTo(11, 6); }, {1, 1, 10, 6}},
        {"ellipse", [](CRaster& r) { r.Ellipse(2, 3, 22, 15); }, {2, 3, 21, 14}},
        {"ellipse, wide pen", [](CRaster& r) { r.SetPen(0, 3), r.Ellipse(2, 3, 22, 15); }, {2, 3, 21, 14}},
        {"ellipse, no pen", [](CRaster& r) { r.SetNullPen(), r.SetBrush(0), r.Ellipse(2, 3, 22, 15); }, {2, 3, 21, 14}},
        {"rounded rectangle", [](CRaster& r) { r.RoundRect(4, 4, 30, 20, 8, 8); }, {4, 4, 29, 19}},
        {"polygon", [&](CRaster& r) { r.Polygon(tri, 3); }, {5, 4, 20, 17}},
        {"polygon region",
         [](CRaster& r) {
             const QPoint sq[4] = {QPoint(2, 2), QPoint(12, 2), QPoint(12, 9), QPoint(2, 9)};
             r.FillPolygonRegion(sq, 4, 0);
         },
         {2, 2, 11, 8}},
        {"3-D frame", [](CRaster& r) { r.Draw3dRect(5, 6, 10, 4, 0x808080, 0); }, {5, 6, 14, 9}},
    };
    for (const Row& row : rows) {
        CBitmap b = WhiteBitmap(40, 30);
        {
            CRaster r(b.Surface());
            r.SetPen(0, 1);
            r.SetBrush(0x00FF00);
            row.draw(r);
        }
        EXPECT_EQ(Ink(b), row.expected) << row.name;
    }
}

TEST(RasterShapes, DrawsStraightIntoTheCanvas) {
    CDrawObj obj;
    obj.CreateCanvas(8, 8);
    {
        CRaster r(obj.CanvasSurface());
        r.FillRect(1, 1, 2, 2, 0x0000FF);
    }
    // Index 9 is x 1, y 1 in rows of 8 pixels. Red is the lowest byte of a drawing colour but the
    // third byte of a pixel, so 0x0000FF is stored as 0xFF0000.
    EXPECT_EQ(obj.GetCanvasPixels()[9] & 0xFFFFFF, 0xFF0000u);
    const QImage view = WrapSurface(obj.CanvasSurface());
    // The wrapped image must use the canvas memory itself and not a copy.
    EXPECT_EQ(view.constBits(), reinterpret_cast<const uchar*>(obj.GetCanvasPixels()));
    EXPECT_EQ(view.pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
}

TEST(RasterShapes, PenAndBrushColoursAndEvenOddHoles) {
    CBitmap b = WhiteBitmap(40, 30);
    {
        CRaster r(b.Surface());
        r.SetPen(0x0000FF, 2); // red
        r.SetBrush(0xFF0000);  // blue
        r.Ellipse(0, 0, 20, 20);
        // Two overlapping squares in one region: the overlap stays unfilled.
        const QPoint two[8] = {QPoint(22, 2), QPoint(32, 2), QPoint(32, 12), QPoint(22, 12),
                               QPoint(27, 7), QPoint(37, 7), QPoint(37, 17), QPoint(27, 17)};
        // The even-odd rule counts edge crossings: to the right of (29, 9) lie the edges x = 32
        // and x = 37, an even count, so it stays white; to the right of (24, 4) there is only x =
        // 32, so it is filled.
        r.FillPolygonRegion(two, 8, 0);
    }
    EXPECT_EQ(b.Pixel(10, 0) & 0xFFFFFF, 0xFF0000u);  // pen at the top edge
    EXPECT_EQ(b.Pixel(10, 10) & 0xFFFFFF, 0x0000FFu); // brush inside
    EXPECT_EQ(b.Pixel(0, 0) & 0xFFFFFF, kWhite);      // corner outside
    EXPECT_EQ(b.Pixel(24, 4) & 0xFFFFFF, 0u);
    EXPECT_EQ(b.Pixel(29, 9) & 0xFFFFFF, kWhite); // the overlap
    EXPECT_EQ(b.Pixel(35, 15) & 0xFFFFFF, 0u);
}

TEST(RasterText, JapaneseTextDrawsInsideItsExtent) {
    const std::u16string text = u"対局開始 Go";
    TextFont probe;
    probe.height = 16;
    const QFont font = MakeUiFont(probe);
    // QFontInfo names the font Qt really found, so a substitute for a missing font is noticed
    // here.
    EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(kUiFontFamily));
    for (char16_t c : text) EXPECT_TRUE(QFontMetrics(font).inFontUcs4(c)) << int(c);
    for (int height : {12, 16, 24, 40}) {
        CBitmap b = WhiteBitmap(300, 80);
        QSize extent;
        {
            CRaster r(b.Surface());
            TextFont sized;
            sized.height = height;
            r.SetFont(sized);
            extent = r.TextExtent(text);
            r.TextOut(10, 5, text, 0);
        }
        EXPECT_EQ(extent.height(), height);
        const Box ink = Ink(b);
        ASSERT_GT(ink.count, 10) << height;
        EXPECT_GE(ink.left, 10);
        EXPECT_GE(ink.top, 5);
        EXPECT_LT(ink.right, 10 + extent.width());
        EXPECT_LT(ink.bottom, 5 + extent.height());
        // Hard edges: only the text colour and the background.
        std::set<uint32_t> colours;
        for (int i = 0; i < 300 * 80; ++i) colours.insert(b.Data()[i] & 0xFFFFFF);
        EXPECT_EQ(colours.size(), 2u) << height;
    }
}

TEST(RasterText, StretchWeightItalicAndRightAlignment) {
    TextFont plain;
    plain.height = 20;
    CBitmap b = WhiteBitmap(400, 40);
    const std::u16string text = u"ABCDabcd";
    int natural = 0;
    {
        CRaster r(b.Surface());
        r.SetFont(plain);
        natural = r.TextExtent(text).width();
        // The width is that of an average character of the text.
        TextFont wide = plain;
        // If the 8 characters are 96 wide by nature, this asks for 24 each, about 192 in all; the
        // checks then accept widths above 163 and below 220.
        wide.width = 2 * natural / static_cast<int>(text.size());
        r.SetFont(wide);
        const int stretched = r.TextExtent(text).width();
        EXPECT_GT(stretched, natural * 17 / 10);
        EXPECT_LT(stretched, natural * 23 / 10);
        // The glyphs themselves come out wider, not only the advance.
        CBitmap narrowInk = WhiteBitmap(400, 40), wideInk = WhiteBitmap(400, 40);
        {
            CRaster n(narrowInk.Surface());
            n.SetFont(plain);
            n.TextOut(0, 0, text, 0);
            CRaster w(wideInk.Surface());
            w.SetFont(wide);
            w.TextOut(0, 0, text, 0);
        }
        const Box a = Ink(narrowInk), b2 = Ink(wideInk);
        EXPECT_GT(b2.right - b2.left, (a.right - a.left) * 16 / 10);
        r.SetFont(plain);
        // With right alignment x = 300 is the edge at which the text ends. r has only measured
        // until now, so the ink of b is this text alone.
        r.TextOut(300, 5, text, 0, true);
    }
    const Box ink = Ink(b);
    EXPECT_LT(ink.right, 300);
    EXPECT_GE(ink.left, 300 - natural);

    TextFont bold = plain;
    bold.weight = 700;
    bold.italic = true;
    EXPECT_TRUE(MakeUiFont(bold).italic());
    EXPECT_EQ(MakeUiFont(bold).weight(), QFont::Bold);
    TextFont em = plain;
    // A negative height gives the em size in pixels, while a positive one gives the height that
    // TextExtent reports.
    em.height = -20;
    EXPECT_EQ(MakeUiFont(em).pixelSize(), 20);
}

// A stretched text layer fills the width of its box: each character gets the box
// width divided by the number of characters, whatever the face's own widths.
TEST(RasterText, AStretchedTextLayerFillsItsBox) {
    struct Row {
        std::u16string text;
        int width, height;
        bool supersample;
    } rows[] = {
        {u"Kestrivandole", 384, 79, true}, // the splash's name
        {u"Reversi", 144, 59, true},       // the splash's sub-title
        {u"Kestrivandole", 119, 20, true}, // the panel strip's name
        {u"Mill", 200, 40, false},         // wide and narrow letters
        {u"盤面", 120, 40, false},         // full-width letters
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text.begin(), r.text.end()) + " in " + std::to_string(r.width));
        CDrawObj obj;
        obj.SetTextLayer(31, r.text, r.width, r.height, 700, false, r.supersample, 50);
        int32_t w = 0, h = 0;
        obj.GetLayerSize(31, w, h);
        const uint32_t* pixels = obj.GetLayerPixels(31);
        // The text's own ink: the bright pixels of the white text (its shadow is dark).
        int left = w, right = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
                if ((p >> 24) >= 0x60 && (p & 0xFF) >= 0x60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        ASSERT_GE(right, left) << "the text is drawn";
        const int span = right - left + 1;
        // For a box 200 wide the ink may span 180 to 208 pixels; the range leaves room for the
        // blank space that letters have at their sides.
        EXPECT_GE(span, r.width * 90 / 100);
        EXPECT_LE(span, r.width * 104 / 100);
    }
}

TEST(RasterText, TextLayersAndSmoothTextUseTheFont) {
    CDrawObj obj;
    obj.SetTextLayer(30, u"12:34", 50, 16, 700, false, true, 60);
    int32_t w = 0, h = 0;
    obj.GetLayerSize(30, w, h);
    EXPECT_GT(w, 20);
    EXPECT_GE(h, 16);
    // The flags are compared as a whole, so none besides LAYER_VALID may be set.
    EXPECT_EQ(obj.GetLayerFlags(30), LAYER_VALID);
    int white = 0;
    for (int i = 0; i < w * h; ++i)
        if (obj.GetLayerPixels(30)[i] == 0x80FFFFFFu) ++white;
    EXPECT_GT(white, 5);

    CBitmap b = WhiteBitmap(200, 40);
    PixelSurface s = b.Surface();
    // Drawn right-aligned at x = 150, so the ink has to stay to the left of that column.
    CBmpUtil::DrawSmoothText(s, 150, 5, u"右寄せ", 16, 0x0000FF, 0, true, true);
    const Box ink = Ink(b);
    ASSERT_GT(ink.count, 5);
    EXPECT_LT(ink.right, 150);

    CBitmap placeholder;
    CBmpUtil::MakePlaceholder(&placeholder);
    int textPixels = 0;
    // In rows 22 to 39 each pixel that is not the background colour counts as text; the corner
    // pixel checked last confirms that colour.
    for (int y = 22; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            if ((placeholder.Pixel(x, y) & 0xFFFFFF) != 0xFF8080) ++textPixels;
    EXPECT_GT(textPixels, 20);
    EXPECT_EQ(placeholder.Pixel(0, 0) & 0xFFFFFF, 0xFF8080u);
}

} // namespace
