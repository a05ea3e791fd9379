// The profile dialog over a copy of a player.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <set>

#include "game/netplay/ui/DlgProfile.h"
#include "platform/ui/ModalScript.h"

using namespace ui;
using namespace netplayui;

namespace {

// Fills one slot with a 2 x 2 picture of a single colour. The four pixels must match width times
// height, and the id of -1 means that no colour is keyed out.
void Picture(CPlayer& p, int slot, uint32_t colour) {
    PlayerPicture& pic = p.pictures[static_cast<size_t>(slot)];
    pic.kind = 0;
    pic.id = -1;
    pic.width = 2;
    pic.height = 2;
    pic.pixels.assign(4, colour);
}

// The index counts the filled slots and not the slot numbers: with slots 0, 3 and 7 filled, the
// indices 0, 1 and 2 lead to them and the count reads 3.
TEST(Profile, TheIndexWalksThePresentPicturesAndIsKeptInRange) {
    CPlayer player;
    player.handle = u"guest";
    Picture(player, 0, 0xFF0000FF);
    Picture(player, 3, 0xFF00FF00);
    Picture(player, 7, 0xFFFF0000);
    CDlgProfile dlg(player, u"guest");
    // The handler is queued before DoModal, which runs it on the open dialog. Its click on Cancel
    // is what ends the dialog.
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgProfile&>(w);
        EXPECT_EQ(u"3", d.GetDlgItemText(CDlgProfile::IDC_COUNT));
        EXPECT_EQ(u"プロフィール無登録", d.GetDlgItemText(CDlgProfile::IDC_PROFILE));
        EXPECT_TRUE(d.GetDlgItem(CDlgProfile::IDC_INDEX)->IsWindowEnabled());
        // The message list is shared, so it is emptied here and the counts further down cover only
        // what the typing below causes.
        test::ShownMessages().clear();
        const int expected[] = {0, 3, 7};
        for (int i = 0; i < 3; ++i) {
            // Builds a one-digit text from the loop counter. Setting the text is enough to change
            // the picture; no button is pressed.
            d.SetDlgItemText(CDlgProfile::IDC_INDEX, std::u16string(1, static_cast<char16_t>(u'0' + i)));
            EXPECT_EQ(expected[i], d.ShownSlot());
        }
        EXPECT_TRUE(test::ShownMessages().empty());
        // An index past the pictures brings the range prompt, then shows the last
        // one and is corrected; a negative one brings the prompt and shows the same.
        d.SetDlgItemText(CDlgProfile::IDC_INDEX, u"9");
        // A single message also shows that the correction of the field to 2 does not raise the
        // prompt a second time.
        ASSERT_EQ(1u, test::ShownMessages().size());
        EXPECT_EQ(RangeMessage(0, 2), test::ShownMessages().back().text);
        EXPECT_EQ(7, d.ShownSlot());
        EXPECT_EQ(u"2", d.GetDlgItemText(CDlgProfile::IDC_INDEX));
        d.SetDlgItemText(CDlgProfile::IDC_INDEX, u"-1");
        // The list was not emptied in between, so this is the message for 9 plus the one for -1.
        ASSERT_EQ(2u, test::ShownMessages().size());
        EXPECT_EQ(RangeMessage(0, 2), test::ShownMessages().back().text);
        EXPECT_EQ(7, d.ShownSlot());
        d.ClickButton(IDCANCEL);
    });
    dlg.DoModal();
}

// With a single picture there is nothing to choose, so the index is disabled and the filled slot 5
// is shown at once. Without pictures the shown slot is -1, which callers must not use as an index.
TEST(Profile, OnePictureDisablesTheIndexAndNoneShowsNothing) {
    CPlayer one;
    one.profile = u"よろしく";
    Picture(one, 5, 0xFF123456);
    CDlgProfile dlg(one, u"one");
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgProfile&>(w);
        EXPECT_EQ(u"1", d.GetDlgItemText(CDlgProfile::IDC_COUNT));
        EXPECT_FALSE(d.GetDlgItem(CDlgProfile::IDC_INDEX)->IsWindowEnabled());
        EXPECT_EQ(5, d.ShownSlot());
        EXPECT_EQ(u"よろしく", d.GetDlgItemText(CDlgProfile::IDC_PROFILE));
        d.ClickButton(IDCANCEL);
    });
    dlg.DoModal();
    CPlayer none;
    CDlgProfile empty(none, u"none");
    test::PushModal([](CWnd& w) {
        EXPECT_EQ(-1, static_cast<CDlgProfile&>(w).ShownSlot());
        static_cast<CDlgProfile&>(w).ClickButton(IDCANCEL);
    });
    empty.DoModal();
}

