// The program's network windows over a connection on a port the system hands out:
// the connection dialog chooses the group chosen last, and the community window
// and the event log open where they were left, shown as they were; the stopped
// board tells whether the program is on the network.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/boardview/Balloons.h"
#include "game/boardview/BoardWnd.h"
#include "game/boardview/InfoPanel.h"
#include "game/commands/CommandIds.h"
#include "game/commands/CommandRegistry.h"
#include "game/commands/CommandUpdate.h"
#include "game/document/DataPaths.h"
#include "game/document/LocalSettings.h"
#include "game/document/OptionFile.h"
#include "game/document/Player.h"
#include "game/document/ui/DlgPlayer.h"
#include "game/document/ui/DlgPlayerMake.h"
#include "game/gameplay/DriverContext.h"
#include "game/gameplay/GameDocument.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/NetGame.h"
#include "game/gameplay/ViewJobs.h"
#include "game/netplay/ConnectionSettings.h"
#include "game/netplay/NetPlayConnection.h"
#include "game/netplay/ui/DlgConnectComp.h"
#include "game/netplay/ui/DlgEventViewer.h"
#include "game/netplay/ui/DlgNetGame.h"
#include "game/netplay/ui/DlgNetwork.h"
#include "game/netplay/ui/DlgSetupCon.h"
#include "game/settingsui/DlgSetExBar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

using namespace kestrivandole;
using netplayui::CDlgEventViewer;
using netplayui::CDlgNet;
using netplayui::CDlgNetwork;

// The program's window of a class, found among the top-level windows.
template <class W>
W* FindWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QVariant handle = w->property("ks_hwnd");
        if (!handle.isValid()) continue;
        if (auto* found = dynamic_cast<W*>(ui::FromHandle(handle.toUInt()))) return found;
    }
    return nullptr;
}

QPoint Corner(const ui::CWnd& w) { return w.Widget()->frameGeometry().topLeft(); }
QPoint NetWindowCentre(const ui::CWnd& w) {
    const ui::Rect r = w.GetWindowRect();
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}
bool NetWindowsNear(QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1; }

// The groups where the program reads them at its start.
void SaveGroups(const ConnectionSettings& s) {
    const DataPaths paths(DataPaths::StandardFolders(false));
    fs::create_directories(fs::path(paths.GetNativePath(DATAPATH_SETUP, 2)).parent_path());
    ASSERT_EQ(0, s.Save(paths.GetDataPath(DATAPATH_SETUP, 2)));
}

// A peer's player with a face (a member without one is not listed).
CPlayer PeerPlayerWithFace(const char16_t* handle) {
    CPlayer p;
    p.handle = handle;
    p.pictures[0].kind = 0;
    p.pictures[0].id = -1;
    p.pictures[0].width = p.pictures[0].height = 4;
    p.pictures[0].pixels.assign(16, 0xFF808080u);
    return p;
}

// Connects a peer of the program on a port the system hands out and saves the
// program's one group, which names the peer as its destination.
void ConnectPeerAndSaveGroup(NetPlayConnection& link, CPlayer& player, const char16_t* community) {
    ConnectionSettingsGroup group;
    group.name = player.handle;
    group.community = community;
    group.udpPort = 0;
    link.SetTickMs(10);
    NetIdentity id;
    id.handle = player.handle;
    id.player = &player;
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, link.Connect(group, id));
    ConnectionSettings s;
    auto g = std::make_unique<ConnectionSettingsGroup>(group);
    g->name = u"相手あり";
    g->user.handle = u"tester";
    g->destinations.push_back({u"127.0.0.1", link.Port(), u"", u""});
    s.Add(std::move(g));
    SaveGroups(s);
}

// Two groups on ports the system hands out, without destinations, where the
// program reads them at its start.
void WriteGroups() {
    ConnectionSettings s;
    for (const char16_t* name : {u"一番", u"二番"}) {
        auto g = std::make_unique<ConnectionSettingsGroup>();
        g->name = name;
        g->community = u"netwindows-test";
        g->user.handle = u"tester";
        g->udpPort = 0;
        s.Add(std::move(g));
    }
    SaveGroups(s);
}

// Opens the connection window and connects the group it shows.
CDlgNet* ConnectShownGroup(KestrivandoleApp& app) {
    app.Frame().Trigger(ID_FILE_NETWORK_CONNECT);
    CDlgNet* net = FindWindow<CDlgNet>();
    if (net) net->ClickButton(CDlgNet::IDC_CONNECT);
    return net;
}

// Connects the group the connection window shows: the community window it opened.
CDlgNetwork* CommunityOfShownGroup(KestrivandoleApp& app, CDlgNet*& net) {
    net = ConnectShownGroup(app);
    return net ? FindWindow<CDlgNetwork>() : nullptr;
}

// Chooses the computer player at a row of the settings' list for network play and
// switches connecting as a computer on.
void ChooseComputerAndConnect(KestrivandoleApp& app, int row) {
    ui::test::PushModal([row](ui::CWnd& w) {
        auto& d = static_cast<netplayui::CDlgConnectComp&>(w);
        d.Item<ui::CComboBox>(netplayui::CDlgConnectComp::IDC_PLAYER).Choose(row);
        d.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_NETGAME_COMPUTER_SETTINGS);
    app.Frame().UpdateCommandUI();
    app.Frame().Trigger(ID_NETGAME_CONNECT_AS_COMPUTER);
    app.Frame().UpdateCommandUI();
}

TEST(NetWindows, TheLastGroupIsChosenAgainAndTheWindowsOpenWhereTheyWereLeft) {
    TempHome home{"netwindows"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    WriteGroups();
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(TestAppSettings()));
        LocalPropRecord& prop = app.LocalProp();
        prop.communityShown = 1;
        prop.communityValues[0] = 200;
        prop.communityValues[1] = 150;
        prop.eventLogShown = 1;
        prop.eventLogValues[0] = 300;
        prop.eventLogValues[1] = 250;

        app.Frame().Trigger(ID_FILE_NETWORK_CONNECT);
        CDlgNet* net = FindWindow<CDlgNet>();
        ASSERT_NE(nullptr, net);
        EXPECT_EQ(0, net->Item<ui::CComboBox>(CDlgNet::IDC_GROUP).GetCurSel());
        net->Item<ui::CComboBox>(CDlgNet::IDC_GROUP).Choose(1);
        EXPECT_EQ(u"二番", TextOf(prop.communityText));

        net->ClickButton(CDlgNet::IDC_CONNECT);
        CDlgNetwork* community = FindWindow<CDlgNetwork>();
        CDlgEventViewer* log = FindWindow<CDlgEventViewer>();
        ASSERT_NE(nullptr, community);
        ASSERT_NE(nullptr, log);
        EXPECT_TRUE(community->IsWindowVisible());
        EXPECT_EQ(QPoint(200, 150), Corner(*community));
        EXPECT_TRUE(log->IsWindowVisible());
        EXPECT_EQ(QPoint(300, 250), Corner(*log));
        EXPECT_EQ(1, net->IsDlgButtonChecked(CDlgNet::IDC_SHOW_LOG));
        // The stopped board says the program is on the network.
        EXPECT_EQ(std::u16string(u"停止中 (オンライン)"), app.View().Board().GetStatusText());

        // The user moves the community window, hides the log, and disconnects.
        community->Widget()->move(120, 60);
        net->ClickButton(CDlgNet::IDC_SHOW_LOG);
        EXPECT_FALSE(log->IsWindowVisible());
        EXPECT_EQ(0, prop.eventLogShown);
        net->ClickButton(CDlgNet::IDC_CONNECT);
        EXPECT_FALSE(community->IsWindowVisible());
        EXPECT_EQ(120, prop.communityValues[0]);
        EXPECT_EQ(60, prop.communityValues[1]);
        EXPECT_EQ(1, prop.communityShown);
        EXPECT_EQ(std::u16string(u"停止中 (オフライン)"), app.View().Board().GetStatusText());

        // Connected again, then the program ends while connected: the place is kept.
        net->ClickButton(CDlgNet::IDC_CONNECT);
        EXPECT_EQ(QPoint(120, 60), Corner(*community));
        EXPECT_FALSE(log->IsWindowVisible());
        community->Widget()->move(90, 40);
        ui::test::PushModalResult(ui::IDNO); // the resume question at the close
        app.Close();
        EXPECT_EQ(90, prop.communityValues[0]);
        EXPECT_EQ(40, prop.communityValues[1]);
        app.Stop();
    }
    // The next run chooses the group chosen last.
    KestrivandoleApp app;
    ASSERT_TRUE(app.Start(TestAppSettings()));
    EXPECT_EQ(90, app.LocalProp().communityValues[0]);
    app.Frame().Trigger(ID_FILE_NETWORK_CONNECT);
    CDlgNet* net = FindWindow<CDlgNet>();
    ASSERT_NE(nullptr, net);
    EXPECT_EQ(1, net->Item<ui::CComboBox>(CDlgNet::IDC_GROUP).GetCurSel());
    CloseAfterScriptedTest(app);
}

