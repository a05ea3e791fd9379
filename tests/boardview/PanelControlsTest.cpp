// The panel's start button and player boxes: states, what they post to the
// panel, and the player box's glyph worker.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include "game/boardview/ColorButton.h"
#include "game/boardview/PlayerBox.h"
#include "game/document/Player.h"
#include "tests/boardview/PanelTestSupport.h"
#include "tests/support/ApplicationHandler.h"
#include "tests/support/FailingAllocation.h"

using paneltest::CRecordingView;
using S = CRecordingView::Seen;

namespace {

// Drives the panel's start button and player box with window messages sent straight to them, and
// checks three results: the state they report, the pixels they compose and the messages they post.
// A recording view stands in as owner; its Take pumps pending events and then empties the record,
// so an expectation sees just what arrived since the previous Take. Both controls need
// SetNotifyMessage before they post to the owner. The player box also makes its glyphs on a
// worker, so those tests mind when the worker starts and ends and what must outlive it. Pixel
// comparisons mask off the top byte.
struct ButtonFixture : ::testing::Test {
    void SetUp() override {
        paneltest::EnsureApp();
        owner.Create(nullptr, {0, 0, 300, 200}, 0);
        owner.ShowWindow(true);
        // Without this call the button still toggles but posts nothing, as the silent button in
        // FacesDifferByState shows.
        button.SetNotifyMessage();
        ASSERT_TRUE(button.Create(&owner, 20, 30, u"開始", u"対局", 1.0));
        paneltest::ProcessEvents();
        // Throws away whatever creating and showing the windows posted, so that a test starts with
        // an empty record.
        owner.Take();
    }
    ui::LPARAM Inside() const { return ui::MakeLParam(2, 2); }
    // Five pixels past the right edge at the same height as Inside. The width is read from the
    // button, so this is of use once Create has run.
    ui::LPARAM Outside() const { return ui::MakeLParam(button.Width() + 5, 2); }
    CRecordingView owner;
    CWndColorButton button;
};

TEST_F(ButtonFixture, ClicksToggleAndPost) {
    // The posts carry the sender's address as their first parameter, which tells the owner which
    // control was used.
    const ui::WPARAM self = reinterpret_cast<ui::WPARAM>(&button);
    EXPECT_GT(button.Width(), 30);
    EXPECT_EQ(button.GetState(), CWndColorButton::kOff);
    button.SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, Inside());
    EXPECT_EQ(button.GetState(), CWndColorButton::kOffPressed);
    button.SendMessage(ui::WM_LBUTTONUP, 0, Inside());
    EXPECT_EQ(button.GetState(), CWndColorButton::kOn);
    button.SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, Inside());
    EXPECT_EQ(button.GetState(), CWndColorButton::kOnPressed);
    button.SendMessage(ui::WM_LBUTTONUP, 0, Inside());
    EXPECT_EQ(button.GetState(), CWndColorButton::kOff);
    // The click that turned the button on posted 3 and the one that turned it off posted 1, in
    // that order; the presses themselves posted nothing.
    EXPECT_EQ(owner.Take(), (std::vector<S>{{panel::WM_PANEL_BUTTON, self, 3}, {panel::WM_PANEL_BUTTON, self, 1}}));

    // Released outside: the press is cancelled without a word.
    button.SetState(CWndColorButton::kOn);
    button.SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, Inside());
    // The button starts from on here, so a cancelled press must return to on, not merely to off.
    button.SendMessage(ui::WM_LBUTTONUP, 0, Outside());
    EXPECT_EQ(button.GetState(), CWndColorButton::kOn);
    EXPECT_TRUE(owner.Take().empty());

    // Space and Enter work like a click inside.
    button.SendMessage(ui::WM_KEYDOWN, ui::VK_SPACE, 0);
    // A key counts as a click when it is released: Space takes the button from on to off, Enter
    // back to on, which makes two posts.
    button.SendMessage(ui::WM_KEYUP, ui::VK_SPACE, 0);
    EXPECT_EQ(button.GetState(), CWndColorButton::kOff);
    button.SendMessage(ui::WM_KEYDOWN, ui::VK_RETURN, 0);
    button.SendMessage(ui::WM_KEYUP, ui::VK_RETURN, 0);
    EXPECT_EQ(button.GetState(), CWndColorButton::kOn);
    EXPECT_EQ(owner.Take().size(), 2u);

    // A release without a press changes and posts nothing.
    button.SendMessage(ui::WM_LBUTTONUP, 0, Inside());
    // The button is on and no press is pending, so neither kind of release may toggle it.
    button.SendMessage(ui::WM_KEYUP, ui::VK_RETURN, 0);
    EXPECT_EQ(button.GetState(), CWndColorButton::kOn);
    EXPECT_TRUE(owner.Take().empty());
}

