// The community window and the connection dialog over two connections on 127.0.0.1
// (ports the system hands out): members, chat both ways through the window, the
// member menu and its commands.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "game/gameplay/GameDriver.h"
#include "game/netplay/ui/DlgNetwork.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/support/WaitUntil.h"

using namespace ui;
using namespace netplayui;

namespace {

ConnectionSettingsGroup LoopbackGroup(uint16_t destinationPort) {
    ConnectionSettingsGroup g;
    g.name = u"loopback";
    g.community = u"community-test";
    g.udpPort = 0;
    g.sendTimeout = 1;
    g.sendRetries = 3;
    if (destinationPort) g.destinations.push_back({u"127.0.0.1", destinationPort, u"", u""});
    return g;
}

struct Side final : INetPlayListener {
    explicit Side(const char16_t* name) : handle(name) {
        DefaultOptionRecord(options, u"", u"");
        driver = std::make_unique<gameplay::GameDriver>(board, panel, frame, engine, options);
        driver->Net().Attach(&connection, nullptr);
        connection.SetTickMs(10);
        connection.SetListener(this);
        connection.SetGame(&driver->Net());
    }
    ~Side() {
        connection.SetListener(nullptr);
        connection.SetGame(nullptr);
        connection.Disconnect();
        if (window) window->DestroyWindow();
    }
    void Connect(uint16_t destination) {
        NetIdentity id;
        id.handle = handle;
        ASSERT_EQ(NetPlayConnection::CONNECT_OK, connection.Connect(LoopbackGroup(destination), id));
        window = std::make_unique<CDlgNetwork>(connection, driver->Net());
        window->localHandle = handle;
        window->onMemberCommand = [this](int command, const NetPeerInfo& member) {
            commands.push_back(command);
            lastMember = member;
        };
        ASSERT_TRUE(window->Create(nullptr));
    }
    void OnPeersChanged() override {
        if (window) window->RefreshMembers();
    }
    void OnChat(const NetChatLine&) override {
        if (window) window->RefreshHistory();
    }
    CListCtrl& Members() { return window->Item<CListCtrl>(CDlgNetwork::IDC_MEMBERS); }