// The network commands start as every command does (Shift assigns them to the
// extended bar instead of running them); the connection window comes back
// centred over the view at every opening, the comment window is the board
// window's own, and the marks show the saved flags while not connected.
TEST(NetWindows, TheNetworkCommandsBeginAsEveryCommandAndPlaceTheirWindows) {
    TempHome home{"netcommands"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    WriteGroups();
    KestrivandoleApp app;
    ASSERT_TRUE(app.Start(TestAppSettings()));
    LocalPropRecord& prop = app.LocalProp();
    DocCommands& cmds = app.Commands();
    auto mark = [&](int id) {
        commands::CommandState state = cmds.State();
        const auto u = commands::UpdateCommand(cmds.Registry(), id, state);
        return u && u->check.value_or(false);
    };
    for (int shown : {1, 0}) {
        SCOPED_TRACE(shown);
        prop.communityShown = shown;
        prop.eventLogShown = shown;
        EXPECT_EQ(mark(ID_VIEW_NET_PANEL), shown != 0);
        EXPECT_EQ(mark(ID_VIEW_EVENT_LOG), shown != 0);
    }

    DocCommands::SetAssignModifierForTest(1);
    for (int id : {ID_FILE_NETWORK_CONNECT, ID_GAME_COMMENT, ID_VIEW_NET_PANEL, ID_VIEW_EVENT_LOG}) {
        SCOPED_TRACE(id);
        bool offered = false;
        ui::test::PushModal([&offered](ui::CWnd& w) {
            offered = dynamic_cast<settingsui::CDlgSetExBar*>(&w) != nullptr;
            static_cast<ui::CDialog&>(w).ClickButton(ui::IDCANCEL);
        });
        cmds.OnCmdMsg(id, 0);
        EXPECT_TRUE(offered);
    }
    DocCommands::SetAssignModifierForTest(0);
    EXPECT_EQ(nullptr, FindWindow<CDlgNet>());
    EXPECT_EQ(nullptr, FindWindow<netplayui::CDlgTalkMsg>());
    EXPECT_EQ(0, prop.eventLogShown) << "Shift + the event log command changed nothing";

    // Every opening centres the window over the main window (not over the view
    // between the bars), its size kept, and brings it back from a minimised state.
    MainFrame& frame = app.Frame();
    frame.Widget()->setGeometry(100, 80, 900, 700);
    ui::ProcessUntilIdle();
    const MainView& view = app.View();
    ASSERT_FALSE(NetWindowsNear(NetWindowCentre(view), NetWindowCentre(frame)));
    cmds.OnCmdMsg(ID_FILE_NETWORK_CONNECT, 0);
    CDlgNet* net = FindWindow<CDlgNet>();
    ASSERT_NE(nullptr, net);
    EXPECT_EQ(u"ネットワーク接続/切断", net->GetWindowText());
    EXPECT_TRUE(NetWindowsNear(NetWindowCentre(*net), NetWindowCentre(frame)));
    const QSize size = net->Widget()->size();
    net->Widget()->move(5, 5);
    net->Widget()->showMinimized();
    cmds.OnCmdMsg(ID_FILE_NETWORK_CONNECT, 0);
    EXPECT_TRUE(net->IsWindowVisible());
    EXPECT_FALSE(net->Widget()->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(NetWindowsNear(NetWindowCentre(*net), NetWindowCentre(frame)));
    EXPECT_EQ(size, net->Widget()->size());

    // Connected: the comment window opens over the board, a window of its own.
    net->ClickButton(CDlgNet::IDC_CONNECT);
    CWndBoard& board = app.View().Board();
    cmds.OnCmdMsg(ID_GAME_COMMENT, 0);
    auto* talk = FindWindow<netplayui::CDlgTalkMsg>();
    ASSERT_NE(nullptr, talk);
    EXPECT_TRUE(talk->IsWindowVisible());
    ASSERT_NE(nullptr, talk->Widget()->parentWidget());
    EXPECT_EQ(board.Widget()->window(), talk->Widget()->parentWidget()->window());
    EXPECT_TRUE(NetWindowsNear(NetWindowCentre(*talk), NetWindowCentre(board)));

    // The event log command toggles the log and its stored flag, also while
    // not connected, where the next connection shows the log as it says.
    CDlgEventViewer* log = FindWindow<CDlgEventViewer>();
    ASSERT_NE(nullptr, log);
    EXPECT_FALSE(log->IsWindowVisible());
    cmds.OnCmdMsg(ID_VIEW_EVENT_LOG, 0);
    EXPECT_TRUE(log->IsWindowVisible());
    EXPECT_EQ(1, prop.eventLogShown);
    cmds.OnCmdMsg(ID_VIEW_EVENT_LOG, 0);
    EXPECT_FALSE(log->IsWindowVisible());
    EXPECT_EQ(0, prop.eventLogShown);
    net->ClickButton(CDlgNet::IDC_CONNECT);
    cmds.OnCmdMsg(ID_VIEW_EVENT_LOG, 0);
    EXPECT_EQ(1, prop.eventLogShown);
    EXPECT_TRUE(mark(ID_VIEW_EVENT_LOG));
    net->ClickButton(CDlgNet::IDC_CONNECT);
    EXPECT_TRUE(log->IsWindowVisible());
    net->ClickButton(CDlgNet::IDC_CONNECT);
    CloseAfterScriptedTest(app);
}

// What happened to each top-level window: its show and hide events in order.
class ShowHideLog final : public QObject {
public:
    ShowHideLog() { qApp->installEventFilter(this); }
    ~ShowHideLog() override { qApp->removeEventFilter(this); }
    // 'S' for every show, 'H' for every hide of the window since the last Clear.
    std::string Of(const QWidget* w) const {
        std::string out;
        for (const auto& [widget, kind] : events_)
            if (widget == w) out += kind;
        return out;
    }
    void Clear() { events_.clear(); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && o->isWidgetType() &&
            static_cast<QWidget*>(o)->isWindow())
            events_.emplace_back(o, e->type() == QEvent::Show ? 'S' : 'H');
        return false;
    }

private:
    std::vector<std::pair<const QObject*, char>> events_;
};

// A network window is never hidden on its way to the screen: a window unmapped
// and mapped again while the window manager still handles its first mapping can
// stay off the screen, the toolkit taking it for shown. Every command that opens
// one shows it, placed, at its first opening, while it is shown, after it was
// minimised and after the user closed it.
TEST(NetWindows, EveryOpeningShowsTheWindowWithoutHidingItOnTheWay) {
    TempHome home{"netshow"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    WriteGroups();
    KestrivandoleApp app;
    ASSERT_TRUE(app.Start(TestAppSettings()));
    MainFrame& frame = app.Frame();
    frame.Widget()->setGeometry(100, 80, 900, 700);
    ui::ProcessUntilIdle();
    DocCommands& cmds = app.Commands();
    ShowHideLog log;

    struct Row {
        const char* name;
        int command;
        std::function<ui::CWnd*()> find;
        std::function<const ui::CWnd&()> centre;
    };
    const Row rows[] = {
        {"connection window", ID_FILE_NETWORK_CONNECT, [] { return FindWindow<CDlgNet>(); },
         [&]() -> const ui::CWnd& { return frame; }},
        {"comment box", ID_GAME_COMMENT, [] { return FindWindow<netplayui::CDlgTalkMsg>(); },
         [&]() -> const ui::CWnd& { return app.View().Board(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.command == ID_GAME_COMMENT) {
            CDlgNet* net = FindWindow<CDlgNet>();
            ASSERT_NE(nullptr, net);
            net->ClickButton(CDlgNet::IDC_CONNECT);
        }
        log.Clear();
        cmds.OnCmdMsg(row.command, 0);
        ui::CWnd* w = row.find();
        ASSERT_NE(nullptr, w);
        QWidget* widget = w->Widget();
        EXPECT_EQ("S", log.Of(widget)) << "the first opening shows the window once, where it is placed";
        EXPECT_TRUE(w->IsWindowVisible());
        EXPECT_TRUE(NetWindowsNear(NetWindowCentre(*w), NetWindowCentre(row.centre())));

        // Opened again while shown: it stays shown and comes to the front.
        frame.Widget()->activateWindow();
        ui::ProcessUntilIdle();
        log.Clear();
        cmds.OnCmdMsg(row.command, 0);
        ui::ProcessUntilIdle();
        EXPECT_EQ("", log.Of(widget)) << "a shown window is not hidden and shown again";
        EXPECT_TRUE(w->IsWindowVisible());
        EXPECT_TRUE(widget->isActiveWindow());

        // Minimised: restored, never hidden (leaving the minimised state is a show).
        widget->showMinimized();
        log.Clear();
        cmds.OnCmdMsg(row.command, 0);
        EXPECT_EQ(std::string::npos, log.Of(widget).find('H')) << log.Of(widget);
        EXPECT_TRUE(w->IsWindowVisible());
        EXPECT_FALSE(widget->windowState() & Qt::WindowMinimized);

        // Closed by the user: shown again.
        widget->close();
        EXPECT_FALSE(w->IsWindowVisible());
        log.Clear();
        cmds.OnCmdMsg(row.command, 0);
        EXPECT_EQ("S", log.Of(widget));
        EXPECT_TRUE(w->IsWindowVisible());
    }
    FindWindow<CDlgNet>()->ClickButton(CDlgNet::IDC_CONNECT);
    CloseAfterScriptedTest(app);
}

// Connected as a human, the user is the group's user in the player lists; the
// disconnection gives back the program's own user.
TEST(NetWindows, WhileConnectedAsAHumanTheUserIsTheGroupsUser) {
    TempHome home{"netidentity"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    WriteGroups();
    KestrivandoleApp app;
    ASSERT_TRUE(app.Start(TestAppSettings()));
    gameplay::GameDocument& doc = app.Document();
    gameplay::GameDriver& driver = app.View().Driver();
    const std::u16string own = doc.human.handle;
    ASSERT_NE(u"tester", own);
    driver.SelectPlayers(0, driver.SelectedIndex(COLOR_WHITE)); // the user plays black
    CDlgNet* net = ConnectShownGroup(app);
    ASSERT_NE(nullptr, net);
    ASSERT_FALSE(doc.selectable.empty());
    EXPECT_EQ(u"tester", doc.selectable.front()->handle);
    EXPECT_EQ(PLAYER_HUMAN, doc.selectable.front()->kind);
    EXPECT_EQ(0, driver.SelectedIndex(COLOR_BLACK)) << "the seats stay as they were";
    EXPECT_EQ(u"tester", driver.GetSelectedPlayer(COLOR_BLACK)->handle);
    // A rebuilt list keeps the connection's user first.
    doc.ResetPlayerList();
    EXPECT_EQ(u"tester", doc.selectable.front()->handle);
    net->ClickButton(CDlgNet::IDC_CONNECT); // 切断
    EXPECT_EQ(&doc.human, doc.selectable.front());
    EXPECT_EQ(own, driver.GetSelectedPlayer(COLOR_BLACK)->handle);
    CloseAfterScriptedTest(app);
}

// Every connection starts from the group's permissions and with every kind of
// event shown, whatever the windows showed at the end of the last one; a
// permission box then changes its own permission only. Both windows are the
// main window's, and the log's box follows the log as it is.
TEST(NetWindows, AReconnectShowsTheGroupsPermissionsAndEveryEventKind) {
    TempHome home{"netreconnect"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    WriteGroups();
    KestrivandoleApp app;
    ASSERT_TRUE(app.Start(TestAppSettings()));
    CDlgNet* net = ConnectShownGroup(app);
    ASSERT_NE(nullptr, net);
    CDlgNetwork* community = FindWindow<CDlgNetwork>();
    CDlgEventViewer* log = FindWindow<CDlgEventViewer>();
    ASSERT_NE(nullptr, community);
    ASSERT_NE(nullptr, log);
    const uint32_t both = gameplay::NETFLAG_ACCEPT_GAMES | gameplay::NETFLAG_ALLOW_WATCH;
    gameplay::NetGame& game = app.View().Driver().Net();
    EXPECT_EQ(both, game.permissions & both);

    // Games refused and announced, warnings hidden, the community window made
    // larger, the log minimised, columns dragged; then a new connection.
    const QSize firstSize(community->DluX(community->Template()->width),
                          community->DluY(community->Template()->height));
    EXPECT_EQ(firstSize, community->Widget()->size());
    community->Widget()->resize(firstSize + QSize(120, 80));
    log->Widget()->showMinimized();
    auto& members = community->Item<ui::CListCtrl>(CDlgNetwork::IDC_MEMBERS);
    auto& events = log->Item<ui::CListCtrl>(CDlgEventViewer::IDC_LIST);
    for (int column = 0; column < 4; ++column) members.SetColumnWidth(column, 7 + column);
    events.SetColumnWidth(0, 7);
    events.SetColumnWidth(1, 8);
    community->ClickButton(CDlgNetwork::IDC_ACCEPT);
    EXPECT_EQ(gameplay::NETFLAG_ALLOW_WATCH, game.permissions & both);
    community->ClickButton(CDlgNetwork::IDC_ANNOUNCE);
    log->ClickButton(CDlgEventViewer::IDC_WARNING);
    EXPECT_EQ(0, log->IsDlgButtonChecked(CDlgEventViewer::IDC_WARNING));
    net->ClickButton(CDlgNet::IDC_CONNECT);
    net->ClickButton(CDlgNet::IDC_CONNECT);
    ASSERT_EQ(community, FindWindow<CDlgNetwork>());

    EXPECT_EQ(both, game.permissions & both);
    EXPECT_EQ(1, community->IsDlgButtonChecked(CDlgNetwork::IDC_ACCEPT));
    EXPECT_EQ(1, community->IsDlgButtonChecked(CDlgNetwork::IDC_WATCH));
    for (int box : {CDlgEventViewer::IDC_INFORMATION, CDlgEventViewer::IDC_WARNING, CDlgEventViewer::IDC_ERROR})
        EXPECT_EQ(1, log->IsDlgButtonChecked(box)) << box;
    // The windows come back as new ones: the community window at its first size,
    // the log not minimised.
    EXPECT_EQ(firstSize, community->Widget()->size());
    EXPECT_FALSE(log->Widget()->windowState() & Qt::WindowMinimized);
    // The columns start again from their widths at the window's scale (the last
    // ones fill the list).
    EXPECT_EQ(static_cast<int>(100 * (firstSize.width() / 383.0)), members.GetColumnWidth(0));
    const int memberWidths[] = {100, 80, 40, 40};
    for (int column = 0; column < 4; ++column) {
        const int expected = static_cast<int>(memberWidths[column] * community->Scale());
        EXPECT_EQ(expected, members.GetColumnWidth(column)) << column;
    }
    EXPECT_EQ(static_cast<int>(80 * log->Scale()), events.GetColumnWidth(0));
    EXPECT_EQ(static_cast<int>(50 * log->Scale()), events.GetColumnWidth(1));

    // Watching refused: games stay allowed.
    community->ClickButton(CDlgNetwork::IDC_WATCH);
    EXPECT_EQ(gameplay::NETFLAG_ACCEPT_GAMES, game.permissions & both);
    EXPECT_EQ(1, community->IsDlgButtonChecked(CDlgNetwork::IDC_ACCEPT));

    // Both windows belong to the main window.
    QWidget* main = app.View().Widget()->window();
    for (ui::CWnd* w : {static_cast<ui::CWnd*>(community), static_cast<ui::CWnd*>(log)}) {
        ASSERT_NE(nullptr, w->Widget()->parentWidget());
        EXPECT_EQ(main, w->Widget()->parentWidget()->window());
    }

    // Esc hides the log and leaves its box ticked; the box then shows it again.
    net->ClickButton(CDlgNet::IDC_SHOW_LOG);
    ASSERT_TRUE(log->IsWindowVisible());
    log->OnCancel();
    EXPECT_FALSE(log->IsWindowVisible());
    EXPECT_EQ(1, net->IsDlgButtonChecked(CDlgNet::IDC_SHOW_LOG));
    net->ClickButton(CDlgNet::IDC_SHOW_LOG);
    EXPECT_TRUE(log->IsWindowVisible());
    EXPECT_EQ(1, net->IsDlgButtonChecked(CDlgNet::IDC_SHOW_LOG));
    EXPECT_EQ(1, app.LocalProp().eventLogShown);
    net->ClickButton(CDlgNet::IDC_SHOW_LOG);
    EXPECT_FALSE(log->IsWindowVisible());
    EXPECT_EQ(0, net->IsDlgButtonChecked(CDlgNet::IDC_SHOW_LOG));
    EXPECT_EQ(0, app.LocalProp().eventLogShown);
    net->ClickButton(CDlgNet::IDC_CONNECT);
    CloseAfterScriptedTest(app);
}

// The settings editor's sort direction lasts the whole run: each header click
// flips it, also the first click of a later showing.
TEST(NetWindows, TheSettingsEditorKeepsItsSortDirection) {
    TempHome home{"netsortdir"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    {
        ConnectionSettings s;
        auto g = std::make_unique<ConnectionSettingsGroup>();
        g->name = u"一番";
        g->destinations = {{u"127.0.0.1", 54321, u"", u""}, {u"127.0.0.2", 54322, u"", u""}};
        s.Add(std::move(g));
        SaveGroups(s);
    }
    KestrivandoleApp app;
    ASSERT_TRUE(app.Start(TestAppSettings()));
    const char16_t* const firstPorts[] = {u"54322", u"54321", u"54322"};
    for (const char16_t* first : firstPorts) {
        std::u16string shown;
        ui::test::PushModal([&shown](ui::CWnd& w) {
            auto& d = static_cast<netplayui::CDlgSetupCon&>(w);
            auto& list = d.Item<ui::CListCtrl>(netplayui::CDlgSetupCon::IDC_DESTINATIONS);
            list.ClickColumn(1);
            shown = list.GetItemText(0, 1);
            d.ClickButton(ui::IDCANCEL);
        });
        app.Frame().Trigger(ID_SETTINGS_CONNECTION_GROUPS);
        EXPECT_EQ(std::u16string(first), shown);
    }
    CloseAfterScriptedTest(app);
}

// The computer player of network play is the one chosen by name; before any
// choice there is none, and the command stays off.
TEST(NetWindows, NoComputerPlayerAnswersNetworkPlayUntilOneIsChosen) {
    TempHome home{"netnochoice"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    KestrivandoleApp app;
    ASSERT_TRUE(app.Start(TestAppSettings()));
    ASSERT_GT(AddComputerPlayer(app), 0);
    app.Document().choices.connectAsComputer = true;
    app.Frame().UpdateCommandUI();
    EXPECT_FALSE(app.Frame().IsCommandEnabled(ID_NETGAME_CONNECT_AS_COMPUTER));
    EXPECT_FALSE(app.Frame().IsCommandChecked(ID_NETGAME_CONNECT_AS_COMPUTER));
    EXPECT_FALSE(app.Document().choices.connectAsComputer);
    EXPECT_EQ(nullptr, ChosenNetComputer(app.Commands()));

    // Two players of the chosen name: the first answers.
    for (int i = 0; i < 2; ++i) {
        auto twin = std::make_unique<CPlayerComp>();
        twin->SetDefaults();
        twin->handle = u"双子";
        app.Document().computers.push_back(std::move(twin));
    }
    SetText(app.LocalProp().netComputerName, u"双子");
    CPlayerComp* first = app.Document().computers[app.Document().computers.size() - 2].get();
    CPlayerComp* second = app.Document().computers.back().get();
    EXPECT_EQ(first, ChosenNetComputer(app.Commands()));
    app.Frame().UpdateCommandUI();
    EXPECT_TRUE(app.Frame().IsCommandEnabled(ID_NETGAME_CONNECT_AS_COMPUTER));

    // The one chosen in the dialog answers, whichever of the two it is.
    for (CPlayerComp* wanted : {second, first}) {
        const int item = wanted == second ? static_cast<int>(app.Document().computers.size()) - 1
                                          : static_cast<int>(app.Document().computers.size()) - 2;
        ui::test::PushModal([item](ui::CWnd& w) {
            auto& d = static_cast<netplayui::CDlgConnectComp&>(w);
            auto& list = d.Item<ui::CComboBox>(netplayui::CDlgConnectComp::IDC_PLAYER);
            // The later namesake comes up.
            EXPECT_EQ(list.GetCount() - 1, list.GetCurSel());
            list.Choose(item);
            d.ClickButton(ui::IDOK);
        });
        app.Frame().Trigger(ID_NETGAME_COMPUTER_SETTINGS);
        EXPECT_EQ(wanted, ChosenNetComputer(app.Commands()));
    }

    // A choice whose player is gone is forgotten.
    app.Document().computers.pop_back();
    app.Document().computers.pop_back();
    app.Frame().UpdateCommandUI();
    EXPECT_EQ(u"", TextOf(app.LocalProp().netComputerName));
    CloseAfterScriptedTest(app);
}

TEST(NetWindows, TheChatNotificationIsKeptAcrossRuns) {
    TempHome home{"netnotify"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    WriteGroups();
    for (int run = 0; run < 2; ++run) {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(TestAppSettings()));
        CDlgNet* net = nullptr;
        CDlgNetwork* community = CommunityOfShownGroup(app, net);
        ASSERT_NE(nullptr, community);
        // Off at the first start; the user's choice comes back at the next.
        EXPECT_EQ(run, community->IsDlgButtonChecked(CDlgNetwork::IDC_NOTIFY)) << run;
        EXPECT_EQ(run != 0, community->notifyChat) << run;
        if (run == 0) {
            community->ClickButton(CDlgNetwork::IDC_NOTIFY);
            EXPECT_TRUE(community->notifyChat);
            net->ClickButton(CDlgNet::IDC_CONNECT);
            ui::test::PushModalResult(ui::IDNO); // the resume question at the close
            app.Close();
            app.Stop();
        } else {
            net->ClickButton(CDlgNet::IDC_CONNECT);
            CloseAfterScriptedTest(app);
        }
    }
}

TEST(NetWindows, RemovingTheChosenComputerPlayerSwitchesTheComputerModeOff) {
    TempHome home{"netcomputer"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    KestrivandoleApp app;
    ASSERT_TRUE(app.Start(TestAppSettings()));
    ASSERT_GT(AddComputerPlayer(app), 0);
    auto& computers = app.Document().computers;
    // A second computer player, which no board side uses, is chosen and the mode
    // switched on.
    auto extra = std::make_unique<CPlayerComp>();
    extra->SetDefaults();
    extra->handle = u"ネット用";
    computers.push_back(std::move(extra));
    const std::u16string chosen = u"ネット用";
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = static_cast<netplayui::CDlgConnectComp&>(w);
        auto& list = d.Item<ui::CComboBox>(netplayui::CDlgConnectComp::IDC_PLAYER);
        list.Choose(list.GetCount() - 1);
        d.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_NETGAME_COMPUTER_SETTINGS);
    EXPECT_EQ(chosen, TextOf(app.LocalProp().netComputerName));
    app.Frame().UpdateCommandUI();
    app.Frame().Trigger(ID_NETGAME_CONNECT_AS_COMPUTER);
    app.Frame().UpdateCommandUI();
    EXPECT_TRUE(app.Frame().IsCommandChecked(ID_NETGAME_CONNECT_AS_COMPUTER));
    EXPECT_TRUE(app.Frame().IsCommandEnabled(ID_NETGAME_CONNECT_AS_COMPUTER));

    // The player leaves the document: the next menu update finds it gone.
    std::erase_if(computers, [&](const auto& p) { return p->handle == chosen; });
    app.Frame().UpdateCommandUI();
    EXPECT_FALSE(app.Frame().IsCommandChecked(ID_NETGAME_CONNECT_AS_COMPUTER));
    EXPECT_FALSE(app.Frame().IsCommandEnabled(ID_NETGAME_CONNECT_AS_COMPUTER));
    EXPECT_FALSE(app.Document().choices.connectAsComputer);
    CloseAfterScriptedTest(app);
}

// The computer player chosen for network play, renamed in the player editor,
// stays chosen under its new name, and the mode stays on.
TEST(NetWindows, RenamingTheChosenComputerPlayerKeepsTheChoiceAndTheMode) {
    TempHome home{"netrename"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    KestrivandoleApp app;
    ASSERT_TRUE(app.Start(TestAppSettings()));
    ASSERT_GT(AddComputerPlayer(app, u"ネット用"), 0);
    ASSERT_EQ(app.Document().computers.size(), 1u);
    ChooseComputerAndConnect(app, 0);
    ASSERT_TRUE(app.Frame().IsCommandChecked(ID_NETGAME_CONNECT_AS_COMPUTER));

    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<CDlgPlayer&>(w);
        ui::test::PushModal([](ui::CWnd& e) {
            auto& editor = static_cast<CDlgPlayerMake&>(e);
            editor.SetDlgItemText(CDlgPlayerMake::IDC_NAME, u"改名後");
            editor.ClickButton(ui::IDOK);
        });
        dlg.ClickButton(CDlgPlayer::IDC_EDIT);
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(commands::ID_SETTINGS_PLAYERS);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
    ASSERT_EQ(app.Document().computers.size(), 1u);
    ASSERT_EQ(app.Document().computers[0]->handle, u"改名後");
    app.Frame().UpdateCommandUI();
    EXPECT_TRUE(app.Frame().IsCommandChecked(ID_NETGAME_CONNECT_AS_COMPUTER));
    EXPECT_TRUE(app.Document().choices.connectAsComputer);
    EXPECT_EQ(app.Document().computers[0].get(), ChosenNetComputer(app.Commands()));
    EXPECT_EQ(u"改名後", TextOf(app.LocalProp().netComputerName)) << "the settings saved at exit hold the new name";
    CloseAfterScriptedTest(app);
}

// The computer player chosen for network play, deleted in the player dialog,
// takes the choice and the mode with it, also when a new player gets its name
// and however the dialog closes; kept, it stays chosen under the name it has
// when the dialog closes, also on Cancel.
TEST(NetWindows, ThePlayerDialogCarriesTheNetworkComputerChoiceOnlyWithItsPlayer) {
    struct Row {
        const char* name;
        bool deleteChosen; // else the other player is deleted and the chosen one renamed
        int closeWith;
        bool stillChosen;
    };
    const Row rows[] = {
        {"deleted, a new player takes its name, OK", true, ui::IDOK, false},
        {"deleted, a new player takes its name, Cancel", true, ui::IDCANCEL, false},
        {"renamed while the other goes, OK", false, ui::IDOK, true},
        {"renamed while the other goes, Cancel", false, ui::IDCANCEL, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempHome home{"netdelete"};
        ui::FakeClock clock;
        BeginScriptedTest(clock);
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(TestAppSettings()));
        // The chosen player comes second, so that deleting the other renumbers its file.
        ASSERT_EQ(AddComputerPlayer(app, u"控え"), 1);
        ASSERT_EQ(AddComputerPlayer(app, u"コンピュータ"), 2);
        ChooseComputerAndConnect(app, 1);
        ASSERT_TRUE(app.Frame().IsCommandChecked(ID_NETGAME_CONNECT_AS_COMPUTER));
        ASSERT_EQ(app.Document().computers[1].get(), ChosenNetComputer(app.Commands()));

        ui::test::PushModal([r](ui::CWnd& w) {
            auto& dlg = static_cast<CDlgPlayer&>(w);
            auto& combo = dlg.Item<ui::CComboBox>(CDlgPlayer::IDC_PLAYER);
            if (r.deleteChosen) {
                combo.Choose(1);
                ui::test::PushModalResult(ui::IDYES);
                dlg.ClickButton(CDlgPlayer::IDC_DELETE);
                // The new player is named as the deleted one was.
                ui::test::PushModal([](ui::CWnd& e) { static_cast<ui::CDialog&>(e).ClickButton(ui::IDOK); });
                dlg.ClickButton(CDlgPlayer::IDC_NEW);
            } else {
                combo.Choose(1);
                ui::test::PushModal([](ui::CWnd& e) {
                    auto& editor = static_cast<CDlgPlayerMake&>(e);
                    editor.SetDlgItemText(CDlgPlayerMake::IDC_NAME, u"改名後");
                    editor.ClickButton(ui::IDOK);
                });
                dlg.ClickButton(CDlgPlayer::IDC_EDIT);
                combo.Choose(0);
                ui::test::PushModalResult(ui::IDYES);
                dlg.ClickButton(CDlgPlayer::IDC_DELETE);
            }
            dlg.ClickButton(r.closeWith);
        });
        app.Frame().Trigger(commands::ID_SETTINGS_PLAYERS);
        EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        app.Frame().UpdateCommandUI();
        const auto& computers = app.Document().computers;
        if (r.deleteChosen) {
            ASSERT_EQ(computers.size(), 2u);
            ASSERT_EQ(computers[1]->handle, u"コンピュータ") << "the new player has the deleted one's name";
            EXPECT_EQ(ChosenNetComputer(app.Commands()), nullptr);
            EXPECT_EQ(u"", TextOf(app.LocalProp().netComputerName));
        } else {
            ASSERT_EQ(computers.size(), 1u);
            ASSERT_EQ(computers[0]->handle, u"改名後");
            EXPECT_EQ(ChosenNetComputer(app.Commands()), computers[0].get());
            EXPECT_EQ(u"改名後", TextOf(app.LocalProp().netComputerName));
        }
        EXPECT_EQ(app.Document().choices.connectAsComputer, r.stillChosen);
        EXPECT_EQ(app.Frame().IsCommandChecked(ID_NETGAME_CONNECT_AS_COMPUTER), r.stillChosen);
        CloseAfterScriptedTest(app);
    }
}

// A player file loaded over the player chosen for connecting as a computer puts a
// new player in its place: the choice and the mode end, as when it is deleted.
// Loaded over another player, they stay.
TEST(NetWindows, APlayerFileLoadedOverTheChosenComputerEndsTheChoice) {
    struct Row {
        const char* name;
        const char16_t* loaded; // the loaded file's player name
        bool stillChosen;
    };
    const Row rows[] = {
        {"over the chosen player", u"コンピュータ", false},
        {"over another player", u"控え", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempHome home{"netimport"};
        ui::FakeClock clock;
        BeginScriptedTest(clock);
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(TestAppSettings()));
        ASSERT_EQ(AddComputerPlayer(app, u"控え"), 1);
        ASSERT_EQ(AddComputerPlayer(app, u"コンピュータ"), 2);
        ChooseComputerAndConnect(app, 1);
        ASSERT_TRUE(app.Frame().IsCommandChecked(ID_NETGAME_CONNECT_AS_COMPUTER));

        const fs::path file = home.Root() / "loaded.zkp";
        {
            CPlayerComp p;
            p.SetDefaults();
            p.handle = r.loaded;
            p.filePath = file.u16string();
            ASSERT_EQ(p.WriteFile(nullptr), 0);
        }
        ui::test::PushModal([file](ui::CWnd& w) {
            auto& dialog = static_cast<ui::CMyFileDialog&>(w);
            dialog.SetChosen({file.u16string()});
            dialog.EndDialog(ui::IDOK);
        });
        ui::test::PushModalResult(ui::IDYES); // overwrite the player of that name
        ui::test::PushModalResult(ui::IDOK);  // "…が変更されました"
        app.Frame().Trigger(commands::ID_FILE_LOAD_PLAYER);
        EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        app.Frame().UpdateCommandUI();
        EXPECT_EQ(ChosenNetComputer(app.Commands()) != nullptr, r.stillChosen);
        EXPECT_EQ(app.Document().choices.connectAsComputer, r.stillChosen);
        EXPECT_EQ(app.Frame().IsCommandChecked(ID_NETGAME_CONNECT_AS_COMPUTER), r.stillChosen);
        CloseAfterScriptedTest(app);
    }
}

// A game request chosen from the member menu while the user's last one still
// waits for its answer takes its place: the waiting one is withdrawn and the new
// one goes out with the sides asked for.
TEST(NetWindows, AGameRequestFromTheMemberMenuReplacesTheOneThatWaits) {
    TempHome home{"netrequests"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    // The other side joins with a face (so it is listed) and answers no request.
    CPlayer otherPlayer = PeerPlayerWithFace(u"other");
    NetPlayConnection other;
    ConnectPeerAndSaveGroup(other, otherPlayer, u"netrequests-test");
    if (::testing::Test::HasFatalFailure()) return;
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(TestAppSettings()));
        CDlgNet* net = nullptr;
        CDlgNetwork* community = CommunityOfShownGroup(app, net);
        ASSERT_NE(nullptr, community);
        auto& members = community->Item<ui::CListCtrl>(CDlgNetwork::IDC_MEMBERS);
        ASSERT_TRUE(RunUntil(clock, [&] { return members.GetItemCount() == 2; }));
        gameplay::NetGame& game = app.View().Driver().Net();
        auto apply = [&](int command) {
            ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK); });
            community->RunMemberCommand(1, command);
        };
        apply(netplayui::ID_MEMBER_NEW_BLACK);
        ASSERT_EQ(gameplay::NETPLAY_APPLYING, game.State());
        EXPECT_EQ(COLOR_BLACK, game.LocalColour());
        // While it waits the member still offers new games.
        const std::vector<int> items = community->MenuFor(1);
        EXPECT_NE(items.end(), std::find(items.begin(), items.end(), netplayui::ID_MEMBER_NEW_WHITE));
        apply(netplayui::ID_MEMBER_NEW_WHITE);
        EXPECT_EQ(gameplay::NETPLAY_APPLYING, game.State());
        EXPECT_EQ(COLOR_WHITE, game.LocalColour());
        EXPECT_EQ(0u, ui::test::PendingModalHandlers());
        net->ClickButton(CDlgNet::IDC_CONNECT);
        EXPECT_EQ(gameplay::NETPLAY_IDLE, game.State());
        CloseAfterScriptedTest(app);
    }
    other.Disconnect();
}

// A game between the two people at the board, n moves played, then stopped.
bool PlayMovesAndStop(KestrivandoleApp& app, ui::FakeClock& clock, int n) {
    gameplay::GameDriver& driver = app.View().Driver();
    // The user on both sides (a first start seats a shipped computer player on white).
    app.View().ChoosePlayers(0, 0);
    app.Frame().UpdateCommandUI(); // the menus as the stopped game leaves them
    app.Frame().Trigger(ID_GAME_NEW);
    for (int i = 0; i < n; ++i) {
        if (!RunUntil(clock, [&] { return driver.GetPlayState() == gameplay::PLAY_HUMAN; })) return false;
        // Some seconds on the clock of the side to move.
        for (int step = 0; step < 100; ++step) clock.Advance(20), ui::ProcessUntilIdle();
        ClickSquare(app.View().Board(), LegalMove(driver));
        if (!RunUntil(clock, [&] { return driver.MovesPlayed() == i + 1; })) return false;
    }
    app.Frame().UpdateCommandUI();
    app.Frame().Trigger(ID_GAME_STOP);
    return RunUntil(clock, [&] { return driver.GetPlayState() == gameplay::PLAY_STOPPED; });
}

// The program on the network with one other member listed, for the member menu's
// requests; the member answers no request.
struct MemberMenuProgram {
    MemberMenuProgram(const char* tag, const char16_t* community) : home(tag), otherPlayer(PeerPlayerWithFace(u"other")) {
        BeginScriptedTest(clock);
        ConnectPeerAndSaveGroup(other, otherPlayer, community);
    }
    ~MemberMenuProgram() { other.Disconnect(); }
    // Starts the program and connects; false when the member is not listed with
    // its own face. The program lists a member with the default face as soon as it
    // connects, and rebuilds the list (in the connection's order, unselected) when
    // the member's profile follows: the test goes on once that has come.
    bool Start() {
        app = std::make_unique<KestrivandoleApp>();
        if (!StartedForTest(*app, clock)) return false;
        CDlgNet* net = nullptr;
        members = CommunityOfShownGroup(*app, net);
        if (!members) return false;
        auto& list = members->Item<ui::CListCtrl>(CDlgNetwork::IDC_MEMBERS);
        return RunUntil(clock, [&] { return list.GetItemCount() == 2 && HasMembersOwnFace(); });
    }
    // Whether the program holds the member's own face, the one its profile carries
    // (until then the member has a built-in face).
    bool HasMembersOwnFace() {
        NetPlayConnection& connection = app->Connection();
        for (const NetPeerInfo& peer : connection.Peers()) {
            CPlayer player;
            if (!connection.PeerPlayer(peer, player)) continue;
            const PlayerPicture& face = player.pictures[0];
            if (face.kind == 0 && face.width == otherPlayer.pictures[0].width) return true;
        }
        return false;
    }
    gameplay::GameDriver& Driver() { return app->View().Driver(); }
    // A game between the two people at the board, n moves played, then stopped.
    bool PlayMovesAndStop(int n) { return ::PlayMovesAndStop(*app, clock, n); }
    // The member command on the listed member, its application dialog (if any)
    // answered with the button.
    void MemberCommand(int command, int button) {
        if (command != netplayui::ID_MEMBER_WATCH)
            ui::test::PushModal([button](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(button); });
        members->RunMemberCommand(1, command);
    }
    // The stop command ends a waiting request.
    bool WithdrawRequest() {
        app->Frame().UpdateCommandUI();
        app->Frame().Trigger(ID_GAME_STOP_JOB);
        return RunUntil(clock, [&] { return Driver().Net().State() == gameplay::NETPLAY_IDLE; });
    }
    void Close() { CloseAfterScriptedTest(app); }

    TempHome home;
    ui::FakeClock clock;
    CPlayer otherPlayer;
    NetPlayConnection other;
    std::unique_ptr<KestrivandoleApp> app;
    CDlgNetwork* members = nullptr;
};

// A game or watch request from the member menu stops the job that runs first, at
// once: the job ends, and its end (nor a stop command given just before) does not
// take the request's wait message, job or busy display away later.
TEST(NetWindows, AMemberRequestStopsTheRunningJobAndKeepsItsOwnWait) {
    MemberMenuProgram program("netjobstop", u"netjobstop-test");
    ASSERT_TRUE(program.Start());
    KestrivandoleApp& app = *program.app;
    gameplay::GameDriver& driver = program.Driver();
    gameplay::ViewJobs& jobs = app.View().Jobs();
    // Deep enough not to end by itself while the test looks.
    app.Document().playControl.learnDepth = 30;
    app.Document().playControl.learnBookPositions = 1;
    enum Job { Learning, Analysis };
    struct Case {
        const char* name;
        Job job;
        bool stopCommandFirst; // the stop command given just before, its stop still on the way
        int command;
        gameplay::NetPlayState state;
        const char16_t* wait;
    };
    const Case cases[] = {
        {"learning, game", Learning, false, netplayui::ID_MEMBER_CONTINUE_BLACK, gameplay::NETPLAY_APPLYING,
         u"ネット対局申し込み中"},
        {"learning stopped, watch", Learning, true, netplayui::ID_MEMBER_WATCH, gameplay::NETPLAY_WATCH_APPLYING,
         u"ネット観戦申し込み中"},
        {"analysis stopped, watch", Analysis, true, netplayui::ID_MEMBER_WATCH, gameplay::NETPLAY_WATCH_APPLYING,
         u"ネット観戦申し込み中"},
        {"analysis, game", Analysis, false, netplayui::ID_MEMBER_NEW_WHITE, gameplay::NETPLAY_APPLYING,
         u"ネット対局申し込み中"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (driver.MovesPlayed() == 0) {
            ASSERT_TRUE(program.PlayMovesAndStop(4));
        }
        if (k.job == Learning) {
            ASSERT_TRUE(app.View().LearnGame(gameplay::kNoFinalValue, false));
            ASSERT_EQ(gameplay::VIEWJOB_BOOK_LEARNING, jobs.Job());
        } else {
            ASSERT_TRUE(driver.StartMoveAnalysis(30, 0, u"着手分析"));
            ASSERT_EQ(gameplay::kMoveAnalysisJob, driver.ViewJob());
        }
        if (k.stopCommandFirst) {
            app.Frame().UpdateCommandUI();
            app.Frame().Trigger(ID_GAME_STOP_JOB);
        }
        program.MemberCommand(k.command, ui::IDOK);
        // What the stopped job and the stop command left on their way comes through.
        for (int i = 0; i < 20; ++i) program.clock.Advance(20), ui::ProcessUntilIdle();

        EXPECT_EQ(gameplay::VIEWJOB_NONE, jobs.Job());
        if (k.job == Learning) {
            EXPECT_EQ(u"Book学習中止", app.View().Frame().StatusText());
        } else {
            EXPECT_EQ(u"", app.View().Frame().StatusText()) << "the analysis's progress is gone";
        }
        EXPECT_EQ(k.state, driver.Net().State());
        EXPECT_EQ(gameplay::kNetRequestJob, driver.ViewJob());
        EXPECT_TRUE(app.View().Frame().Busy());
        EXPECT_EQ(k.wait, app.View().Balloons().LastMessage());
        auto* wait = dynamic_cast<CDlgWaitMsg*>(app.View().Balloons().Boxes().WaitWindow());
        ASSERT_NE(nullptr, wait);
        EXPECT_TRUE(wait->IsOpen());
        EXPECT_EQ(2, wait->FrameCount()) << "it blinks";
        ASSERT_TRUE(program.WithdrawRequest());
        EXPECT_FALSE(app.View().Frame().Busy());
    }
    program.Close();
}

// A member command that changes nothing of the members (an application that is
// cancelled) leaves the list as the user sorted and selected it.
TEST(NetWindows, ACancelledApplicationKeepsTheMemberListsOrderAndSelection) {
    MemberMenuProgram program("netkeepsort", u"netkeepsort-test");
    ASSERT_TRUE(program.Start());
    auto& list = program.members->Item<ui::CListCtrl>(CDlgNetwork::IDC_MEMBERS);
    // Twice on the handle's column: ascending, the member before the user.
    program.members->SortByColumn(0);
    program.members->SortByColumn(0);
    ASSERT_EQ(u"other", list.GetItemText(0, 0));
    list.SetItemSelected(0, true);
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDCANCEL); });
    program.members->RunMemberCommand(0, netplayui::ID_MEMBER_NEW_BLACK);
    for (int i = 0; i < 10; ++i) program.clock.Advance(20), ui::ProcessUntilIdle();
    EXPECT_EQ(0u, ui::test::PendingModalHandlers());
    EXPECT_EQ(gameplay::NETPLAY_IDLE, program.Driver().Net().State());
    ASSERT_EQ(2, list.GetItemCount());
    EXPECT_EQ(u"other", list.GetItemText(0, 0));
    EXPECT_TRUE(list.IsItemSelected(0));
    EXPECT_EQ(1, list.GetSelectedCount());
    program.Close();
}

// An application for a new game sets the game up from the standard start with
// both clocks cleared before its dialog opens, and a cancelled one leaves it so;
// a continued game keeps the board and the clocks until the request is sent.
TEST(NetWindows, ANewGameApplicationSetsUpTheStartBeforeItsDialog) {
    MemberMenuProgram program("netnewapply", u"netnewapply-test");
    ASSERT_TRUE(program.Start());
    gameplay::GameDriver& driver = program.Driver();
    CReversiEngine start;
    start.SetStartPosition();
    struct Case {
        const char* name;
        int command;
        int button;
        bool startsAnew;
    };
    const Case cases[] = {
        {"new, cancelled", netplayui::ID_MEMBER_NEW_BLACK, ui::IDCANCEL, true},
        {"continued, cancelled", netplayui::ID_MEMBER_CONTINUE_WHITE, ui::IDCANCEL, false},
        {"new, applied", netplayui::ID_MEMBER_NEW_WHITE, ui::IDOK, true},
        {"continued, applied", netplayui::ID_MEMBER_CONTINUE_BLACK, ui::IDOK, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(program.PlayMovesAndStop(3));
        const int blackMs = driver.BlackClockMs(), whiteMs = driver.WhiteClockMs();
        ASSERT_GT(blackMs + whiteMs, 0);
        const BoardCells before = [&] {
            BoardCells c{};
            driver.Game().GetCells(c);
            return c;
        }();
        int movesInDialog = -1, clocksInDialog = -1;
        ui::test::PushModal([&](ui::CWnd& w) {
            movesInDialog = driver.MovesPlayed();
            clocksInDialog = driver.BlackClockMs() + driver.WhiteClockMs();
            static_cast<ui::CDialog&>(w).ClickButton(k.button);
        });
        program.members->RunMemberCommand(1, k.command);
        EXPECT_EQ(k.startsAnew ? 0 : 3, movesInDialog);
        EXPECT_EQ(k.startsAnew ? 0 : blackMs + whiteMs, clocksInDialog);

        BoardCells after{};
        driver.Game().GetCells(after);
        BoardCells standard{};
        start.GetCells(standard);
        EXPECT_EQ(k.startsAnew ? standard : before, after);
        EXPECT_EQ(k.startsAnew ? 0 : 3, driver.MovesPlayed());
        if (k.startsAnew) {
            EXPECT_EQ(0, driver.BlackClockMs());
            EXPECT_EQ(0, driver.WhiteClockMs());
        }
        if (k.button == ui::IDOK) {
            EXPECT_EQ(gameplay::NETPLAY_APPLYING, driver.Net().State());
            ASSERT_TRUE(program.WithdrawRequest());
        } else {
            EXPECT_EQ(gameplay::NETPLAY_IDLE, driver.Net().State());
            for (const int side : {COLOR_BLACK, COLOR_WHITE}) {
                const CPlayer* player = driver.GetSelectedPlayer(side);
                ASSERT_NE(nullptr, player);
                EXPECT_NE(u"other", player->handle) << "the network player is taken back";
            }
        }
    }
    program.Close();
}

// The member applied to goes while the application dialog is open: the loss is
// shown, the dialog closes as cancelled and no request waits for the gone peer.
TEST(NetWindows, AnApplicationToAMemberThatGoesClosesAndSendsNothing) {
    MemberMenuProgram program("netapplylost", u"netapplylost-test");
    ASSERT_TRUE(program.Start());
    KestrivandoleApp& app = *program.app;
    gameplay::GameDriver& driver = program.Driver();
    bool closedByProgram = false;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dialog = static_cast<ui::CDialog&>(w);
        program.other.Disconnect();
        closedByProgram = RunUntil(program.clock, [&] { return dialog.HasEnded(); });
        // Pressed as the peer went: still no request.
        if (!closedByProgram) dialog.ClickButton(ui::IDOK);
    });
    program.members->RunMemberCommand(1, netplayui::ID_MEMBER_NEW_BLACK);
    EXPECT_TRUE(closedByProgram);
    EXPECT_EQ(u"接続が「切断」されました", app.View().Balloons().LastMessage());
    EXPECT_EQ(gameplay::NETPLAY_IDLE, driver.Net().State());
    EXPECT_NE(gameplay::kNetRequestJob, driver.ViewJob());
    EXPECT_FALSE(app.View().Frame().Busy());
    for (const int side : {COLOR_BLACK, COLOR_WHITE}) {
        const CPlayer* player = driver.GetSelectedPlayer(side);
        ASSERT_NE(nullptr, player);
        EXPECT_NE(u"other", player->handle) << "the gone member is taken back";
    }
    program.Close();
}

// A program that applies for games: a network game of its own on a connection of its own.
struct NetApplicant {
    explicit NetApplicant(const char16_t* handle) : player(PeerPlayerWithFace(handle)) {
        DefaultOptionRecord(options, u"", u"");
        driver = std::make_unique<gameplay::GameDriver>(board, panel, frame, engine, options);
        driver->Net().Attach(&link, nullptr);
        driver->Net().SetLocalPlayer(&player);
        link.SetGame(&driver->Net());
    }
    ~NetApplicant() {
        link.SetGame(nullptr);
        link.Disconnect();
    }
    // Connects to the program's port (the program does not know it beforehand).
    bool JoinProgram(const char16_t* community, uint16_t port) {
        ConnectionSettingsGroup group;
        group.name = player.handle;
        group.community = community;
        group.udpPort = 0;
        group.destinations.push_back({u"127.0.0.1", port, u"", u""});
        link.SetTickMs(10);
        NetIdentity id;
        id.handle = player.handle;
        id.player = &player;
        return link.Connect(group, id) == NetPlayConnection::CONNECT_OK;
    }
    // A new game against the program, the program playing white.
    bool Apply() {
        const std::vector<NetPeerInfo> peers = link.Peers();
        return !peers.empty() && driver->Net().RequestGame(peers[0], false, true, 0, u"", 0, true);
    }
    bool WasRefused() const {
        return std::find(board.messages.begin(), board.messages.end(), u"申し込みは拒否されました") !=
               board.messages.end();
    }

    CPlayer player;
    OptionRecord options{};
    gameplay::test::FakeBoard board;
    gameplay::test::FakePanel panel;
    gameplay::test::FakeFrame frame;
    gameplay::test::StubEngine engine;
    std::unique_ptr<gameplay::GameDriver> driver;
    NetPlayConnection link;
};

// Starts the program and connects the group the peer saved: the community window,
// once the peer sees the program.
CDlgNetwork* StartJoinedBy(KestrivandoleApp& app, ui::FakeClock& clock, NetApplicant& peer) {
    if (!app.Start(TestAppSettings())) return nullptr;
    CDlgNet* net = nullptr;
    CDlgNetwork* community = CommunityOfShownGroup(app, net);
    if (!community || !RunUntil(clock, [&] { return peer.link.Peers().size() == 1; })) return nullptr;
    return community;
}

// The program is asked about a game request that its applicant withdraws and
// sends again while the question stands: the question closes unanswered, the
// next one asks about the new request, and its yes starts the game on both sides.
TEST(NetWindows, AGameRequestWithdrawnWhileAskedIsNotAnswered) {
    TempHome home{"netwithdrawn"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    NetApplicant applicant(u"applicant");
    ConnectPeerAndSaveGroup(applicant.link, applicant.player, u"netwithdrawn-test");
    if (::testing::Test::HasFatalFailure()) return;
    {
        KestrivandoleApp app;
        ASSERT_NE(nullptr, StartJoinedBy(app, clock, applicant));
        gameplay::NetGame& game = app.View().Driver().Net();

        int questions = 0;
        bool firstClosed = false;
        ui::test::PushModal([&](ui::CWnd& w) {
            ++questions;
            // The applicant withdraws and applies again while the question stands.
            EXPECT_TRUE(applicant.driver->Net().WithdrawRequest());
            EXPECT_TRUE(applicant.Apply());
            // Both arrive in their order; the withdrawal's turn comes first.
            auto& ack = static_cast<ui::CDialog&>(w);
            ASSERT_TRUE(RunUntil(clock, [&] { return ack.HasEnded() || app.Connection().WaitingEvents() >= 2; }));
            ui::ProcessUntilIdle();
            firstClosed = ack.HasEnded();
        });
        ui::test::PushModal([&](ui::CWnd& w) {
            ++questions;
            static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK);
        });
        ASSERT_TRUE(applicant.Apply());
        ASSERT_TRUE(RunUntil(clock, [&] {
            return game.State() == gameplay::NETPLAY_PLAYING &&
                   applicant.driver->Net().State() != gameplay::NETPLAY_APPLYING;
        }));
        EXPECT_TRUE(firstClosed);
        EXPECT_EQ(2, questions);
        EXPECT_EQ(gameplay::NETPLAY_PLAYING, applicant.driver->Net().State());
        EXPECT_FALSE(applicant.WasRefused());
        CloseAfterScriptedTest(app);
    }
}

// A second program applies while the program asks about a first request: the
// second gets a refusal with an empty comment at once, without a question, while
// the first question stays open; its yes then starts the game with the first.
TEST(NetWindows, ASecondGameRequestWhileOneIsAskedIsRefusedAtOnce) {
    TempHome home{"netsecond"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    NetApplicant first(u"first");
    ConnectPeerAndSaveGroup(first.link, first.player, u"netsecond-test");
    if (::testing::Test::HasFatalFailure()) return;
    NetApplicant second(u"second");
    {
        KestrivandoleApp app;
        ASSERT_NE(nullptr, StartJoinedBy(app, clock, first));
        ASSERT_TRUE(second.JoinProgram(u"netsecond-test", app.Connection().Port()));
        ASSERT_TRUE(RunUntil(clock, [&] { return second.link.Peers().size() == 1; }));
        gameplay::NetGame& game = app.View().Driver().Net();

        int questions = 0;
        bool refusedWhileAsked = false;
        bool stillAsked = false;
        ui::test::PushModal([&](ui::CWnd& w) {
            ++questions;
            EXPECT_TRUE(second.Apply());
            auto& ack = static_cast<ui::CDialog&>(w);
            refusedWhileAsked = RunUntil(clock, [&] { return second.driver->Net().State() == gameplay::NETPLAY_IDLE; });
            ui::ProcessUntilIdle();
            stillAsked = !ack.HasEnded();
            if (stillAsked) ack.ClickButton(ui::IDOK);
        });
        ui::test::PushModal([&](ui::CWnd& w) {
            ++questions; // a question about the second request: refused here
            static_cast<ui::CDialog&>(w).ClickButton(ui::IDCANCEL);
        });
        ASSERT_TRUE(first.Apply());
        ASSERT_TRUE(RunUntil(clock, [&] {
            return game.State() == gameplay::NETPLAY_PLAYING &&
                   first.driver->Net().State() == gameplay::NETPLAY_PLAYING;
        }));
        EXPECT_TRUE(refusedWhileAsked);
        EXPECT_TRUE(stillAsked);
        EXPECT_TRUE(second.WasRefused());
        EXPECT_TRUE(second.board.comments.empty()) << "the refusal carries no comment";
        ui::ProcessUntilIdle();
        EXPECT_EQ(1, questions);
        EXPECT_EQ(1u, ui::test::PendingModalHandlers());
        ui::test::ClearModalScript();
        CloseAfterScriptedTest(app);
    }
}

// A game request the program accepts stops the job that runs first: book
// learning (a job with an owner of its own) and a move analysis (the driver's)
// end as their stop command ends them, and the game starts with neither job nor
// busy display left behind.
TEST(NetWindows, AnAcceptedGameRequestStopsTheRunningJob) {
    TempHome home{"netacceptjob"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    NetApplicant applicant(u"applicant");
    ConnectPeerAndSaveGroup(applicant.link, applicant.player, u"netacceptjob-test");
    if (::testing::Test::HasFatalFailure()) return;
    {
        KestrivandoleApp app;
        ASSERT_NE(nullptr, StartJoinedBy(app, clock, applicant));
        gameplay::GameDriver& driver = app.View().Driver();
        gameplay::ViewJobs& jobs = app.View().Jobs();
        // Deep enough not to end by itself while the test looks.
        app.Document().playControl.learnDepth = 30;
        app.Document().playControl.learnBookPositions = 1;
        enum Job { Learning, Analysis };
        struct Case {
            const char* name;
            Job job;
        };
        const Case cases[] = {{"book learning", Learning}, {"move analysis", Analysis}};
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            // Out of the book, where learning searches for long.
            ASSERT_TRUE(PlayMovesAndStop(app, clock, 12));
            if (k.job == Learning) {
                ASSERT_TRUE(app.View().LearnGame(gameplay::kNoFinalValue, false));
                ASSERT_EQ(gameplay::VIEWJOB_BOOK_LEARNING, jobs.Job());
            } else {
                ASSERT_TRUE(driver.StartMoveAnalysis(30, 0, u"着手分析"));
                ASSERT_EQ(gameplay::kMoveAnalysisJob, driver.ViewJob());
            }
            bool running = false; // still, when the question is answered
            ui::test::PushModal([&](ui::CWnd& w) {
                running = k.job == Learning ? jobs.Job() == gameplay::VIEWJOB_BOOK_LEARNING
                                            : driver.ViewJob() == gameplay::kMoveAnalysisJob;
                static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK);
            });
            ASSERT_TRUE(applicant.Apply());
            ASSERT_TRUE(RunUntil(clock, [&] { return driver.Net().State() == gameplay::NETPLAY_PLAYING; }));
            EXPECT_TRUE(running);
            // What the stopped job left on its way comes through, and its stop
            // message's time runs out.
            const int steps = 20 + app.Document().options.noticeMs / 20;
            for (int i = 0; i < steps; ++i) clock.Advance(20), ui::ProcessUntilIdle();

            EXPECT_EQ(gameplay::VIEWJOB_NONE, jobs.Job());
            EXPECT_FALSE(jobs.HasJobOwner());
            EXPECT_FALSE(app.View().Frame().Busy());
            EXPECT_NE(gameplay::kMoveAnalysisJob, driver.ViewJob());
            EXPECT_EQ(gameplay::NETPLAY_PLAYING, driver.Net().State());
            // The game ends from the applicant's side before the next case.
            ASSERT_TRUE(RunUntil(clock, [&] { return applicant.driver->Net().State() == gameplay::NETPLAY_PLAYING; }));
            applicant.driver->StopGame();
            ASSERT_TRUE(RunUntil(clock, [&] { return driver.Net().State() == gameplay::NETPLAY_IDLE; }));
        }
        CloseAfterScriptedTest(app);
    }
}

// The user answers the opponent's moves at once, clicking while each is still
// shown on the board (its mark blinking, its discs turning, its sound playing):
// the press on the board takes none of them out of the history, whose rows keep
// every move's square.
TEST(NetWindows, MovesAnsweredWhileTheOpponentsMoveIsShownKeepTheirHistoryRows) {
    TempHome home{"nethistory"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    NetApplicant applicant(u"applicant");
    ConnectPeerAndSaveGroup(applicant.link, applicant.player, u"nethistory-test");
    if (::testing::Test::HasFatalFailure()) return;
    {
        KestrivandoleApp app;
        ASSERT_NE(nullptr, StartJoinedBy(app, clock, applicant));
        gameplay::GameDriver& driver = app.View().Driver();
        CWndInfo& info = app.View().Info();
        // A person plays the applicant's side; its searches find no candidates, at once.
        applicant.player.kind = PLAYER_HUMAN;
        applicant.engine.nowAnswersLegalMoves = true;
        auto answerApplicant = [&] {
            while (!applicant.engine.requests.empty()) applicant.engine.Answer({});
        };
        ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK); });
        ASSERT_TRUE(applicant.Apply());
        ASSERT_TRUE(RunUntil(clock, [&] {
            answerApplicant();
            return driver.Net().State() == gameplay::NETPLAY_PLAYING &&
                   applicant.driver->GetPlayState() == gameplay::PLAY_HUMAN;
        }));
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            const int before = driver.MovesPlayed();
            applicant.driver->OnBoardClick(LegalMove(*applicant.driver));
            // The applicant's move is on the board and the user's turn has not begun.
            ASSERT_TRUE(RunUntil(clock, [&] {
                answerApplicant();
                return driver.MovesPlayed() == before + 1 && info.MoveCount() == before + 1;
            }));
            ClickSquare(app.View().Board(), LegalMove(driver));
            ASSERT_TRUE(RunUntil(clock, [&] {
                answerApplicant();
                return info.MoveCount() == before + 3 && applicant.driver->MovesPlayed() == before + 2 &&
                       applicant.driver->GetPlayState() == gameplay::PLAY_HUMAN;
            }));
        }
        const MoveList& history = driver.Game().GetHistory();
        for (int n = 0; n < driver.MovesPlayed(); ++n) {
            const MoveAnalysis& slot = info.Slot(n).analysis;
            ASSERT_LT(slot.played, slot.candidateCount) << "move " << n + 1 << " has no history row";
            EXPECT_EQ(slot.squares[slot.played], history[static_cast<size_t>(n)] & 0x7F) << "move " << n + 1;
        }
        applicant.driver->StopGame();
        ASSERT_TRUE(RunUntil(clock, [&] { return driver.Net().State() == gameplay::NETPLAY_IDLE; }));
        CloseAfterScriptedTest(app);
    }
}

