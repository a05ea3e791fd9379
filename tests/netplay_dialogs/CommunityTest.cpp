// The community window and the connection dialog over connections on 127.0.0.1
// (ports the system hands out): members with their faces, sorting, chat both ways
// through the window, the member menu and its commands, and the game request's
// view of the applicant.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTreeWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/gameplay/GameDriver.h"
#include "game/graphics/BmpUtil.h"
#include "game/netplay/ui/DlgNetGame.h"
#include "game/netplay/ui/DlgNetwork.h"
#include "game/netplay/ui/DlgProfile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DlgInfoDisp.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/support/WaitUntil.h"

using namespace ui;
using namespace netplayui;

namespace {

ConnectionSettingsGroup LoopbackGroup(std::initializer_list<uint16_t> destinationPorts) {
    ConnectionSettingsGroup g;
    g.name = u"loopback";
    g.community = u"community-test";
    g.udpPort = 0;
    // The client's tick is 10 ms here, so one send timeout unit is a tenth of a
    // second: a connection that is not confirmed within two resends is given up,
    // and so is a peer that has confirmed no packet after every retry. A loaded
    // machine can keep the other side's threads from running for a good part of a
    // second; loopback loses nothing, so slow resends cost nothing.
    g.sendTimeout = 20;
    g.sendRetries = 30;
    for (uint16_t port : destinationPorts)
        if (port) g.destinations.push_back({u"127.0.0.1", port, u"", u""});
    return g;
}

// A picture of one colour; key is a COLORREF or -1 for none.
PlayerPicture Solid(int side, uint32_t argb, int32_t key = -1) {
    PlayerPicture p;
    p.kind = 0;
    p.id = key;
    p.width = p.height = side;
    p.pixels.assign(static_cast<size_t>(side * side), argb);
    return p;
}

struct Side final : INetPlayListener {
    explicit Side(const char16_t* name) : handle(name) {
        // Every player has a face (a member without one is not listed by others).
        player.pictures[0] = Solid(4, 0xFF808080u);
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
    void Connect(std::initializer_list<uint16_t> destinations) {
        NetIdentity id;
        id.handle = handle;
        player.handle = handle;
        id.profile = player.profile;
        id.player = &player;
        ASSERT_EQ(NetPlayConnection::CONNECT_OK, connection.Connect(LoopbackGroup(destinations), id));
        window = std::make_unique<CDlgNetwork>(connection, driver->Net());
        window->localHandle = handle;
        window->localPlayer = &player;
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
    CPlayer player; // what the side presents: profile text and pictures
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

// Bob waits on his port, alice joins him; true once each lists the other.
bool ConnectBoth(Side& bob, Side& alice) {
    test::ClearModalScript();
    bob.Connect({});
    alice.Connect({bob.connection.Port()});
    return !::testing::Test::HasFatalFailure() &&
           RunUntil([&] { return alice.Members().GetItemCount() == 2 && bob.Members().GetItemCount() == 2; });
}

TEST(Community, MembersChatBothWaysAndTheMemberMenuFollowsTheirPermissions) {
    Side bob(u"bob");
    Side alice(u"alice");
    ASSERT_TRUE(ConnectBoth(bob, alice));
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
    // The own row alone: the message stays in the user's history and goes to nobody.
    alice.Members().SetItemSelected(0, true);
    ASSERT_TRUE(w.GetDlgItem(CDlgNetwork::IDC_SEND)->IsWindowEnabled());
    w.ClickButton(CDlgNetwork::IDC_SEND);
    {
        std::u16string own = w.GetDlgItemText(CDlgNetwork::IDC_HISTORY);
        std::erase(own, u'\r');
        EXPECT_NE(std::u16string::npos, own.find(u"alice [Private]\n>>こんにちは"));
    }
    alice.Members().SetItemSelected(0, false);
    w.SetDlgItemText(CDlgNetwork::IDC_MESSAGE, u"こんにちは");
    w.ClickButton(CDlgNetwork::IDC_PRIVATE);
    w.ClickButton(CDlgNetwork::IDC_SEND);
    EXPECT_EQ(u"", w.GetDlgItemText(CDlgNetwork::IDC_MESSAGE));
    ASSERT_TRUE(RunUntil([&] {
        return bob.window->GetDlgItemText(CDlgNetwork::IDC_HISTORY).find(u">>こんにちは") != std::u16string::npos;
    }));
    // Two lines: the sender, then ">>" and the text (the edit shows CR LF as one line break).
    std::u16string history = bob.window->GetDlgItemText(CDlgNetwork::IDC_HISTORY);
    std::erase(history, u'\r');
    // The first line starts with the time it arrived, "9:05:03".
    const size_t space = history.find(u' ');
    ASSERT_NE(std::u16string::npos, space);
    EXPECT_TRUE(space == 7 || space == 8) << space;
    EXPECT_EQ(u':', history[space - 3]);
    EXPECT_EQ(u':', history[space - 6]);
    EXPECT_EQ(u"alice\n>>こんにちは\n", history.substr(space + 1));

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

// True when the history shows the line that holds text (its last occurrence).
bool HistoryShows(CDlgNetwork& w, const std::u16string& text) {
    auto* edit = qobject_cast<QPlainTextEdit*>(w.GetDlgItem(CDlgNetwork::IDC_HISTORY)->Widget());
    if (!edit) return false;
    const QTextCursor found = edit->document()->find(QString::fromStdU16String(text),
                                                     edit->document()->characterCount(), QTextDocument::FindBackward);
    return !found.isNull() && edit->viewport()->rect().contains(edit->cursorRect(found));
}

// Every line sent or received, long ones that wrap among them, lands in view at the
// history's end; so does the history of a window opened on an earlier chat.
TEST(Community, TheHistoryShowsItsLastLineAfterEveryMessageSentOrReceived) {
    Side bob(u"bob");
    Side alice(u"alice");
    ASSERT_TRUE(ConnectBoth(bob, alice));
    CDlgNetwork& w = *alice.window;
    std::u16string last;
    for (int i = 0; i < 14; ++i) {
        std::u16string text = u"msg" + std::u16string(1, char16_t(u'a' + i));
        if (i % 4 == 3) text += std::u16string(56, u'長');
        w.SetDlgItemText(CDlgNetwork::IDC_MESSAGE, text);
        w.ClickButton(CDlgNetwork::IDC_SEND);
        EXPECT_TRUE(HistoryShows(w, u">>" + text)) << "sent " << i;
        ASSERT_TRUE(RunUntil(
            [&] { return bob.window->GetDlgItemText(CDlgNetwork::IDC_HISTORY).find(text) != std::u16string::npos; }));
        EXPECT_TRUE(HistoryShows(*bob.window, u">>" + text)) << "received " << i;
        last = text;
    }
    ASSERT_FALSE(HistoryShows(w, u">>msga")) << "the history is longer than its view";
    w.DestroyWindow();
    ASSERT_TRUE(w.Create(nullptr));
    ProcessUntilIdle();
    EXPECT_TRUE(HistoryShows(w, u">>" + last)) << "opened again";
}

TEST(Community, TheOwnRowShowsWatchingOnceTheWatchBegins) {
    Side bob(u"bob");
    Side alice(u"alice");
    ASSERT_TRUE(ConnectBoth(bob, alice));
    EXPECT_EQ(u"待機", alice.Members().GetItemText(0, 4));
    const NetPeerInfo bobPeer = alice.connection.Peers().at(0);
    ASSERT_TRUE(alice.driver->Net().RequestWatch(bobPeer));
    ASSERT_TRUE(RunUntil([&] { return alice.driver->Net().State() == gameplay::NETPLAY_WATCHING; }));
    EXPECT_TRUE(RunUntil([&] { return alice.Members().GetItemText(0, 4) == u"観戦"; }));
    EXPECT_EQ(u"観戦", alice.Members().GetItemText(0, 4));
    // Bob lists alice as his watcher.
    EXPECT_TRUE(RunUntil([&] { return bob.Members().GetItemText(1, 4) == u"観戦*"; }));
}

// A request of the user that waits for its answer leaves the member's menu as
// it is while nobody plays: the game and watch items stay offered.
TEST(Community, AWaitingRequestKeepsTheGameItemsOfTheMemberMenu) {
    Side bob(u"bob");
    Side alice(u"alice");
    ASSERT_TRUE(ConnectBoth(bob, alice));
    const std::vector<int> full = {ID_MEMBER_PROFILE,        ID_MEMBER_NEW_BLACK,      ID_MEMBER_NEW_WHITE,
                                   ID_MEMBER_CONTINUE_BLACK, ID_MEMBER_CONTINUE_WHITE, ID_MEMBER_WATCH,
                                   ID_MEMBER_BLOCK,          ID_MEMBER_PROPERTIES};
    gameplay::NetGame& net = alice.driver->Net();
    net.SetLocalPlayer(&alice.player);
    const NetPeerInfo bobPeer = alice.connection.Peers().at(0);
    struct Row {
        const char* name;
        std::function<bool()> request;
        int waiting;
    };
    const Row rows[] = {
        {"game request", [&] { return net.RequestGame(bobPeer, false, true, 0, u"", 0, true); },
         gameplay::NETPLAY_APPLYING},
        {"watch request", [&] { return net.RequestWatch(bobPeer); }, gameplay::NETPLAY_WATCH_APPLYING},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.request());
        // Checked before the answer can arrive: the request still waits.
        ASSERT_EQ(row.waiting, net.State());
        EXPECT_EQ(full, alice.window->MenuFor(1));
        ASSERT_TRUE(net.WithdrawRequest());
    }
}

TEST(Community, TheContextMenuKeyOnTheMemberListOpensTheMemberMenu) {
    Side bob(u"bob");
    Side alice(u"alice");
    ASSERT_TRUE(ConnectBoth(bob, alice));
    CDlgNetwork& w = *alice.window;
    const HWND list = alice.Members().GetSafeHwnd();
    auto key = [&](unsigned msg, HWND target) {
        return w.PreTranslateKey(KeyMessage{msg, VK_APPS, false, false, false, false, target});
    };
    int opened = 0;
    // Nothing selected: the key is the list's, but no menu opens.
    EXPECT_TRUE(key(WM_KEYDOWN, list));
    EXPECT_TRUE(key(WM_KEYUP, list));
    // One member selected: its menu, and the other keys and windows are left alone.
    alice.Members().SetItemSelected(1, true);
    test::PushModal([&](CWnd& m) {
        ++opened;
        EXPECT_NE(nullptr, dynamic_cast<CMenu*>(&m));
    });
    EXPECT_TRUE(key(WM_KEYUP, list));
    EXPECT_EQ(1, opened);
    EXPECT_FALSE(key(WM_KEYUP, 0));
    EXPECT_FALSE(w.PreTranslateKey(KeyMessage{WM_KEYUP, VK_RETURN, false, false, false, false, list}));
    EXPECT_EQ(1, opened);
    test::ClearModalScript();
}

// A member that leaves while the member menu is open moves the rows under it: the
// command chosen goes to the member the menu was opened for, or to nobody when
// that member has gone.
TEST(Community, TheMemberMenuCommandGoesToTheMemberItWasOpenedFor) {
    const struct {
        const char* name;
        int openedRow; // the row of the member the menu is opened for
        int leavingRow;
        bool sent;
    } rows[] = {
        {"the member leaves and the next one takes its row", 1, 1, false},
        {"a member above leaves and the member moves up", 2, 1, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::ClearModalScript();
        Side alice(u"alice");
        Side bob(u"bob");
        Side carol(u"carol");
        alice.Connect({});
        bob.Connect({alice.connection.Port()});
        carol.Connect({alice.connection.Port()});
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(RunUntil([&] { return alice.Members().GetItemCount() == 3; }));
        const std::u16string opened = alice.Members().GetItemText(r.openedRow, 0);
        Side& leaving = alice.Members().GetItemText(r.leavingRow, 0) == u"bob" ? bob : carol;
        const std::u16string staying = leaving.handle == u"bob" ? u"carol" : u"bob";
        alice.Members().SetItemSelected(r.openedRow, true);
        bool gone = false;
        test::PushModal([&](CWnd& w) {
            leaving.connection.Disconnect();
            gone = RunUntil([&] { return alice.Members().GetItemCount() == 2; });
            // The row the menu was opened on now holds someone else, or no one.
            static_cast<CMenu&>(w).Choose(ID_MEMBER_NEW_BLACK);
        });
        alice.Members().RightClick(r.openedRow);
        ASSERT_TRUE(gone);
        EXPECT_EQ(staying, alice.Members().GetItemText(1, 0));
        if (r.sent) {
            ASSERT_EQ(std::vector<int>{ID_MEMBER_NEW_BLACK}, alice.commands);
            EXPECT_EQ(opened, std::u16string(alice.lastMember.handle));
        } else {
            EXPECT_TRUE(alice.commands.empty());
        }
    }
}

TEST(Community, TheConnectionDialogConnectsAndCountsThePeers) {
    test::ClearModalScript();
    Side bob(u"bob");
    bob.Connect({});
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
    EXPECT_NE(u"現在の接続イベント数: 0", dlg.GetDlgItemText(CDlgNet::IDC_EVENTS));
    dlg.ClickButton(CDlgNet::IDC_CONNECT);
    EXPECT_EQ(u"接続(&C)", dlg.GetDlgItemText(CDlgNet::IDC_CONNECT));
    EXPECT_EQ(u"NetHuman: 0", dlg.GetDlgItemText(CDlgNet::IDC_HUMANS));
    // Once the client has stopped, the events it still reports (the peers it
    // removed, its stop) are not logged: they reset the event count instead.
    const size_t logged = connection.Log().size();
    ASSERT_TRUE(RunUntil([&] {
        dlg.UpdateCounts();
        return connection.WaitingEvents() == 0;
    }));
    EXPECT_EQ(logged, connection.Log().size());
    EXPECT_NE(0x40020002u, connection.Log().back().code);
    EXPECT_EQ(u"現在の接続イベント数: 0", dlg.GetDlgItemText(CDlgNet::IDC_EVENTS));
    dlg.DestroyWindow();
    ProcessUntilIdle();
}

} // namespace

namespace {

// The rows of a member, found by handle (the list may be sorted).
int RowOf(CListCtrl& list, std::u16string_view handle) {
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.GetItemText(row, 0) == handle) return row;
    return -1;
}

std::vector<std::u16string> Handles(CListCtrl& list) {
    std::vector<std::u16string> out;
    for (int row = 0; row < list.GetItemCount(); ++row) out.push_back(list.GetItemText(row, 0));
    return out;
}

// Right-clicks a row alone and chooses command from the menu; then runs the
// dialog the command opens. Returns the offered items.
std::vector<int> ChooseFromMenu(Side& side, int row, int command, test::ModalHandler then) {
    std::vector<int> offered;
    for (int r = 0; r < side.Members().GetItemCount(); ++r) side.Members().SetItemSelected(r, r == row);
    test::PushModal([&offered, command](CWnd& w) {
        auto& menu = static_cast<CMenu&>(w);
        for (const CMenu::Item& item : menu.Items()) offered.push_back(item.id);
        menu.Choose(command);
    });
    test::PushModal(std::move(then));
    side.Members().RightClick(row);
    EXPECT_EQ(0u, test::PendingModalHandlers());
    return offered;
}

bool SameHost(uint32_t address, std::u16string& host) {
    if ((address & 0xFFu) != 127) return false;
    host = u"loopback-peer.test";
    return true;
}

} // namespace

TEST(Community, TheMemberMenuShowsTheProfileAndTheConnectionPropertiesOfTheMemberAndOfTheUser) {
    test::ClearModalScript();
    Side bob(u"bob");
    bob.player.profile = u"よろしく";
    bob.player.pictures[0] = Solid(4, 0xFF336699u);
    bob.player.pictures[2] = Solid(8, 0xFF996633u);
    bob.Connect({});
    Side alice(u"alice");
    alice.player.profile = u"はじめまして";
    alice.player.pictures[0] = Solid(4, 0xFF112233u);
    alice.Connect({bob.connection.Port()});
    alice.window->hostLookup = SameHost;
    // Bob is listed with his pictures once his profile has arrived.
    ASSERT_TRUE(RunUntil([&] {
        if (alice.Members().GetItemCount() != 2) return false;
        CPlayer seen;
        return alice.connection.Peers().size() == 1 && alice.connection.PeerPlayer(alice.connection.Peers()[0], seen) &&
               seen.pictures[2].kind == 0;
    }));
    const int bobRow = RowOf(alice.Members(), u"bob");
    ASSERT_EQ(1, bobRow);

    // プロフィール(&F): bob's text and his two pictures, under his handle.
    const std::vector<int> offered = ChooseFromMenu(alice, bobRow, ID_MEMBER_PROFILE, [](CWnd& w) {
        auto& d = static_cast<CDlgProfile&>(w);
        EXPECT_EQ(u"bob", d.GetWindowText());
        EXPECT_EQ(u"よろしく", d.GetDlgItemText(CDlgProfile::IDC_PROFILE));
        EXPECT_EQ(u"2", d.GetDlgItemText(CDlgProfile::IDC_COUNT));
        EXPECT_EQ(0, d.ShownSlot());
        d.ClickButton(IDCANCEL);
    });
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(ID_MEMBER_PROFILE, offered.front());
    EXPECT_EQ(ID_MEMBER_PROPERTIES, offered.back());

    // プロパティ(&P): where bob is, without the kind row the game request adds.
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    std::u16string title;
    auto readRows = [&](CWnd& w) {
        auto& info = static_cast<ui::CDlgInfoDisp&>(w);
        rows = info.Items();
        title = info.GetWindowText();
        info.ClickButton(IDCANCEL); // 閉じる
    };
    ChooseFromMenu(alice, bobRow, ID_MEMBER_PROPERTIES, readRows);
    EXPECT_EQ(u"bob", title);
    ASSERT_EQ(5u, rows.size());
    EXPECT_EQ(u"接続サーバー", rows[0].first);
    EXPECT_EQ((std::pair<std::u16string, std::u16string>{u"IPアドレス", u"127.0.0.1"}), rows[1]);
    std::u16string port;
    for (char c : std::to_string(bob.connection.Port())) port += static_cast<char16_t>(c);
    EXPECT_EQ((std::pair<std::u16string, std::u16string>{u"待機ポート", port}), rows[2]);
    EXPECT_EQ((std::pair<std::u16string, std::u16string>{u"ホスト名", u"loopback-peer.test"}), rows[3]);
    EXPECT_EQ((std::pair<std::u16string, std::u16string>{u"ビットマップ", u"使用する"}), rows[4]);

    // The own row: the user's profile, and only whether pictures are exchanged.
    const int ownRow = RowOf(alice.Members(), u"alice");
    EXPECT_EQ((std::vector<int>{ID_MEMBER_PROFILE, ID_MEMBER_PROPERTIES}),
              ChooseFromMenu(alice, ownRow, ID_MEMBER_PROFILE, [](CWnd& w) {
                  auto& d = static_cast<CDlgProfile&>(w);
                  EXPECT_EQ(u"alice", d.GetWindowText());
                  EXPECT_EQ(u"はじめまして", d.GetDlgItemText(CDlgProfile::IDC_PROFILE));
                  EXPECT_EQ(u"1", d.GetDlgItemText(CDlgProfile::IDC_COUNT));
                  d.ClickButton(IDCANCEL);
              }));
    ChooseFromMenu(alice, ownRow, ID_MEMBER_PROPERTIES, readRows);
    EXPECT_EQ((std::vector<std::pair<std::u16string, std::u16string>>{{u"ビットマップ", u"使用する"}}), rows);

    // No menu with two rows selected.
    alice.Members().SetItemSelected(0, true);
    alice.Members().SetItemSelected(1, true);
    test::PushModalResult(0);
    alice.Members().RightClick(1);
    EXPECT_EQ(1u, test::PendingModalHandlers());
    test::ClearModalScript();
}

TEST(Community, MembersCarryTheirFacesAndSortByEachColumnWithOneSharedDirection) {
    test::ClearModalScript();
    Side bob(u"bob");
    bob.player.pictures[0] = Solid(4, 0xFF0000FFu); // blue
    bob.Connect({});
    Side carol(u"carol");
    carol.player.pictures[0] = Solid(4, 0xFF00FF00u); // green
    carol.Connect({});
    Side alice(u"alice");
    alice.player.pictures[0] = Solid(4, 0xFFFF0000u); // red
    alice.Connect({bob.connection.Port(), carol.connection.Port()});
    // The user's own face is there from the first listing on (the peers may be
    // listed in the same redraw when their connections complete at once).
    const int ownRow = RowOf(alice.Members(), u"alice");
    ASSERT_GE(ownRow, 0);
    EXPECT_FALSE(alice.Members().Tree()->topLevelItem(ownRow)->icon(0).isNull());
    auto facesArrived = [&] {
        if (alice.Members().GetItemCount() != 3) return false;
        int faces = 0;
        for (const NetPeerInfo& p : alice.connection.Peers()) {
            CPlayer seen;
            faces += alice.connection.PeerPlayer(p, seen) && seen.pictures[0].kind == 0 ? 1 : 0;
        }
        return faces == 2;
    };
    ASSERT_TRUE(RunUntil(facesArrived));
    alice.window->RefreshMembers();
    // Carol stops accepting games and says so.
    carol.window->ClickButton(CDlgNetwork::IDC_ACCEPT);
    carol.window->ClickButton(CDlgNetwork::IDC_ANNOUNCE);
    ASSERT_TRUE(RunUntil([&] {
        const int row = RowOf(alice.Members(), u"carol");
        return row >= 0 && alice.Members().GetItemText(row, 2) == u"禁止";
    }));

    // Icon i belongs to row i as listed: the user first, then the members.
    CListCtrl& list = alice.Members();
    for (int row = 0; row < list.GetItemCount(); ++row) {
        EXPECT_EQ(row, list.GetItemImage(row));
        EXPECT_FALSE(list.Tree()->topLevelItem(row)->icon(0).isNull()) << row;
    }
    const int bobIcon = list.GetItemImage(RowOf(list, u"bob"));

    // Header clicks: the first sorts descending, every click reverses, whatever the column.
    list.ClickColumn(0);
    EXPECT_TRUE(alice.window->SortedDescending());
    EXPECT_EQ((std::vector<std::u16string>{u"carol", u"bob", u"alice"}), Handles(list));
    list.ClickColumn(0);
    EXPECT_EQ((std::vector<std::u16string>{u"alice", u"bob", u"carol"}), Handles(list));
    list.ClickColumn(2); // descending: those who accept games first
    EXPECT_EQ(u"carol", list.GetItemText(2, 0));
    // A sorted row keeps its icon and still names its own member.
    EXPECT_EQ(bobIcon, list.GetItemImage(RowOf(list, u"bob")));
    alice.window->RunMemberCommand(RowOf(list, u"carol"), ID_MEMBER_WATCH);
    EXPECT_EQ(u"carol", std::u16string(alice.lastMember.handle));

    // Bob refused: the state column ascending puts him first.
    test::PushModalResult(IDYES);
    alice.window->RunMemberCommand(RowOf(list, u"bob"), ID_MEMBER_BLOCK);
    list.ClickColumn(4);
    EXPECT_FALSE(alice.window->SortedDescending());
    EXPECT_EQ(u"bob", list.GetItemText(0, 0));
    EXPECT_EQ(u"拒否", list.GetItemText(0, 4));
}

TEST(Community, OnlyMembersWithAConnectionAndAFirstPictureAreListedButAllGetPublicChat) {
    test::ClearModalScript();
    Side bob(u"bob");
    bob.player.pictures[0] = Solid(4, 0xFF0000FFu);
    bob.Connect({});
    Side carol(u"carol");
    carol.player.pictures[0] = PlayerPicture{};
    carol.player.pictures[1] = Solid(4, 0xFF00FF00u); // a picture, but none in the first slot
    carol.Connect({});
    Side alice(u"alice");
    alice.player.pictures[0] = Solid(4, 0xFFFF0000u);
    alice.Connect({bob.connection.Port(), carol.connection.Port()});
    // Both profiles are in: bob's face, carol's second picture.
    ASSERT_TRUE(RunUntil([&] {
        int arrived = 0;
        for (const NetPeerInfo& p : alice.connection.Peers()) {
            CPlayer seen;
            if (!alice.connection.PeerPlayer(p, seen)) continue;
            arrived += seen.pictures[0].kind == 0 || seen.pictures[1].kind == 0 ? 1 : 0;
        }
        return arrived == 2;
    }));
    CDlgNetwork& w = *alice.window;
    struct Case {
        const char* name;
        bool bobsConnectionFound;
        std::vector<std::u16string> listed;
    };
    const Case cases[] = {
        {"carol's first slot is empty", true, {u"alice", u"bob"}},
        {"bob's connection is gone as well", false, {u"alice"}},
    };
    for (const Case& c : cases) {
        const bool found = c.bobsConnectionFound;
        w.memberPlayer = [&alice, found](const NetPeerInfo& m, CPlayer& out) {
            if (!found && PeerHandle(m) == u"bob") return false;
            return alice.connection.PeerPlayer(m, out);
        };
        w.RefreshMembers();
        EXPECT_EQ(c.listed, Handles(alice.Members())) << c.name;
        // Every row's icon is its own row's (the left-out members take none).
        for (int row = 0; row < alice.Members().GetItemCount(); ++row)
            EXPECT_EQ(row, alice.Members().GetItemImage(row)) << c.name;
    }
    // A public message still reaches both.
    EXPECT_EQ(2u, w.Members().size());
    w.SetDlgItemText(CDlgNetwork::IDC_MESSAGE, u"みなさん");
    w.ClickButton(CDlgNetwork::IDC_SEND);
    for (Side* to : {&bob, &carol})
        EXPECT_TRUE(RunUntil([&] {
            return to->window->GetDlgItemText(CDlgNetwork::IDC_HISTORY).find(u">>みなさん") != std::u16string::npos;
        })) << std::string(to->handle.begin(), to->handle.end());
}

TEST(Community, TheColumnsFollowTheWindowsWidthAndTheLastOneFillsTheList) {
    Side bob(u"bob");
    Side alice(u"alice");
    ASSERT_TRUE(ConnectBoth(bob, alice));
    CDlgNetwork& w = *alice.window;
    QWidget* window = w.Widget();
    const QSize first = window->size();
    const int firstListWidth = alice.Members().Tree()->width();
    struct Step {
        const char* name;
        double factor;
    };
    const Step steps[] = {{"the first size", 1.0}, {"wider", 1.8}, {"narrower again", 1.2}};
    for (const Step& step : steps) {
        window->resize(static_cast<int>(first.width() * step.factor), static_cast<int>(first.height() * step.factor));
        QCoreApplication::processEvents();
        ASSERT_EQ(static_cast<int>(first.width() * step.factor), window->width()) << "the window takes any size";
        const double scale = window->width() / 383.0;
        EXPECT_DOUBLE_EQ(scale, w.Scale()) << step.name;
        CListCtrl& list = alice.Members();
        const int widths[] = {100, 80, 40, 40};
        for (int c = 0; c < 4; ++c) EXPECT_EQ(static_cast<int>(widths[c] * scale), list.GetColumnWidth(c)) << step.name;
        int total = 0;
        for (int c = 0; c < 5; ++c) total += list.GetColumnWidth(c);
        EXPECT_GE(total, list.Tree()->viewport()->width()) << step.name;
        // The list grew with the window and still shows both rows.
        EXPECT_NEAR(list.Tree()->width(), firstListWidth * window->width() / double(first.width()), 2.0) << step.name;
        EXPECT_EQ((std::vector<std::u16string>{u"alice", u"bob"}), Handles(list)) << step.name;
    }
}

TEST(Community, MemberIconsAreSixteenSquareWithTheKeyColourInTheWindowColour) {
    struct Case {
        const char* name;
        PlayerPicture picture;
        uint32_t corner; // expected pixel at (0, 0), 0xAARRGGBB
    };
    PlayerPicture damaged = Solid(4, 0xFF123456u);
    damaged.pixels.resize(3);
    const Case cases[] = {
        {"no key", Solid(32, 0xFFFF0000u), 0xFFFF0000u},
        {"key red (COLORREF 0x0000FF)", Solid(32, 0xFFFF0000u, 0x0000FF), 0xFFEEEEEEu},
        {"key not matching", Solid(32, 0xFF00FF00u, 0x0000FF), 0xFF00FF00u},
        {"key with a top byte is none", Solid(32, 0xFFFF0000u, 0x010000FF), 0xFFFF0000u},
        {"empty slot", PlayerPicture{}, 0xFFEEEEEEu},
        {"pixels missing", damaged, 0xFFEEEEEEu},
    };
    for (const Case& c : cases) {
        const QImage icon = MemberIconImage(c.picture, 0xEEEEEE);
        EXPECT_EQ(16, icon.width()) << c.name;
        EXPECT_EQ(16, icon.height()) << c.name;
        EXPECT_EQ(c.corner, icon.pixel(0, 0)) << c.name;
    }
}

// A member's face goes through the same resampling as every other picture of a
// player: averaged when it shrinks, interpolated when it grows.
TEST(Community, MemberIconsAreResampledAsEveryPictureIs) {
    for (const int side : {40, 7}) {
        SCOPED_TRACE(side);
        PlayerPicture p = Solid(side, 0);
        CBitmap source(side, side);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const uint32_t rgb = static_cast<uint32_t>((x * 37 + y * 11) % 256) << 16 |
                                     static_cast<uint32_t>((x * x + y * 3) % 256) << 8 |
                                     static_cast<uint32_t>((x ^ y) * 29 % 256);
                p.pixels[static_cast<size_t>(y * side + x)] = 0xFF000000u | rgb;
                source.Data()[y * side + x] = rgb;
            }
        }
        CBitmap expected;
        CBmpUtil::ResizeBitmap(source, &expected, 16, 16);
        const QImage icon = MemberIconImage(p, 0xEEEEEE);
        ASSERT_EQ(16, icon.width());
        int differing = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if ((icon.pixel(x, y) & 0xFFFFFFu) != expected.Pixel(x, y)) ++differing;
        EXPECT_EQ(0, differing);
    }
}

TEST(Community, TheConnectionDialogChoosesTheLastGroupByNameAndReportsEachChoice) {
    ConnectionSettings settings;
    settings.CreateDefault();
    auto second = std::make_unique<ConnectionSettingsGroup>(settings.Group(0));
    second->name = u"友人 100%";
    settings.Add(std::move(second));
    NetPlayConnection connection;
    struct Case {
        const char* name;
        std::u16string last;
        int chosen;
    };
    const Case cases[] = {
        {"the stored name", u"友人 100%", 1},
        {"a name no group has", u"もうない", 0},
        {"nothing stored", u"", 0},
    };
    for (const Case& c : cases) {
        CDlgNet dlg(settings, connection);
        dlg.lastGroup = c.last;
        ASSERT_TRUE(dlg.Create(nullptr));
        EXPECT_EQ(c.chosen, dlg.Item<CComboBox>(CDlgNet::IDC_GROUP).GetCurSel()) << c.name;
        dlg.DestroyWindow();
    }
    CDlgNet dlg(settings, connection);
    std::vector<std::u16string> chosen;
    dlg.onGroupChosen = [&](const std::u16string& name) { chosen.push_back(name); };
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.Item<CComboBox>(CDlgNet::IDC_GROUP).Choose(1);
    dlg.Item<CComboBox>(CDlgNet::IDC_GROUP).Choose(0);
    EXPECT_EQ((std::vector<std::u16string>{u"友人 100%", settings.Group(0).name}), chosen);
    // Refilling after the groups were edited keeps the chosen name.
    dlg.Item<CComboBox>(CDlgNet::IDC_GROUP).Choose(1);
    dlg.RefreshGroups();
    EXPECT_EQ(1, dlg.Item<CComboBox>(CDlgNet::IDC_GROUP).GetCurSel());
    dlg.DestroyWindow();
    ProcessUntilIdle();
}

// The connection dialog has no button of its own to close it: Esc (or the close
// box) hides it, and the next opening shows it again as it was.
TEST(Community, TheConnectionDialogClosesByEscWithoutACloseButton) {
    ConnectionSettings settings;
    settings.CreateDefault();
    NetPlayConnection connection;
    CDlgNet dlg(settings, connection);
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_EQ(nullptr, dlg.GetDlgItem(IDCANCEL));
    for (const QAbstractButton* b : dlg.Widget()->findChildren<QAbstractButton*>())
        EXPECT_NE(u"閉じる", b->text().toStdU16String());
    ASSERT_TRUE(dlg.IsWindowVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.Widget(), &escape);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_NE(nullptr, dlg.Widget()) << "only hidden";
    dlg.DestroyWindow();
    ProcessUntilIdle();
}

TEST(Community, TheGameRequestShowsTheApplicantsProfileAndProperties) {
    test::ClearModalScript();
    Side bob(u"bob");
    bob.player.profile = u"対局しましょう";
    bob.player.pictures[0] = PlayerPicture{};
    bob.player.pictures[1] = Solid(4, 0xFF336699u);
    bob.Connect({});
    Side alice(u"alice");
    alice.Connect({bob.connection.Port()});
    ASSERT_TRUE(RunUntil([&] {
        CPlayer seen;
        return alice.connection.Peers().size() == 1 && alice.connection.PeerPlayer(alice.connection.Peers()[0], seen) &&
               seen.pictures[1].kind == 0;
    }));
    const NetPeerInfo applicant = alice.connection.Peers()[0];

    NetGameRequest request;
    std::memset(&request, 0, sizeof request);
    std::memset(request.moves.move, kMoveListEnd, sizeof request.moves.move);
    request.sideToMove = 1;
    request.receiverColour = 2;
    CDlgGameAck dlg;
    dlg.connection = &alice.connection;
    dlg.hostLookup = [](uint32_t, std::u16string&) { return false; };
    dlg.SetRequest(request, applicant);
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgGameAck&>(w);
        d.ClickButton(CDlgGameAck::IDC_PROFILE);
        d.ClickButton(CDlgGameAck::IDC_PROPERTIES);
        d.ClickButton(IDCANCEL);
    });
    test::PushModal([](CWnd& w) {
        auto& p = static_cast<CDlgProfile&>(w);
        EXPECT_EQ(u"bob", p.GetWindowText());
        EXPECT_EQ(u"対局しましょう", p.GetDlgItemText(CDlgProfile::IDC_PROFILE));
        EXPECT_EQ(u"1", p.GetDlgItemText(CDlgProfile::IDC_COUNT));
        EXPECT_EQ(1, p.ShownSlot());
        p.ClickButton(IDCANCEL);
    });
    test::PushModal([&](CWnd& w) {
        rows = static_cast<ui::CDlgInfoDisp&>(w).Items();
        static_cast<ui::CDlgInfoDisp&>(w).ClickButton(IDCANCEL); // 閉じる
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ASSERT_EQ(6u, rows.size());
    EXPECT_EQ((std::pair<std::u16string, std::u16string>{u"タイプ", u"NetHuman"}), rows[0]);
    EXPECT_EQ((std::pair<std::u16string, std::u16string>{u"ホスト名", u" 不明"}), rows[4]);
    EXPECT_EQ(0u, test::PendingModalHandlers());
}