TEST_F(ButtonFixture, FacesDifferByState) {
    // Both buffers are sized from the button, so the same coordinates name the same spot on both
    // faces.
    PixelBuffer32 off(button.Width(), button.Height()), on(button.Width(), button.Height());
    PixelSurface a{off.Data(), off.Width(), off.Height(), off.Width()};
    PixelSurface b{on.Data(), on.Width(), on.Height(), on.Width()};
    button.ComposeInto(a);
    button.SetState(CWndColorButton::kOn);
    button.ComposeInto(b);
    const int cx = button.Width() / 4, cy = button.Height() / 4;
    EXPECT_NE(off.At(cx, cy) & 0xFFFFFF, on.At(cx, cy) & 0xFFFFFF);
    // The on face is yellow: red and green high, blue low.
    const uint32_t p = on.At(cx, cy);
    // Pixels are 0xRRGGBB, so red is shifted down by 16 and green by 8. The limits are 160 and 96,
    // which leaves room for shading of the face.
    EXPECT_GT((p >> 16) & 0xFF, 0xA0u);
    EXPECT_GT((p >> 8) & 0xFF, 0xA0u);
    EXPECT_LT(p & 0xFF, 0x60u);

    CRecordingView quiet;
    quiet.Create(nullptr, {0, 0, 300, 200}, 0);
    CWndColorButton silent;
    ASSERT_TRUE(silent.Create(&quiet, 0, 0, u"開始", u"対局", 1.0));
    // Inside is the fixed client point (2, 2), so it serves this second button as well.
    silent.SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, Inside());
    silent.SendMessage(ui::WM_LBUTTONUP, 0, Inside());
    EXPECT_EQ(silent.GetState(), CWndColorButton::kOn) << "without a notify message it still toggles";
    EXPECT_TRUE(quiet.Take().empty());
}

TEST(PlayerBox, GlyphsAndClock) {
    paneltest::EnsureApp();
    EXPECT_EQ(CWndPlayerBox::GlyphLayer(u'0', true), 10);
    // The digit is added to a base: '5' gives 25 here, and '0' with the flag set gives 10. A
    // character without a glyph gives -1.
    EXPECT_EQ(CWndPlayerBox::GlyphLayer(u'5', false), 25);
    EXPECT_EQ(CWndPlayerBox::GlyphLayer(u':', true), 3);
    EXPECT_EQ(CWndPlayerBox::GlyphLayer(u':', false), 4);
    EXPECT_EQ(CWndPlayerBox::GlyphLayer(u'x', false), -1);
    EXPECT_EQ(CWndPlayerBox::ClockX(0, 1.5), 138);
    EXPECT_EQ(CWndPlayerBox::ClockX(7, 1.0), 135);

    CRecordingView owner;
    owner.Create(nullptr, {0, 0, 300, 200}, 0);
    owner.ShowWindow(true);
    // The box gets this surface by pointer, so buffer and surface are declared before it and
    // outlive it.
    PixelBuffer32 back(300, 200, 0);
    PixelSurface backSurface{back.Data(), 300, 200, 300};
    auto box = std::make_unique<CWndPlayerBox>();
    box->SetColors(0x40FFFF, 0xFFFFFF, 80, 1);
    box->SetBackgroundDC(&backSurface);
    box->SetNotifyMessage();
    ASSERT_TRUE(box->Create(u"先手", &owner, 8, 60, 1.0));
    // Colour changes and rebuilds while the worker may still run: each joins it first.
    box->SetColors(0x00FFFF, 0xE0E0E0, 60, 0);
    box->Rescale(1.25, 8, 60);
    box->SetColors(0x0000FF, 0xFFFFFF, 60, 1);
    box->Rescale(1.0, 8, 60);
    box->SetClockText(u"01:02:05");
    // The last Rescale put the box back to 1.0, where it is 200 pixels wide.
    PixelBuffer32 idle(200, 45), active(200, 45);
    PixelSurface si{idle.Data(), 200, 45, 200}, sa{active.Data(), 200, 45, 200};
    box->SetActive(false);
    box->ComposeInto(si);
    box->SetActive(true);
    box->ComposeInto(sa);
    int differ = 0;
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 200; ++x) differ += (idle.At(x, y) & 0xFFFFFF) != (active.At(x, y) & 0xFFFFFF);
    // The count of differing pixels has only a lower limit, so the test does not hang on exact
    // glyph shapes.
    EXPECT_GT(differ, 20) << "the active colour shows in caption and clock";
    box.reset(); // joins a worker that may still run
}