// Each picture shown is looked up again: one that arrived after the opening shows
// at the next index change; a peer gone keeps the copy of the opening.
TEST(Profile, PicturesThatArriveLaterShowAtTheNextLookUp) {
    // Index 1 is the probe: it means slot 1 in the copy the dialog opens with, and slot 6 in the
    // later one, where slot 1 is empty and slot 6 filled.
    CPlayer opened;
    Picture(opened, 0, 0xFF0000FF);
    Picture(opened, 1, 0xFF00FF00);
    CPlayer later = opened;
    later.pictures[1] = PlayerPicture{};
    Picture(later, 6, 0xFFFF0000);
    bool gone = false;
    CDlgProfile dlg(opened, u"peer");
    // Stands for the look-up of the peer. On false the output is left untouched, so the dialog has
    // to go on with what it holds.
    dlg.refresh = [&](CPlayer& out) {
        if (gone) return false;
        out = later;
        return true;
    };
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgProfile&>(w);
        d.SetDlgItemText(CDlgProfile::IDC_INDEX, u"1");
        // Slot 6 instead of 1 proves that the look-up ran before the index was turned into a slot.
        EXPECT_EQ(6, d.ShownSlot());
        gone = true;
        d.SetDlgItemText(CDlgProfile::IDC_INDEX, u"0");
        EXPECT_EQ(0, d.ShownSlot());
        d.SetDlgItemText(CDlgProfile::IDC_INDEX, u"1");
        // Falling back to the copy of the opening would give slot 1 here.
        EXPECT_EQ(6, d.ShownSlot()) << "the last copy stays";
        d.ClickButton(IDCANCEL);
    });
    dlg.DoModal();
}

// The side of the picture on show, in pixels (0 for none).
int ShownSide(CDlgProfile& d) {
    // The cast gives null when the control's widget is no label, and the side is then 0.
    const auto* label = qobject_cast<QLabel*>(d.GetDlgItem(CDlgProfile::IDC_PICTURE)->Widget());
    return label ? label->pixmap().width() : 0;
}

// A picture is scaled smoothly (a black and a white half meet in greys), and its
// key colour shows white.
TEST(Profile, ThePictureIsScaledSmoothlyAndItsKeyColourShowsWhite) {
    CPlayer player;
    Picture(player, 0, 0xFF000000);
    PlayerPicture& halves = player.pictures[0];
    // The pixels run row by row, so black, white, black, white makes a black left column and a
    // white right one.
    halves.pixels = {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF};
    Picture(player, 1, 0x00336699);
    // A COLORREF keeps red in its lowest byte, while the pixel 0x336699 keeps blue there. Red 33,
    // green 66 and blue 99 therefore become 0x996633.
    player.pictures[1].id = 0x996633; // the same colour as a COLORREF
    CDlgProfile dlg(player, u"guest");
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgProfile&>(w);
        // Reads the label anew at each call, because the dialog puts up another pixmap when the
        // index changes. Without a label it returns a null image, which the assertions catch.
        const auto shown = [&d] {
            const auto* label = qobject_cast<QLabel*>(d.GetDlgItem(CDlgProfile::IDC_PICTURE)->Widget());
            return label ? label->pixmap().toImage() : QImage();
        };
        QImage image = shown();
        // The source is two pixels wide, so a wider image is needed for greys to have room between
        // the halves.
        ASSERT_GT(image.width(), 8);
        std::set<QRgb> row;
        // Collects the distinct colours of the middle row. The top byte is forced to FF so that
        // pixels differing only in opacity count once; scaling by plain repetition would leave two
        // colours.
        for (int x = 0; x < image.width(); ++x) row.insert(image.pixel(x, image.height() / 2) | 0xFF000000u);
        EXPECT_GT(row.size(), 2u) << "greys between the black and the white half";
        d.SetDlgItemText(CDlgProfile::IDC_INDEX, u"1");
        image = shown();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(0xFFFFFFFFu, image.pixel(image.width() / 2, image.height() / 2));
        d.ClickButton(IDCANCEL);
    });
    dlg.DoModal();
}