// Starts the connection check from the popup of the black player (the applicant's side).
void CheckBlackPlayersConnection(KestrivandoleApp& app) {
    int x = 0, y = 0;
    ASSERT_TRUE(FindPlayerArea(app.View().Board(), 2, x, y));
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CMenu&>(w).Choose(commands::ID_PEER_CHECK); });
    app.View().Board().ShowContextMenu(x, y);
}

// A game's opponent that goes while its connection is being checked ends the
// check: no job, no busy display, and the next check of a new opponent runs.
TEST(NetWindows, APeerLostWhileItsConnectionIsCheckedEndsTheCheck) {
    TempHome home{"netcheck"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    auto applicant = std::make_unique<NetApplicant>(u"applicant");
    ConnectPeerAndSaveGroup(applicant->link, applicant->player, u"netcheck-test");
    if (::testing::Test::HasFatalFailure()) return;
    NetApplicant next(u"next");
    {
        KestrivandoleApp app;
        ASSERT_NE(nullptr, StartJoinedBy(app, clock, *applicant));
        ASSERT_TRUE(RunUntil(clock, [&] { return app.View().Board().CellSize() > 0; }));
        gameplay::NetGame& game = app.View().Driver().Net();
        auto playWith = [&](NetApplicant& a) {
            ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK); });
            ASSERT_TRUE(a.Apply());
            ASSERT_TRUE(RunUntil(clock, [&] {
                return game.State() == gameplay::NETPLAY_PLAYING &&
                       a.driver->Net().State() == gameplay::NETPLAY_PLAYING;
            }));
        };
        playWith(*applicant);
        if (::testing::Test::HasFatalFailure()) return;

        // The applicant no longer answers (its echo replies stop), then goes.
        const std::vector<NetPeerInfo> programPeer = applicant->link.Peers();
        ASSERT_EQ(1u, programPeer.size());
        ASSERT_EQ(1, applicant->link.Client().SetPeerBlocked(programPeer[0], 0));
        CheckBlackPlayersConnection(app);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(app.View().Jobs().HasJobOwner());
        ASSERT_TRUE(app.View().Frame().Busy());
        applicant.reset();
        ASSERT_TRUE(RunUntil(clock, [&] { return game.State() == gameplay::NETPLAY_IDLE; }));
        ui::ProcessUntilIdle();
        EXPECT_FALSE(app.View().Jobs().HasJobOwner());
        EXPECT_FALSE(app.View().Frame().Busy());

        // A new opponent's connection is checked and found.
        ASSERT_TRUE(next.JoinProgram(u"netcheck-test", app.Connection().Port()));
        ASSERT_TRUE(RunUntil(clock, [&] { return next.link.Peers().size() == 1; }));
        playWith(next);
        if (::testing::Test::HasFatalFailure()) return;
        CheckBlackPlayersConnection(app);
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_TRUE(app.View().Jobs().HasJobOwner());
        EXPECT_TRUE(RunUntil(clock, [&] { return !app.View().Jobs().HasJobOwner(); }));
        EXPECT_FALSE(app.View().Frame().Busy());
        CloseAfterScriptedTest(app);
    }
}

