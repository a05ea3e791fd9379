// The logo strip's states and tint, and the splash's size and text lines.
#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <vector>

#include "game/boardview/LogoStrip.h"
#include "tests/boardview/PanelTestSupport.h"

namespace {

std::vector<uint32_t> Pixels(CWndLogo& logo) {
    int32_t w, h;
    logo.Canvas().GetCanvasSize(w, h);
    const uint32_t* p = logo.Canvas().GetCanvasPixels();
    std::vector<uint32_t> out(p, p + static_cast<size_t>(w) * h);
    for (uint32_t& v : out) v &= 0xFFFFFF;
    return out;
}

TEST(LogoStrip, StatesAndTint) {
    paneltest::EnsureApp();
    paneltest::CRecordingView panel;
    panel.Create(nullptr, {0, 0, 200, 100}, 0);
    CWndLogo logo;
    logo.SetScale(1.0);
    ASSERT_TRUE(logo.Create(&panel, 8, 6, 149, 51, false));
    EXPECT_EQ(logo.BevelThickness(), 2);
    const std::vector<uint32_t> idle = Pixels(logo);
    logo.SetActive(5);
    EXPECT_EQ(Pixels(logo), idle) << "an unknown state draws nothing";
    logo.SetState(1);
    const std::vector<uint32_t> active = Pixels(logo);
    EXPECT_NE(active, idle);
    logo.SetState(0);
    EXPECT_EQ(Pixels(logo), idle);
    logo.SetTint(0x4040FF);
    EXPECT_NE(Pixels(logo), idle) << "a new tint shows at once, even while idle";
    logo.SetActive(0);
    EXPECT_EQ(Pixels(logo), idle);
    logo.SetActive(1);
    EXPECT_NE(Pixels(logo), active) << "the active name uses the new tint";
    logo.ResetTint();
    logo.SetActive(1);
    EXPECT_EQ(Pixels(logo), active);
    logo.Recreate(10, 6, 200, 68);
    int32_t w, h;
    logo.Canvas().GetCanvasSize(w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(logo.BevelThickness(), 2) << "the bevel follows the scale, not the size";
}

TEST(LogoStrip, Splash) {
    paneltest::EnsureApp();
    int32_t w, h;
    CWndLogo::SplashSize(96, w, h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 199);
    CWndLogo::SplashSize(120, w, h);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 249);
    CWndLogo::SetSubtitle(u"Reversi Suite 2026 Edition");
    EXPECT_EQ(CWndLogo::Subtitle().size(), 15u);
    CWndLogo::SetCaption(u"Version 1.0");
    CWndLogo splash;
    ASSERT_TRUE(splash.Create(nullptr, 100, 100, 480, 199, true));
    // Made hidden and without a frame where it was placed, so that nothing shows
    // before it is shown with its picture (a framed, empty window flashed black).
    QWidget* widget = splash.Widget();
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(widget->isVisible());
    EXPECT_FALSE(widget->testAttribute(Qt::WA_WState_Created)) << "no window of the system yet";
    EXPECT_EQ(widget->windowType(), Qt::SplashScreen);
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(widget->geometry(), QRect(100, 100, 480, 199));
    splash.SetProgressText(u"初期化中:デザイン設定");
    QImage shot(480, 199, QImage::Format_RGB32);
    PixelSurface s{reinterpret_cast<uint32_t*>(shot.bits()), 480, 199, 480};
    splash.ComposeInto(s);
    EXPECT_TRUE(shot.save(QString::fromStdString(paneltest::ArtefactPath("splash.png"))));
    // The progress line's glyphs are drawn at their full 12 pixels, as the text of
    // that height is on the desktop the program comes from: squeezed into a 12-pixel
    // line box they were 8 pixels and ran into each other.
    int top = 199, bottom = -1, left = 480, right = -1;
    for (int y = 199 - 28 - 30; y < 199 - 28 + 2; ++y)
        for (int x = 20; x < 300; ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == 0xE0E0E0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0) << "the progress line is drawn";
    EXPECT_GE(bottom - top + 1, 10) << "glyph height";
    EXPECT_GE(right - left + 1, 110) << "ten full-width characters and a colon";
    CWndLogo::SetSubtitle(u"Reversi");
    CWndLogo::SetCaption(u"");
}

// The splash is drawn in its own style: its name in the style's greens, where the
// panel's strip keeps its own tints.
TEST(LogoStrip, TheSplashDrawsItsNameInItsStylesTints) {
    paneltest::EnsureApp();
    CWndLogo strip;
    EXPECT_EQ(strip.GetStyle(), CWndLogo::kStripStyle);
    EXPECT_EQ(strip.GetStyle().activeTint, 0x80FFFFu);
    EXPECT_EQ(strip.GetStyle().idleTint, 0x80C0C0u);
    EXPECT_EQ(CWndLogo::kSplashStyle.number, 1);
    CWndLogo splash;
    splash.SetStyle(CWndLogo::kSplashStyle);
    ASSERT_TRUE(splash.Create(nullptr, 100, 100, 480, 199, true));
    ASSERT_TRUE(strip.Create(nullptr, 100, 100, 480, 199, true));
    EXPECT_NE(Pixels(splash), Pixels(strip)) << "the splash is not drawn in the strip's tints";
    // Drawn idle, the name is in the second tint ...
    strip.SetTint(0x80C020);
    EXPECT_EQ(Pixels(splash), Pixels(strip));
    // ... and active in the first.
    strip.SetTint(0xC0FF40);
    strip.SetActive(1);
    splash.SetActive(1);
    EXPECT_EQ(Pixels(splash), Pixels(strip));
    // Back from another tint, the splash's name takes its own active tint again.
    splash.SetTint(0x4040FF);
    splash.ResetTint();
    EXPECT_EQ(Pixels(splash), Pixels(strip));
    EXPECT_EQ(splash.ActiveTint(), 0xC0FF40u);
}

} // namespace