    std::u16string handle;
    OptionRecord options{};
    gameplay::test::FakeBoard board;
    gameplay::test::FakePanel panel;
    gameplay::test::FakeFrame frame;
    gameplay::test::StubEngine engine;
    NetPlayConnection connection;
    std::unique_ptr<gameplay::GameDriver> driver;
    std::unique_ptr<CDlgNetwork> window;
    std::vector<int> commands;
    NetPeerInfo lastMember{};
};

bool RunUntil(const std::function<bool()>& done) {
    return netwait::WaitUntil([&] {
        ProcessUntilIdle();
        return done();
    });
}

TEST(Community, MembersChatBothWaysAndTheMemberMenuFollowsTheirPermissions) {
    test::ClearModalScript();
    Side bob(u"bob");
    bob.Connect(0);
    Side alice(u"alice");
    alice.Connect(bob.connection.Port());
    ASSERT_TRUE(RunUntil([&] { return alice.Members().GetItemCount() == 2 && bob.Members().GetItemCount() == 2; }));
    EXPECT_EQ(u"alice", alice.Members().GetItemText(0, 0));
    EXPECT_EQ(u"Human", alice.Members().GetItemText(0, 1));
    EXPECT_EQ(u"bob", alice.Members().GetItemText(1, 0));
    EXPECT_EQ(u"NetHuman", alice.Members().GetItemText(1, 1));
    EXPECT_EQ(u"待機", alice.Members().GetItemText(1, 4));

    // Send stays off without text, and with "private" until a member is selected.
    CDlgNetwork& w = *alice.window;
    EXPECT_FALSE(w.GetDlgItem(CDlgNetwork::IDC_SEND)->IsWindowEnabled());
    w.SetDlgItemText(CDlgNetwork::IDC_MESSAGE, u"こんにちは");
    EXPECT_TRUE(w.GetDlgItem(CDlgNetwork::IDC_SEND)->IsWindowEnabled());
    w.ClickButton(CDlgNetwork::IDC_PRIVATE);
    EXPECT_FALSE(w.GetDlgItem(CDlgNetwork::IDC_SEND)->IsWindowEnabled());
    w.ClickButton(CDlgNetwork::IDC_PRIVATE);
    w.ClickButton(CDlgNetwork::IDC_SEND);
    EXPECT_EQ(u"", w.GetDlgItemText(CDlgNetwork::IDC_MESSAGE));
    ASSERT_TRUE(RunUntil([&] {
        return bob.window->GetDlgItemText(CDlgNetwork::IDC_HISTORY).find(u">>こんにちは") != std::u16string::npos;
    }));
    // Two lines: the sender, then ">>" and the text (the edit shows CR LF as one line break).
    std::u16string history = bob.window->GetDlgItemText(CDlgNetwork::IDC_HISTORY);
    std::erase(history, u'\r');
    EXPECT_EQ(u"alice\n>>こんにちは\n", history);

    // Bob answers privately to the selected member.
    bob.Members().SetItemSelected(1, true);
    bob.window->ClickButton(CDlgNetwork::IDC_PRIVATE);
    bob.window->SetDlgItemText(CDlgNetwork::IDC_MESSAGE, u"やあ");
    ASSERT_TRUE(bob.window->GetDlgItem(CDlgNetwork::IDC_SEND)->IsWindowEnabled());
    bob.window->ClickButton(CDlgNetwork::IDC_SEND);
    ASSERT_TRUE(RunUntil([&] {
        std::u16string text = w.GetDlgItemText(CDlgNetwork::IDC_HISTORY);
        std::erase(text, u'\r');
        return text.find(u"bob [Private]\n>>やあ") != std::u16string::npos;
    }));

    // Bob allows games and watching: every game command and watching are offered.
    EXPECT_EQ((std::vector<int>{ID_MEMBER_PROFILE, ID_MEMBER_NEW_BLACK, ID_MEMBER_NEW_WHITE, ID_MEMBER_CONTINUE_BLACK,
                                ID_MEMBER_CONTINUE_WHITE, ID_MEMBER_WATCH, ID_MEMBER_BLOCK, ID_MEMBER_PROPERTIES}),
              w.MenuFor(1));
    EXPECT_EQ((std::vector<int>{ID_MEMBER_PROFILE, ID_MEMBER_PROPERTIES}), w.MenuFor(0));
    // He stops accepting games and announces it: only watching is left.
    EXPECT_FALSE(bob.window->GetDlgItem(CDlgNetwork::IDC_ANNOUNCE)->IsWindowEnabled());
    bob.window->ClickButton(CDlgNetwork::IDC_ACCEPT);
    EXPECT_TRUE(bob.window->GetDlgItem(CDlgNetwork::IDC_ANNOUNCE)->IsWindowEnabled());
    bob.window->ClickButton(CDlgNetwork::IDC_ANNOUNCE);
    EXPECT_FALSE(bob.window->GetDlgItem(CDlgNetwork::IDC_ANNOUNCE)->IsWindowEnabled());
    ASSERT_TRUE(RunUntil([&] { return alice.Members().GetItemText(1, 2) == u"禁止"; }));
    EXPECT_EQ((std::vector<int>{ID_MEMBER_PROFILE, ID_MEMBER_WATCH, ID_MEMBER_BLOCK, ID_MEMBER_PROPERTIES}),
              w.MenuFor(1));

    // A command goes out with a copy of the member.
    w.RunMemberCommand(1, ID_MEMBER_WATCH);
    ASSERT_EQ(1u, alice.commands.size());
    EXPECT_EQ(u"bob", std::u16string(alice.lastMember.handle));

    // Blocking asks first; No changes nothing, Yes marks the member refused.
    test::PushModalResult(IDNO);
    w.RunMemberCommand(1, ID_MEMBER_BLOCK);
    EXPECT_EQ(u"待機", alice.Members().GetItemText(1, 4));
    test::PushModalResult(IDYES);
    w.RunMemberCommand(1, ID_MEMBER_BLOCK);
    EXPECT_EQ(u"拒否", alice.Members().GetItemText(1, 4));
}

TEST(Community, TheConnectionDialogConnectsAndCountsThePeers) {
    test::ClearModalScript();
    Side bob(u"bob");
    bob.Connect(0);
    ConnectionSettings settings;
    settings.CreateDefault();
    settings.Group(0).udpPort = 0;
    settings.Group(0).community = u"community-test";
    settings.Group(0).destinations = {{u"127.0.0.1", bob.connection.Port(), u"", u""}};
    NetPlayConnection connection;
    connection.SetTickMs(10);
    CDlgNet dlg(settings, connection);
    int connects = 0;
    dlg.onConnect = [&](int group) {
        ++connects;
        NetIdentity id;
        id.handle = u"carol";
        connection.Connect(settings.Group(group), id);
    };
    dlg.onDisconnect = [&] { connection.Disconnect(); };
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_EQ(u"接続(&C)", dlg.GetDlgItemText(CDlgNet::IDC_CONNECT));
    EXPECT_FALSE(dlg.GetDlgItem(CDlgNet::IDC_CHECK)->IsWindowEnabled());
    dlg.ClickButton(CDlgNet::IDC_CONNECT);
    EXPECT_EQ(1, connects);
    EXPECT_EQ(u"切断(&D)", dlg.GetDlgItemText(CDlgNet::IDC_CONNECT));
    EXPECT_FALSE(dlg.GetDlgItem(CDlgNet::IDC_GROUP)->IsWindowEnabled());
    ASSERT_TRUE(RunUntil([&] {
        dlg.UpdateCounts();
        return dlg.GetDlgItemText(CDlgNet::IDC_HUMANS) == u"NetHuman: 2";
    }));
    dlg.ClickButton(CDlgNet::IDC_CONNECT);
    EXPECT_EQ(u"接続(&C)", dlg.GetDlgItemText(CDlgNet::IDC_CONNECT));
    EXPECT_EQ(u"NetHuman: 0", dlg.GetDlgItemText(CDlgNet::IDC_HUMANS));
    dlg.DestroyWindow();
    ProcessUntilIdle();
}

} // namespace