// Memory running out in the glyph worker reaches the application's handler and
// ends the worker; the box still paints, without the glyphs it did not make.
TEST(PlayerBox, MemoryRunningOutInTheGlyphWorkerReachesTheApplication) {
    paneltest::EnsureApp();
    // In place before the box exists, so that it is there when the worker fails.
    testsupport::ApplicationHandler handler;
    CRecordingView owner;
    owner.Create(nullptr, {0, 0, 300, 200}, 0);
    owner.ShowWindow(true);
    PixelBuffer32 back(300, 200, 0);
    PixelSurface backSurface{back.Data(), 300, 200, 300};
    CWndPlayerBox box;
    box.SetBackgroundDC(&backSurface);
    box.SetNotifyMessage();
    // Armed before Create, which starts the worker; armed later, the worker could already be past
    // its allocations.
    testsupport::FailNextAllocationOn("PlayerGlyphs");
    ASSERT_TRUE(box.Create(u"先手", &owner, 8, 60, 1.0));
    // The worker must have ended and the events still pending must be delivered before the
    // handler's counts are read.
    box.WaitGlyphs();
    ui::ProcessUntilIdle();
    // Shows that the armed failure really took place; otherwise the counts below would prove
    // nothing about it.
    EXPECT_TRUE(testsupport::AllocationFailed());
    EXPECT_EQ(handler.handled, 1);
    EXPECT_EQ(handler.outOfMemory, 1);
    box.SetClockText(u"12:34:56");
    PixelBuffer32 shot(200, 45);
    PixelSurface s{shot.Data(), 200, 45, 200};
    // Composed both active and idle, as the two use different glyphs. No pixels are checked: the
    // point is that painting gets through.
    box.SetActive(true);
    box.ComposeInto(s);
    box.SetActive(false);
    box.ComposeInto(s);
}

// A face's key colour, and a player without a face, show the list's window
// colour: on a dark list the icons have dark corners, not white or key-coloured ones.
TEST(PlayerBox, IconCornersTakeTheListsWindowColour) {
    paneltest::EnsureApp();
    CRecordingView owner;
    owner.Create(nullptr, {0, 0, 300, 200}, 0);
    CWndPlayerBox box;
    ASSERT_TRUE(box.Create(u"先手", &owner, 8, 105, 1.0));
    auto* list = qobject_cast<QComboBox*>(box.Combo()->Widget());
    ASSERT_NE(list, nullptr);
    QPalette dark = list->palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    // Set before the players are added, so that their icons are made for the dark list.
    list->setPalette(dark);
    // 16 x 16: the key (red, 0x0000FF as a COLORREF) around a green face.
    CPlayer faced, plain;
    faced.handle = u"顔";
    PlayerPicture& p = faced.pictures[0];
    p.kind = 0;
    // The same red is written two ways: 0x0000FF here, with red in the lowest byte, and 0xFFFF0000
    // in the pixels, with alpha on top and red below it.
    p.id = 0x0000FF;
    p.width = p.height = 16;
    p.pixels.assign(16 * 16, 0xFFFF0000u);
    // The face covers 4 to 11 both ways, so the corners keep the key colour and the centre is
    // green.
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) p.pixels[static_cast<size_t>(y) * 16 + x] = 0xFF00C000u;
    plain.handle = u"顔なし";
    plain.pictures[0] = PlayerPicture{};
    box.AddPlayer(faced);
    box.AddPlayer(plain);
    for (int item : {0, 1}) {
        const QImage icon = list->itemIcon(item).pixmap(16, 16).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(icon.isNull()) << item;
        // 0x1E is 30, the window colour set above. The far corner is taken from the image's own
        // size, since a pixmap need not come back as exactly 16 x 16.
        EXPECT_EQ(icon.pixel(0, 0) & 0xFFFFFFu, 0x1E1E1Eu) << item;
        EXPECT_EQ(icon.pixel(icon.width() - 1, icon.height() - 1) & 0xFFFFFFu, 0x1E1E1Eu) << item;
    }
    const QImage face = list->itemIcon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_RGB32);
    // Shows that just the key colour is replaced: the centre, (8, 8) in a 16 x 16 icon, stays
    // green.
    EXPECT_EQ(face.pixel(face.width() / 2, face.height() / 2) & 0xFFFFFFu, 0x00C000u);
}