TEST(Profile, ThePictureGrowsAndShrinksWithTheWindowsWidth) {
    CPlayer player;
    Picture(player, 0, 0xFF0000FF);
    CDlgProfile dlg(player, u"guest");
    struct Step {
        const char* name;
        double widthFactor;
    };
    const Step steps[] = {{"twice as wide", 2.0}, {"three times as wide", 3.0}, {"back to the first size", 1.0}};
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgProfile&>(w);
        QWidget* window = d.Widget();
        const QSize first = window->size();
        // The picture's side is 64 of 520 units of the window's width, rounded down: a width of
        // 1040 gives 128.
        const auto expected = [](int width) { return static_cast<int>(width / 520.0 * 64); };
        EXPECT_EQ(expected(first.width()), ShownSide(d)) << "the first size";
        for (const Step& s : steps) {
            // The height is doubled in all three steps, even in the one that returns to the first
            // width, so a side that followed the height would fail there.
            window->resize(static_cast<int>(first.width() * s.widthFactor), first.height() * 2);
            // Layout work that the resize has queued must run before the sizes are read.
            QCoreApplication::processEvents();
            // Makes sure that the window took the requested width. If it were held at another one,
            // the step would not test what its name says.
            ASSERT_EQ(static_cast<int>(first.width() * s.widthFactor), window->width()) << s.name;
            EXPECT_EQ(expected(window->width()), ShownSide(d)) << s.name;
            // The picture's control grows with the window, so the picture fits in it.
            EXPECT_LE(ShownSide(d), d.GetDlgItem(CDlgProfile::IDC_PICTURE)->Widget()->width()) << s.name;
        }
        d.ClickButton(IDCANCEL);
    });
    dlg.DoModal();
}

TEST(Profile, OnlyThePictureAndTheProfileTextGrowWithTheWindow) {
    CPlayer player;
    player.profile = u"よろしく";
    Picture(player, 0, 0xFF0000FF);
    Picture(player, 1, 0xFF00FF00);
    CDlgProfile dlg(player, u"guest");
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgProfile&>(w);
        QWidget* window = d.Widget();
        const QSize first = window->size();
        // Reads the geometry at the moment of the call, relative to the control's parent, so
        // moving the window does not change it.
        const auto place = [&](int id) { return d.GetDlgItem(id)->Widget()->geometry(); };
        // These places are taken before the first resize and are the reference for all steps, so
        // they must stay ahead of the loop.
        const QRect close0 = place(IDCANCEL), index0 = place(CDlgProfile::IDC_INDEX),
                    spin0 = place(CDlgProfile::IDC_SPIN), count0 = place(CDlgProfile::IDC_COUNT),
                    profile0 = place(CDlgProfile::IDC_PROFILE);
        struct Step {
            const char* name;
            double widthFactor, heightFactor;
        } const steps[] = {{"wider and taller", 2.0, 2.0}, {"taller only", 1.0, 1.5}, {"back", 1.0, 1.0}};
        // Sizes are computed from the first size and not from the step before, so the last step
        // must bring the first layout back.
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            const QSize size(static_cast<int>(first.width() * s.widthFactor),
                             static_cast<int>(first.height() * s.heightFactor));
            window->resize(size);
            QCoreApplication::processEvents();
            ASSERT_EQ(size, window->size());
            struct Kept {
                const char* name;
                QRect first, now;
            } const kept[] = {
                {"close button", close0, place(IDCANCEL)},
                {"index", index0, place(CDlgProfile::IDC_INDEX)},
                {"spin", spin0, place(CDlgProfile::IDC_SPIN)},
                {"count", count0, place(CDlgProfile::IDC_COUNT)},
            };
            // Only the sizes are compared, as these controls may move with the window.
            for (const Kept& k : kept) EXPECT_EQ(k.first.size(), k.now.size()) << k.name;
            // The button stays in the bottom-right corner.
            const QRect close = place(IDCANCEL);
            // QRect's right edge is left + width - 1, so the difference is one more than the
            // visible gap. Both sides of the comparison carry the same extra pixel.
            EXPECT_EQ(first.width() - close0.right(), size.width() - close.right());
            EXPECT_EQ(first.height() - close0.bottom(), size.height() - close.bottom());
            // The profile text fills what is left: its right and bottom edges keep
            // their distances to the window's, beside the picture and above the button.
            const QRect profile = place(CDlgProfile::IDC_PROFILE), picture = place(CDlgProfile::IDC_PICTURE);
            // With the left edge kept beside the picture and the right and bottom distances fixed,
            // additional room in the window goes to the text.
            EXPECT_EQ(first.width() - profile0.right(), size.width() - profile.right());
            EXPECT_EQ(first.height() - profile0.bottom(), size.height() - profile.bottom());
            EXPECT_GT(profile.left(), picture.right());
            EXPECT_LT(profile.bottom(), close.top());
            // The index stands below the picture, which fits in its control.
            EXPECT_GT(place(CDlgProfile::IDC_INDEX).top(), picture.bottom());
            EXPECT_LE(ShownSide(d), picture.width());
        }
        d.ClickButton(IDCANCEL);
    });
    dlg.DoModal();
}

} // namespace
