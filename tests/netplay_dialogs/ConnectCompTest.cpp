// The settings of playing on the network as a computer player.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "game/netplay/ui/DlgConnectComp.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalScript.h"

#include <QApplication>
#include <QPalette>

using namespace ui;
using namespace netplayui;

namespace {

TEST(ConnectComp, ValuesOutsideTheListsComeUpUnselectedAndAreStoredAsNone) {
    NetComputerChoice c;
    c.player = u"zk";
    c.forcedEnd = 0; // not among the items
    c.gameRequests = 2;
    CDlgConnectComp dlg({u"zk", u"other", u"zk"}, c, u"コンピュータ接続設定");
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgConnectComp&>(w);
        // Two players of the same handle: the later one comes up.
        EXPECT_EQ(2, d.Item<CComboBox>(CDlgConnectComp::IDC_PLAYER).GetCurSel());
        EXPECT_EQ(-1, d.Item<CComboBox>(CDlgConnectComp::IDC_FORCED_END).GetCurSel());
        auto& games = d.Item<CComboBox>(CDlgConnectComp::IDC_GAMES);
        EXPECT_EQ(u"標準対局を許可", games.GetLBText(games.GetCurSel()));
        d.Item<CComboBox>(CDlgConnectComp::IDC_UNDO).Choose(1); // 全て許可
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(-1, dlg.choice.forcedEnd);
    EXPECT_EQ(1, dlg.choice.undo);
    EXPECT_EQ(2, dlg.choice.gameRequests);
    EXPECT_EQ(u"zk", dlg.choice.player);
}

TEST(ConnectComp, WithoutComputerPlayersThePreviousChoiceIsKept) {
    NetComputerChoice c;
    c.player = u"gone";
    CDlgConnectComp dlg({}, c, u"");
    test::PushModal([](CWnd& w) { static_cast<CDlgConnectComp&>(w).ClickButton(IDOK); });
    dlg.DoModal();
    EXPECT_EQ(u"gone", dlg.choice.player);
}

// The colour at the middle of a list item's icon, 0 when the item has none.
QRgb IconCentre(CComboBox& combo, int item) {
    const QIcon icon = static_cast<QComboBox*>(combo.Widget())->itemIcon(item);
    if (icon.isNull()) return 0;
    const QImage image = icon.pixmap(16, 16).toImage();
    return image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000u;
}

TEST(ConnectComp, ThePlayersShowTheirFirstPictures) {
    PlayerPicture red; // own pixels without a key colour
    red.kind = 0;
    red.id = -1;
    red.width = red.height = 4;
    red.pixels.assign(16, 0x80FF0000u);
    PlayerPicture keyed = red; // every pixel the key colour: the background shows
    keyed.id = 0x0000FF;       // COLORREF of red
    PlayerPicture green = red;
    green.pixels.assign(16, 0x8000C000u);
    CDlgConnectComp dlg({u"red", u"none", u"keyed", u"green"}, NetComputerChoice{}, u"",
                        {red, PlayerPicture{}, keyed, green});
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgConnectComp&>(w);
        auto& list = d.Item<CComboBox>(CDlgConnectComp::IDC_PLAYER);
        ASSERT_EQ(4, list.GetCount());
        const QRgb background = QApplication::palette().color(QPalette::Base).rgb();
        const struct {
            int item;
            QRgb colour;
        } cases[] = {{0, 0xFFFF0000u}, {1, background}, {2, background}, {3, 0xFF00C000u}};
        for (const auto& c : cases) {
            EXPECT_EQ(c.item, list.GetItemImage(c.item)) << c.item;
            // The shared resampling may round a channel down by one.
            const QRgb shown = IconCentre(list, c.item);
            EXPECT_NE(0u, shown) << c.item;
            EXPECT_NEAR(qRed(c.colour), qRed(shown), 1) << c.item;
            EXPECT_NEAR(qGreen(c.colour), qGreen(shown), 1) << c.item;
            EXPECT_NEAR(qBlue(c.colour), qBlue(shown), 1) << c.item;
        }
        d.ClickButton(IDCANCEL);
    });
    dlg.DoModal();
}

// The player icons are 16 of the 306 units of the client width square, at the
// opening and after the width changed; the chosen player stays chosen.
TEST(ConnectComp, PlayerIconsKeepTheirShareOfTheClientWidth) {
    NetComputerChoice c;
    c.player = u"b";
    PlayerPicture red;
    red.kind = 0;
    red.id = -1;
    red.width = red.height = 8;
    red.pixels.assign(64, 0xFFFF0000u);
    CDlgConnectComp dlg({u"a", u"b"}, c, u"", {red, red});
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgConnectComp&>(w);
        QWidget* window = d.Widget();
        const QSize first = window->size();
        auto& list = d.Item<CComboBox>(CDlgConnectComp::IDC_PLAYER);
        auto* combo = static_cast<QComboBox*>(list.Widget());
        const struct {
            const char* name;
            double factor; // of the width the dialog opened with
        } steps[] = {{"as opened", 1.0}, {"wider", 1.5}, {"as opened again", 1.0}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            window->setFixedSize(int(first.width() * step.factor), first.height());
            const int width = d.GetClientRect().Width();
            ASSERT_EQ(int(first.width() * step.factor), width);
            const int side = width * 16 / 306;
            EXPECT_EQ(QSize(side, side), combo->iconSize());
            for (int item = 0; item < 2; ++item) {
                const QList<QSize> sizes = combo->itemIcon(item).availableSizes();
                ASSERT_EQ(1, sizes.size());
                EXPECT_EQ(QSize(side, side), sizes.front());
            }
            EXPECT_EQ(1, list.GetCurSel());
        }
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(u"b", dlg.choice.player);
}

} // namespace
