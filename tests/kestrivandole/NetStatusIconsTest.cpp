// The network panes of the status bar: which panes show their icon for the
// client's state and its peers, and the panes of the program over a connection
// on 127.0.0.1 with a second side on a port the system hands out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

#include "Kestrivandole/NetStatusIcons.h"
#include "game/commands/CommandIds.h"
#include "game/document/DataPaths.h"
#include "game/netplay/NetPlayConnection.h"
#include "game/netplay/ui/DlgNetwork.h"
#include "game/settingsui/DlgEngineOpt.h"
#include "platform/ui/Controls.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

using namespace kestrivandole;
using netplayui::CDlgNet;
using Shown = std::array<bool, NETPANE_COUNT>;

NetPeerInfo PeerOfKind(uint16_t kind) {
    NetPeerInfo p{};
    p.kind = kind;
    return p;
}

TEST(NetStatusIcons, PanesFollowTheClientAndTheKindsOfItsPeers) {
    struct Row {
        const char* name;
        bool running;
        std::vector<uint16_t> kinds;
        Shown shown; // connection, workers, servers, players
    };
    const Row rows[] = {
        {"stopped", false, {}, {false, false, false, false}},
        {"stopped with peers left on the list", false, {0, 2, 3}, {false, false, false, false}},
        {"running alone", true, {}, {true, false, false, false}},
        {"one worker", true, {NET_KIND_WORKER}, {true, true, false, false}},
        {"one server", true, {NET_KIND_KEEPALIVE}, {true, false, true, false}},
        {"network human", true, {NET_KIND_HUMAN}, {true, false, false, true}},
        {"network computer", true, {NET_KIND_COMPUTER}, {true, false, false, true}},
        {"server computer", true, {NET_KIND_SRV_COMPUTER}, {true, false, false, true}},
        {"an unknown kind", true, {9}, {true, false, false, false}},
        {"every kind", true, {4, 3, 2, 1, 0, 2}, {true, true, true, true}},
    };
    for (const Row& r : rows) {
        std::vector<NetPeerInfo> peers;
        for (uint16_t k : r.kinds) peers.push_back(PeerOfKind(k));
        EXPECT_EQ(NetStatusShown(r.running, peers), r.shown) << r.name;
    }
}

TEST(NetStatusIcons, EachPaneHasAnIconOfItsOwn) {
    std::vector<QImage> images;
    for (int i = 0; i < NETPANE_COUNT; ++i) {
        const QIcon icon = NetStatusIcon(i);
        ASSERT_FALSE(icon.isNull()) << i;
        images.push_back(icon.pixmap(16, 16).toImage());
        EXPECT_EQ(images.back().size(), QSize(16, 16)) << i;
        for (int j = 0; j < i; ++j) EXPECT_NE(images[size_t(i)], images[size_t(j)]) << i << " " << j;
    }
    EXPECT_TRUE(NetStatusIcon(NETPANE_COUNT).isNull());
}

ConnectionSettingsGroup LoopbackGroup(const char16_t* name, const char16_t* handle, uint16_t destination) {
    ConnectionSettingsGroup g;
    g.name = name;
    g.community = u"neticons-test";
    g.user.handle = handle;
    g.udpPort = 0;
    g.sendTimeout = 1;
    g.sendRetries = 3;
    if (destination) g.destinations.push_back({u"127.0.0.1", destination, u"", u""});
    return g;
}

// Group 0 reaches nobody, group 1 the other side's port.
void WriteGroups(uint16_t otherPort) {
    ConnectionSettings s;
    s.Add(std::make_unique<ConnectionSettingsGroup>(LoopbackGroup(u"単独", u"tester", 0)));
    s.Add(std::make_unique<ConnectionSettingsGroup>(LoopbackGroup(u"相手あり", u"tester", otherPort)));
    const DataPaths paths(DataPaths::StandardFolders(false));
    fs::create_directories(fs::path(paths.GetNativePath(DATAPATH_SETUP, 2)).parent_path());
    ASSERT_EQ(0, s.Save(paths.GetDataPath(DATAPATH_SETUP, 2)));
}

Shown PaneIcons(KestrivandoleApp& app) {
    Shown shown{};
    for (int i = 0; i < NETPANE_COUNT; ++i)
        shown[size_t(i)] = app.Frame().StatusBar().HasPaneIcon(app.Frame().NetPane(i));
    return shown;
}

TEST(NetStatusIcons, TheProgramsPanesShowTheConnectionAndTheOtherPlayer) {
    TempHome home{"neticons"};
    ui::FakeClock clock;
    BeginScriptedTest(clock);
    // The other side waits on a port of its own for the program to contact it.
    NetPlayConnection other;
    other.SetTickMs(10);
    NetIdentity otherId;
    otherId.handle = u"other";
    ASSERT_EQ(NetPlayConnection::CONNECT_OK, other.Connect(LoopbackGroup(u"other", u"other", 0), otherId));
    WriteGroups(other.Port());
    {
        KestrivandoleApp app;
        ASSERT_TRUE(app.Start(TestAppSettings()));
        const Shown none{}, connectionOnly{true, false, false, false}, withPlayer{true, false, false, true};
        EXPECT_EQ(PaneIcons(app), none);

        app.Frame().Trigger(ID_FILE_NETWORK_CONNECT);
        CDlgNet* net = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const QVariant handle = w->property("ks_hwnd");
            if (!net && handle.isValid()) net = dynamic_cast<CDlgNet*>(ui::FromHandle(handle.toUInt()));
        }
        ASSERT_NE(nullptr, net);

        // Alone on the network: only the connection.
        net->Item<ui::CComboBox>(CDlgNet::IDC_GROUP).Choose(0);
        net->ClickButton(CDlgNet::IDC_CONNECT);
        EXPECT_EQ(PaneIcons(app), connectionOnly);
        ui::ProcessUntilIdle();
        EXPECT_EQ(PaneIcons(app), connectionOnly);
        net->ClickButton(CDlgNet::IDC_CONNECT);
        EXPECT_EQ(PaneIcons(app), none);

        // With the other side: the players' pane once it has joined.
        net->Item<ui::CComboBox>(CDlgNet::IDC_GROUP).Choose(1);
        net->ClickButton(CDlgNet::IDC_CONNECT);
        EXPECT_TRUE(PaneIcons(app)[NETPANE_CONNECTION]);
        ASSERT_TRUE(RunUntil(clock, [&] { return PaneIcons(app) == withPlayer; }));

        // Making the panes again (the engine options do) keeps what they show.
        ui::test::PushModal([](ui::CWnd& w) { static_cast<settingsui::CDlgEngineOpt&>(w).ClickButton(ui::IDOK); });
        app.Frame().Trigger(ID_ENGINE_OPTIONS);
        EXPECT_EQ(PaneIcons(app), withPlayer);

        // Disconnected: every pane is empty, and stays so once the removals are handled.
        net->ClickButton(CDlgNet::IDC_CONNECT);
        EXPECT_EQ(PaneIcons(app), none);
        ui::ProcessUntilIdle();
        EXPECT_EQ(PaneIcons(app), none);
        CloseAfterScriptedTest(app);
    }
    other.Disconnect();
}

} // namespace