// Separates the box's two kinds of post by their last parameter: 0 for a player chosen in the
// combo, the mouse message's own number for presses, moves and releases.
TEST(PlayerBox, PostsChoicesAndDrags) {
    paneltest::EnsureApp();
    CRecordingView owner;
    owner.Create(nullptr, {0, 0, 300, 200}, 0);
    owner.ShowWindow(true);
    CWndPlayerBox box;
    box.SetNotifyMessage();
    ASSERT_TRUE(box.Create(u"後手", &owner, 8, 105, 1.0));
    CPlayer a, b;
    a.handle = u"人間";
    b.handle = u"コンピュータ";
    box.AddPlayer(a);
    box.AddPlayer(b);
    EXPECT_EQ(box.PlayerCount(), 2);
    box.SetSelection(0);
    paneltest::ProcessEvents();
    // Drops anything that filling the combo and SetSelection caused, so that the next Take holds
    // the choice alone.
    owner.Take();
    box.Combo()->Choose(1);
    EXPECT_EQ(box.GetSelection(), 1);
    const ui::WPARAM self = reinterpret_cast<ui::WPARAM>(&box);
    EXPECT_EQ(owner.Take(), (std::vector<S>{{panel::WM_PANEL_PLAYERBOX, self, 0}}));

    box.SendMessage(ui::WM_MOUSEMOVE, 0, ui::MakeLParam(10, 10));
    EXPECT_TRUE(owner.Take().empty()) << "no drag without a press";
    // A double click stands for the second press; its release is posted as every other.
    box.SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::MakeLParam(10, 10));
    box.SendMessage(ui::WM_LBUTTONUP, 0, ui::MakeLParam(10, 10));
    box.SendMessage(ui::WM_LBUTTONDBLCLK, ui::MK_LBUTTON, ui::MakeLParam(10, 10));
    box.SendMessage(ui::WM_LBUTTONUP, 0, ui::MakeLParam(10, 10));
    std::vector<ui::LPARAM> clicks;
    for (const S& s : owner.Take()) clicks.push_back(s.lp);
    // 513 is the press, 514 the release and 515 the double click.
    EXPECT_EQ(clicks, (std::vector<ui::LPARAM>{513, 514, 515, 514}));
    box.SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::MakeLParam(10, 10));
    box.SendMessage(ui::WM_MOUSEMOVE, ui::MK_LBUTTON, ui::MakeLParam(12, 10));
    box.SendMessage(ui::WM_MOUSEMOVE, ui::MK_LBUTTON, ui::MakeLParam(14, 11));
    box.SendMessage(ui::WM_LBUTTONUP, 0, ui::MakeLParam(14, 11));
    std::vector<ui::LPARAM> kinds;
    for (const S& s : owner.Take()) kinds.push_back(s.lp);
    // 512 is a mouse move; between press and release both moves are posted, where the one without
    // a press was not.
    EXPECT_EQ(kinds, (std::vector<ui::LPARAM>{513, 512, 512, 514}));

    box.Rescale(1.5, 8, 105);
    EXPECT_EQ(box.PlayerCount(), 0) << "the panel fills the combo again after a rescale";
    // 200 pixels at scale 1.0 become 300 at 1.5.
    EXPECT_EQ(box.GetClientRect().Width(), 300);
}

} // namespace
