// The settings of playing on the network as a computer player.
#include <gtest/gtest.h>

#include "game/netplay/ui/DlgConnectComp.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalScript.h"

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

} // namespace