// With the notification on, every chat line of a peer has a box of its own, in
// the order of arrival: a line that comes while its box stands waits for it and
// is shown when the user has closed it; the history keeps both. A box of another
// kind gives way to the line's box.
TEST(NetWindows, EachChatLineIsShownInABoxOfItsOwn) {
    TempHome home{"netchat"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    NetApplicant talker(u"talker");
    ConnectPeerAndSaveGroup(talker.link, talker.player, u"netchat-test");
    if (::testing::Test::HasFatalFailure()) return;
    {
        KestrivandoleApp app;
        CDlgNetwork* community = StartJoinedBy(app, clock, talker);
        ASSERT_NE(nullptr, community);
        community->ClickButton(CDlgNetwork::IDC_NOTIFY);
        ASSERT_TRUE(community->notifyChat);

        std::vector<std::u16string> shown;
        bool firstClosedByProgram = true;
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& box = static_cast<ui::CMyMessageBox&>(w);
            shown.push_back(box.text);
            EXPECT_EQ(u"「talker」さんのメッセージ", box.caption);
            // The second line arrives while this box stands.
            EXPECT_EQ(1, talker.link.SendChat(u"二行目", nullptr));
            ASSERT_TRUE(RunUntil(clock, [&] { return app.Connection().WaitingEvents() >= 1; }));
            ui::ProcessUntilIdle();
            firstClosedByProgram = box.HasEnded();
            if (!box.HasEnded()) box.ClickButton(ui::IDC_MSGBOX_OK);
        });
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& box = static_cast<ui::CMyMessageBox&>(w);
            shown.push_back(box.text);
            box.ClickButton(ui::IDC_MSGBOX_OK);
        });
        ASSERT_EQ(1, talker.link.SendChat(u"一行目", nullptr));
        ASSERT_TRUE(RunUntil(clock, [&] { return shown.size() == 2 && app.Connection().WaitingEvents() == 0; }));
        EXPECT_FALSE(firstClosedByProgram);
        EXPECT_EQ((std::vector<std::u16string>{u"一行目", u"二行目"}), shown);
        std::vector<std::u16string> history;
        for (const NetChatLine& line : app.Connection().ChatHistory())
            if (!line.own) history.push_back(line.text);
        EXPECT_EQ((std::vector<std::u16string>{u"一行目", u"二行目"}), history);
        EXPECT_EQ(0u, ui::test::PendingModalHandlers());

        // A box of another kind that stands when a line comes is closed by the line's box.
        bool otherClosed = false;
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& other = static_cast<ui::CMyMessageBox&>(w);
            EXPECT_EQ(1, talker.link.SendChat(u"三行目", nullptr));
            otherClosed = RunUntil(clock, [&] { return other.HasEnded() && shown.size() == 3; });
            EXPECT_TRUE(other.closedByProgram);
        });
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& box = static_cast<ui::CMyMessageBox&>(w);
            shown.push_back(box.text);
            box.ClickButton(ui::IDC_MSGBOX_OK);
        });
        ui::CMyMessageBox other;
        EXPECT_EQ(ui::IDCANCEL, other.Show(u"", nullptr, ui::MsgIcon::Information, u"別の知らせ", ui::MB_OK));
        EXPECT_TRUE(otherClosed);
        ASSERT_EQ(3u, shown.size());
        EXPECT_EQ(u"三行目", shown[2]);
        EXPECT_EQ(0u, ui::test::PendingModalHandlers());
        CloseAfterScriptedTest(app);
    }
}

} // namespace
