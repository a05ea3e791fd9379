// Network play in the program: the connection dialog, the community window with
// its chat and member commands, and the questions the network game puts to the
// user. The connection and the network game are game/netplay's and the driver's;
// this file only shows them.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <QIcon>

#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/MainView.h"
#include "Kestrivandole/MainWindow.h"
#include "Kestrivandole/NetStatusIcons.h"
#include "Kestrivandole/SettingsCommands.h"
#include "game/commands/CommandIds.h"
#include "game/commands/CommandRegistry.h"
#include "game/commands/CommandUpdate.h"
#include "game/document/BuiltInFaces.h"
#include "game/netplay/NetPlayConnection.h"
#include "game/netplay/ui/DlgConnectComp.h"
#include "game/netplay/ui/DlgEventViewer.h"
#include "game/netplay/ui/DlgNetGame.h"
#include "game/netplay/ui/DlgNetwork.h"
#include "game/netplay/ui/DlgSetupCon.h"
#include "game/netplay/ui/NetWindowPlace.h"
#include "game/netplay/ui/PeerProperties.h"
#include "platform/ui/MessageBox.h"

namespace kestrivandole {

using namespace ui;
using namespace netplayui;

namespace {

std::u16string HandleOf(const NetPeerInfo& p) {
    return std::u16string(p.handle, std::find(p.handle, p.handle + 32, u'\0'));
}

std::u16string NetPlayNumber(int n) {
    std::u16string out;
    for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
    return out;
}

// The computer player's choices as the settings record keeps them: the player by
// its handle, and answers[] = {chat notification, game requests, take-back, turn
// change, forced end, rematch}.
NetComputerChoice ReadComputerChoice(const LocalPropRecord& r) {
    NetComputerChoice c;
    c.player = GetNetText(r.netComputerName, sizeof r.netComputerName);
    c.gameRequests = r.netComputerAnswers[1];
    c.undo = r.netComputerAnswers[2];
    c.turnChange = r.netComputerAnswers[3];
    c.forcedEnd = r.netComputerAnswers[4];
    c.rematch = r.netComputerAnswers[5];
    return c;
}

void WriteComputerChoice(const NetComputerChoice& c, LocalPropRecord& r) {
    SetNetText(r.netComputerName, sizeof r.netComputerName, c.player);
    r.netComputerAnswers[1] = c.gameRequests;
    r.netComputerAnswers[2] = c.undo;
    r.netComputerAnswers[3] = c.turnChange;
    r.netComputerAnswers[4] = c.forcedEnd;
    r.netComputerAnswers[5] = c.rematch;
}

// The connection settings read during the start, until network play takes them.
std::unique_ptr<ConnectionSettings>& StartupSettings() {
    static std::unique_ptr<ConnectionSettings> settings;
    return settings;
}

// The program's network play: the settings, the connection and its windows, and
// the questions the network game puts to the user.
class NetPlayHost final : public INetPlayListener, public gameplay::INetGamePrompts {
public:
    explicit NetPlayHost(DocCommands& doc) : doc_(doc), connection(doc.App().Connection()) {
        const DataPaths& paths = doc_.App().Document().Paths();
        settingsPath_ = paths.GetDataPath(DATAPATH_SETUP, 2);
        if (StartupSettings()) {
            settings.CopyFrom(*StartupSettings());
            StartupSettings().reset();
        } else if (settings.Load(settingsPath_) != 0) {
            settings.Clear();
            settings.CreateDefault();
        }
        connection.SetListener(this);
    }

    gameplay::GameDriver& Driver() { return doc_.App().View().Driver(); }

    // The settings editor on a working copy; OK takes it over and saves it.
    void EditGroups() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_SETTINGS_CONNECTION_GROUPS, &name)) return;
        ConnectionSettings working;
        working.CopyFrom(settings);
        if (working.Count() == 0) working.CreateDefault();
        CDlgSetupCon dlg(working, name);
        dlg.chooser = PictureChooser(doc_);
        dlg.sortDescending = setupSortDescending_;
        const intptr_t result = dlg.DoModal();
        setupSortDescending_ = dlg.sortDescending;
        if (result != IDOK) return;
        settings.CopyFrom(working);
        if (settings.Save(settingsPath_) != 0) doc_.ShowSaveFailedWarning(name);
        if (connectDlg_) connectDlg_->RefreshGroups();
    }

    // The computer player of network play and its answer policies.
    void EditComputerSettings() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_NETGAME_COMPUTER_SETTINGS, &name)) return;
        std::vector<std::u16string> handles;
        std::vector<PlayerPicture> pictures;
        for (const auto& p : doc_.App().Document().computers) {
            handles.push_back(p->handle);
            pictures.push_back(p->pictures[0]);
            // A built-in face shows its pixels.
            if (pictures.back().kind > 0 && pictures.back().pixels.empty())
                LoadBuiltInFace(kFaceRowComputer, pictures.back());
        }
        CDlgConnectComp dlg(handles, ReadComputerChoice(doc_.App().LocalProp()), name, std::move(pictures));
        if (dlg.DoModal() != IDOK) return;
        WriteComputerChoice(dlg.choice, doc_.App().LocalProp());
        // The player itself, not only its handle, while the program runs.
        const auto& computers = doc_.App().Document().computers;
        if (dlg.choice.playerIndex >= 0 && static_cast<size_t>(dlg.choice.playerIndex) < computers.size())
            chosenComputer = computers[static_cast<size_t>(dlg.choice.playerIndex)].get();
    }

    // The computer player chosen for network play, when the program connects as it.
    CPlayerComp* ComputerPlayer() {
        if (!doc_.App().Document().choices.connectAsComputer) return nullptr;
        return ChosenNetComputer(doc_);
    }

    void OpenConnectDialog() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_FILE_NETWORK_CONNECT, &name)) return;
        if (!connectDlg_) {
            connectDlg_ = std::make_unique<CDlgNet>(settings, connection);
            LocalPropRecord& prop = doc_.App().LocalProp();
            connectDlg_->lastGroup = TextOf(prop.communityText);
            connectDlg_->onGroupChosen = [this](const std::u16string& group) {
                SetText(doc_.App().LocalProp().communityText, group);
            };
            connectDlg_->onConnect = [this](int group) { Connect(group); };
            connectDlg_->onDisconnect = [this] { Disconnect(); };
            connectDlg_->onToggleLog = [this] {
                const bool show = !(eventViewer_ && eventViewer_->IsWindowVisible());
                if (eventViewer_) eventViewer_->ShowWindow(show);
                doc_.App().LocalProp().eventLogShown = show ? 1 : 0;
                return show;
            };
            // Made hidden: it is shown once, where it is placed below.
            connectDlg_->Create(nullptr, false);
            connectDlg_->SetWindowText(name);
            connectDlg_->SetLogShown(prop.eventLogShown == 1);
        }
        ShowNetWindowCentred(*connectDlg_, doc_.App().Frame());
        connectDlg_->UpdateCounts();
    }

    void Connect(int groupIndex) {
        if (groupIndex < 0 || groupIndex >= settings.Count()) return;
        const ConnectionSettingsGroup& g = settings.Group(groupIndex);
        NetIdentity id;
        CPlayer* localPlayer = &local_;
        gameplay::NetGame& game = Driver().Net();
        game.policies = gameplay::NetAnswerPolicies{};
        // As the computer player: its identity, its moves, and the fixed answers.
        if (CPlayerComp* computer = ComputerPlayer()) {
            localPlayer = computer;
            id.kind = NET_KIND_COMPUTER;
            const NetComputerChoice c = ReadComputerChoice(doc_.App().LocalProp());
            game.policies.computerMode = true;
            game.policies.gameRequests = c.gameRequests;
            game.policies.undo = c.undo;
            game.policies.turnChange = c.turnChange;
            game.policies.rematch = c.rematch;
            game.policies.forcedEndSeconds = c.forcedEnd;
        } else {
            // As a human the user is the group's user in the player lists too,
            // until the disconnection.
            local_.handle = g.user.handle;
            local_.profile = g.user.profile;
            local_.pictures = g.user.pictures;
            doc_.App().Document().SetLocalNetworkPlayer(&local_);
            RefreshViewPlayers(doc_.App());
        }
        id.handle = localPlayer->handle;
        id.profile = localPlayer->profile;
        id.player = localPlayer;
        game.Attach(&connection, this);
        game.SetLocalPlayer(localPlayer);
        game.permissions =
            (g.acceptGames ? gameplay::NETFLAG_ACCEPT_GAMES : 0u) | (g.allowWatch ? gameplay::NETFLAG_ALLOW_WATCH : 0u);
        connection.SetGame(&game);
        if (connection.Connect(g, id) == NetPlayConnection::CONNECT_PORT_IN_USE) {
            CMyMessageBox box;
            box.Show(u"Kestrivandole", nullptr, MsgIcon::Warning,
                     u"UDPポート" + NetPlayNumber(g.udpPort) +
                         u"が他プログラムで使用されている可能性があります。\r\n\r\n他プログラムを終了するか、"
                         u"待機ポート番号を変更して下さい。",
                     MB_OK);
            return;
        }
        ShowOnline(connection.Connected());
        UpdateNetStatusIcons(doc_);
        if (!community_) {
            community_ = std::make_unique<CDlgNetwork>(connection, game);
            community_->onMemberCommand = [this](int command, const NetPeerInfo& member) {
                MemberCommand(command, member);
            };
            // The new-message notification is kept across runs (the first of the stored answers).
            community_->notifyChat = doc_.App().LocalProp().netComputerAnswers[0] != 0;
            community_->onNotifyChanged = [this](bool on) {
                doc_.App().LocalProp().netComputerAnswers[0] = on ? 1 : 0;
            };
            // Owned by the view: it stays over the main window and goes down with it.
            // Shown first where it is placed below: a window shown at once would be
            // put somewhere by the window manager, which can still move it after
            // the place is set.
            community_->Create(&doc_.App().View(), false);
        }
        community_->localHandle = localPlayer->handle;
        community_->localPlayer = localPlayer;
        community_->SetWindowText(g.name);
        community_->ShowSettings();
        // The window of each connection is as a new one: its first size, its
        // columns at their widths for that size.
        RestoreNetWindowSize(*community_);
        community_->ResetColumns();
        // Both windows open where they were left, shown as they were.
        LocalPropRecord& prop = doc_.App().LocalProp();
        PlaceNetWindow(*community_, prop.communityValues[0], prop.communityValues[1], prop.communityShown != 0);
        community_->RefreshMembers();
        community_->RefreshHistory();
        if (!eventViewer_) {
            eventViewer_ = std::make_unique<CDlgEventViewer>(connection.Log());
            eventViewer_->onClosed = [this] {
                doc_.App().LocalProp().eventLogShown = 0;
                if (connectDlg_) connectDlg_->SetLogShown(false);
            };
            eventViewer_->Create(&doc_.App().View(), false);
        }
        eventViewer_->SetWindowText(g.name);
        RestoreNetWindowSize(*eventViewer_);
        PlaceNetWindow(*eventViewer_, prop.eventLogValues[0], prop.eventLogValues[1], prop.eventLogShown == 1);
        if (connectDlg_) connectDlg_->SetLogShown(prop.eventLogShown == 1);
        eventViewer_->ShowAllKinds();
        eventViewer_->ResetColumns();
        // The windows just placed do not take the user from the connection window.
        if (connectDlg_) ActivateNetWindow(*connectDlg_);
    }

    // The places of the windows of a connection (and whether the community window
    // was shown) into the settings record.
    void StorePlaces() {
        if (!connection.Connected()) return;
        LocalPropRecord& prop = doc_.App().LocalProp();
        if (community_) {
            prop.communityShown = community_->IsWindowVisible() ? 1 : 0;
            StoreNetWindowPlace(*community_, prop.communityValues[0], prop.communityValues[1]);
        }
        if (eventViewer_) StoreNetWindowPlace(*eventViewer_, prop.eventLogValues[0], prop.eventLogValues[1]);
    }

    // The board's stopped state says whether the program is on the network.
    void ShowOnline(bool online) { doc_.App().View().Board().SetOnline(online ? 1 : 0); }

    void Detach() {
        connection.Disconnect();
        connection.SetListener(nullptr);
        connection.SetGame(nullptr);
        Driver().Net().Attach(nullptr, nullptr);
        Driver().Net().SetLocalPlayer(nullptr);
        // The lists name the program's own user again before this host, whose
        // user they may name, goes.
        GiveBackOwnUser();
    }

    // The program's own user first in the player lists again, when the group's
    // user took its place.
    void GiveBackOwnUser() {
        gameplay::GameDocument& d = doc_.App().Document();
        if (d.selectable.empty() || d.selectable.front() != &local_) return;
        d.SetLocalNetworkPlayer(nullptr);
        RefreshViewPlayers(doc_.App());
    }

    void Disconnect() {
        StorePlaces();
        if (Driver().Net().State() != gameplay::NETPLAY_IDLE) Driver().StopGame();
        GiveBackOwnUser();
        connection.Disconnect();
        ShowOnline(false);
        UpdateNetStatusIcons(doc_);
        if (community_) community_->ShowWindow(false);
        if (eventViewer_) eventViewer_->ShowWindow(false);
    }

    // The comment box; what is sent goes to the opponent and the watchers of the running game.
    void ShowComment() {
        if (!doc_.BeginCommand(ID_GAME_COMMENT, nullptr)) return;
        if (!talk_.onSend) talk_.onSend = [this](const std::u16string& text) { Driver().Net().SendComment(text); };
        // A child of the board window, centred over it when it is made.
        talk_.Show(&doc_.App().View().Board());
    }

    // A window hidden by its command gives the focus back to the main window.
    void HideAndActivateMain(CWnd& window) {
        window.ShowWindow(false);
        ActivateNetWindow(doc_.App().Frame());
    }

    void ToggleCommunity() {
        if (!doc_.BeginCommand(ID_VIEW_NET_PANEL, nullptr)) return;
        if (!community_ || !connection.Connected()) return;
        if (community_->IsWindowVisible())
            HideAndActivateMain(*community_);
        else
            community_->ShowWindow(true);
    }
    bool CommunityVisible() const { return community_ && community_->IsWindowVisible(); }

    void ToggleEventLog() {
        if (!doc_.BeginCommand(ID_VIEW_EVENT_LOG, nullptr)) return;
        LocalPropRecord& prop = doc_.App().LocalProp();
        bool show = prop.eventLogShown != 1;
        // The command has no menu item and is taken whenever it comes: without a
        // connection (and so without the log's window) the next connection shows
        // the log as it now says.
        if (eventViewer_ && connection.Connected()) {
            show = !eventViewer_->IsWindowVisible();
            if (show)
                eventViewer_->ShowWindow(true);
            else
                HideAndActivateMain(*eventViewer_);
        }
        prop.eventLogShown = show ? 1 : 0;
        if (connectDlg_) connectDlg_->SetLogShown(show);
    }
    bool EventLogVisible() const { return eventViewer_ && eventViewer_->IsWindowVisible(); }

    // A member command of the community window, with a copy of the member.
    void MemberCommand(int id, const NetPeerInfo& member) {
        gameplay::GameDriver& d = Driver();
        // A new game or watch request takes the place of one still waiting for
        // its answer: that one is withdrawn (its peer is told) first. Any other
        // running job stops at once, so that nothing it clears later (its
        // message, the busy display) touches the request's own.
        if (id == ID_MEMBER_NEW_BLACK || id == ID_MEMBER_NEW_WHITE || id == ID_MEMBER_CONTINUE_BLACK ||
            id == ID_MEMBER_CONTINUE_WHITE || id == ID_MEMBER_WATCH) {
            d.Net().WithdrawRequest();
            doc_.App().View().StopJobNow();
        }
        switch (id) {
        case ID_MEMBER_NEW_BLACK:
        case ID_MEMBER_NEW_WHITE:
        case ID_MEMBER_CONTINUE_BLACK:
        case ID_MEMBER_CONTINUE_WHITE: {
            const bool white = id == ID_MEMBER_NEW_WHITE || id == ID_MEMBER_CONTINUE_WHITE;
            const bool fresh = id == ID_MEMBER_NEW_BLACK || id == ID_MEMBER_NEW_WHITE;
            // The running game stops first: the combos show the network player
            // while the dialog is open.
            if (d.GetPlayState() != gameplay::PLAY_STOPPED) d.StopGame();
            if (!d.Net().BeginApplication(member, white, fresh)) break;
            apply_.Prepare(HandleOf(member), member.kind == NET_KIND_SRV_COMPUTER, fresh, white);
            if (apply_.DoModal() != IDOK ||
                !d.Net().RequestGame(member, white, fresh, apply_.TimeLimitMinutes(), apply_.comment,
                                     apply_.computer.level, apply_.computer.commentsAllowed != 0))
                d.Net().CancelApplication();
            break;
        }
        case ID_MEMBER_WATCH:
            if (d.GetPlayState() != gameplay::PLAY_STOPPED) d.StopGame();
            d.Net().RequestWatch(member);
            break;
        case ID_MEMBER_FORBID_WATCH:
            // The member leaves the watchers at once: its row loses the watcher's mark.
            d.Net().ForbidWatching(member);
            if (community_) community_->RefreshMembers();
            break;
        default: break;
        }
        // Otherwise the list is rebuilt when what it shows changes (the own flags,
        // a peer's status), not after every command: a cancelled application keeps
        // the order and the selection the user made.
    }

    // ---- The network player popup of the board ----

    // The peer of the network player the popup was opened for, as the client
    // knows it now; false when the player is none of the game's or the peer is gone.
    bool PopupPeer(NetPeerInfo& peer) {
        const CPlayer* player = doc_.App().View().Board().ContextPlayer();
        NetPeerInfo record;
        if (!player || !Driver().Net().PeerOfPlayer(player, record) || record.address == 0) return false;
        return connection.Client().GetPeerInfo(record.address, record.port, record.remoteSession, peer) == 1;
    }

    // Sends an echo request and waits for its reply as a job the stop command ends.
    void CheckConnection() {
        NetPeerInfo peer;
        if (checking_ || !PopupPeer(peer)) return;
        const auto tick = static_cast<int32_t>(platform::OwnerLoop().NowMs());
        if (connection.Client().Send(0, peer, NCMSG_ECHO_REQUEST, tick, nullptr, true) != 1) return;
        checking_ = true;
        checkPeer_ = peer;
        MainView& view = doc_.App().View();
        view.Board().HideWaitMessage();
        view.Board().ShowWaitMessage(u"接続確認実行中", 750, 250, 0, false);
        view.Jobs().SetJobOwner([this] { EndCheck(false); });
    }

    void EndCheck(bool replied) {
        if (!checking_) return;
        checking_ = false;
        MainView& view = doc_.App().View();
        view.Jobs().SetJobOwner({});
        view.Board().HideWaitMessage();
        if (replied)
            view.Board().ShowWaitMessage(u"接続は有効です", 0, 0, doc_.App().Document().options.noticeMs, false);
    }

    // The computer opponent's level and comments: kept, and sent to the opponent
    // when one is known.
    void ChangeComputerSettings() {
        gameplay::NetGame& game = Driver().Net();
        CDlgNetPlayComp dlg;
        dlg.level = std::clamp(game.ComputerLevel(), 0, 4);
        dlg.commentsAllowed = game.CommentAllowed() ? 1 : 0;
        if (dlg.DoModal() != IDOK) return;
        game.ChangeComputerSettings(dlg.level, dlg.commentsAllowed != 0);
    }

    void ShowPeerProfile() {
        NetPeerInfo peer;
        if (PopupPeer(peer)) netplayui::ShowPeerProfile(nullptr, &connection, peer);
    }

    // The connection properties of the popup's peer, with its kind first.
    void ShowPeerProperties() {
        NetPeerInfo peer;
        if (!PopupPeer(peer)) return;
        netplayui::ShowProperties(nullptr, netplayui::PeerHandle(peer),
                                  netplayui::PeerPropertyRows(peer, true, netplayui::SystemHostName));
    }

    // INetPlayListener
    void OnEchoReply(const NetPeerInfo& from) override {
        if (checking_ && gameplay::NetGame::SamePeer(from, checkPeer_)) EndCheck(true);
    }
    // No reply comes from a peer that is gone: its check ends (busy display and
    // job with it), as does any check when the game's opponent goes, so that the
    // next check can start. The network game then shows why its play ended.
    void OnPeerLost(const NetPeerInfo& peer) override {
        // The application to a peer that is gone closes as cancelled.
        if (Driver().Net().AppliesTo(peer) && apply_.IsModalRunning() && !apply_.HasEnded()) apply_.EndDialog(IDCANCEL);
        if (!checking_) return;
        const gameplay::NetGame& game = Driver().Net();
        const bool opponent = game.HasOpponent() && gameplay::NetGame::SamePeer(peer, game.Opponent());
        if (opponent || gameplay::NetGame::SamePeer(peer, checkPeer_)) EndCheck(false);
    }
    // The windows are redrawn after the events already waiting have been handled:
    // a flood of joins and leaves rebuilds the member list and the log once per
    // burst, not once per event.
    void OnPeersChanged() override {
        membersDirty_ = true;
        ScheduleRefresh();
    }
    void ScheduleRefresh() {
        if (refreshPosted_) return;
        refreshPosted_ = true;
        refreshes_.Post([this] {
            refreshPosted_ = false;
            if (membersDirty_) {
                if (community_) community_->RefreshMembers();
                UpdateNetStatusIcons(doc_);
            }
            if (logDirty_ && eventViewer_) eventViewer_->RefreshList();
            membersDirty_ = logDirty_ = false;
            if (connectDlg_) connectDlg_->UpdateCounts();
        });
    }
    void OnChat(const NetChatLine& line) override {
        if (community_) community_->RefreshHistory();
        // Every line of a peer has its box. The box runs inside the handling of
        // its event, so a line that comes while it stands waits in the queue and
        // is shown (and put in the history) once the user has closed it: closing
        // the box from the next line would nest one modal loop per line. A box of
        // another kind that is open is closed by this one. The guard only keeps a
        // line added from inside the box's loop from opening a second box.
        if (community_ && community_->notifyChat && !line.own && !notifying_) {
            notifying_ = true;
            CMyMessageBox box;
            box.Show(u"「" + ChatDisplayText(line.handle) +
                         (line.privateMessage ? u"」さんのプライベートメッセージ" : u"」さんのメッセージ"),
                     nullptr, MsgIcon::Information, line.text, MB_OK);
            notifying_ = false;
        }
    }
    void OnLogged(const NetLogEntry&) override {
        logDirty_ = true;
        ScheduleRefresh();
    }
    void OnCountsCleared() override { ScheduleRefresh(); }

    // gameplay::INetGamePrompts
    bool AnswerGameRequest(const NetGameRequest& r, const NetPeerInfo& from, std::u16string& comment) override {
        gameAck_.SetRequest(r, from);
        gameAck_.connection = &connection;
        const bool accepted = gameAck_.DoModal() == IDOK;
        comment = gameAck_.answer;
        return accepted;
    }
    void CloseGameRequest() override {
        if (!gameAck_.HasEnded()) gameAck_.EndDialog(IDCANCEL);
    }
    void StopRunningJob() override { doc_.App().View().StopJobNow(); }
    bool AnswerQuestion(std::u16string_view question, std::u16string_view yes, std::u16string_view no,
                        std::u16string& comment) override {
        CDlgNetAnswer dlg{std::u16string(question), std::u16string(yes), std::u16string(no)};
        const bool accepted = dlg.DoModal() == IDOK;
        comment = dlg.comment;
        return accepted;
    }

    DocCommands& doc_;
    ConnectionSettings settings;
    // The program's one client: the search master's remote workers use it too.
    NetPlayConnection& connection;
    // The computer player chosen in this run (the stored handle names the first
    // player of that handle at the start).
    const CPlayerComp* chosenComputer = nullptr;

private:
    std::u16string settingsPath_;
    CPlayerHuman local_;
    std::unique_ptr<CDlgNet> connectDlg_;
    std::unique_ptr<CDlgNetwork> community_;
    std::unique_ptr<CDlgEventViewer> eventViewer_;
    bool notifying_ = false;
    bool membersDirty_ = false;
    bool logDirty_ = false;
    bool refreshPosted_ = false;
    // The settings editor's sort direction, kept for the whole run.
    int setupSortDescending_ = 0;
    platform::PostQueue refreshes_;
    bool checking_ = false;
    NetPeerInfo checkPeer_{};
    CDlgGameAck gameAck_;
    CDlgNetPlay apply_;
    CDlgTalkMsg talk_;
};

// Made on the first network command; ends with the program (EndNetPlay).
NetPlayHost* g_host = nullptr;

NetPlayHost& Host(DocCommands& doc) {
    if (!g_host) g_host = new NetPlayHost(doc);
    return *g_host;
}

} // namespace

CPlayerComp* ChosenNetComputer(DocCommands& doc) {
    const std::u16string wanted = ReadComputerChoice(doc.App().LocalProp()).player;
    // Nobody until a player is chosen; the one chosen in this run while it is
    // still there, else the first of the chosen name.
    if (wanted.empty()) return nullptr;
    const auto& computers = doc.App().Document().computers;
    if (g_host && &g_host->doc_ == &doc && g_host->chosenComputer)
        for (const auto& p : computers)
            if (p.get() == g_host->chosenComputer && p->handle == wanted) return p.get();
    for (const auto& p : computers)
        if (p->handle == wanted) return p.get();
    return nullptr;
}

void ForgetNetComputerChoice(DocCommands& doc) {
    LocalPropRecord& r = doc.App().LocalProp();
    if (r.netComputerName[0] != 0) SetText(r.netComputerName, u"");
    if (g_host && &g_host->doc_ == &doc) g_host->chosenComputer = nullptr;
}

void KeepNetComputerChoice(DocCommands& doc, CPlayerComp& player) {
    SetNetText(doc.App().LocalProp().netComputerName, sizeof doc.App().LocalProp().netComputerName, player.handle);
    if (g_host && &g_host->doc_ == &doc) g_host->chosenComputer = &player;
}

void LoadConnectionSettings(const DataPaths& paths) {
    auto loaded = std::make_unique<ConnectionSettings>();
    if (loaded->Load(paths.GetDataPath(DATAPATH_SETUP, 2)) != 0) {
        loaded->Clear();
        loaded->CreateDefault();
    }
    StartupSettings() = std::move(loaded);
}

bool NetPlayConnected(DocCommands& doc) { return g_host && &g_host->doc_ == &doc && g_host->connection.Connected(); }
bool NetPanelVisible(DocCommands& doc) { return g_host && &g_host->doc_ == &doc && g_host->CommunityVisible(); }
bool NetEventLogVisible(DocCommands& doc) { return g_host && &g_host->doc_ == &doc && g_host->EventLogVisible(); }
void OpenNetConnectDialog(DocCommands& doc) { Host(doc).OpenConnectDialog(); }
void EditConnectionGroups(DocCommands& doc) { Host(doc).EditGroups(); }
void ShowNetComment(DocCommands& doc) { Host(doc).ShowComment(); }
void EditNetComputerSettings(DocCommands& doc) { Host(doc).EditComputerSettings(); }
void ToggleNetPanel(DocCommands& doc) { Host(doc).ToggleCommunity(); }
void ToggleNetEventLog(DocCommands& doc) { Host(doc).ToggleEventLog(); }
void StoreNetWindowPlaces(DocCommands& doc) {
    if (g_host && &g_host->doc_ == &doc) g_host->StorePlaces();
}
std::array<uint32_t, 9>* NetEventCounters(DocCommands& doc) {
    return g_host && &g_host->doc_ == &doc ? &g_host->connection.Counters() : nullptr;
}

void EndNetPlay(DocCommands& doc) {
    if (!g_host || &g_host->doc_ != &doc) return;
    // Disconnected and cut from the program first: its windows go while the main
    // window still stands, and nothing it still receives reaches the program. A
    // later program in the same process gets a host of its own.
    g_host->Detach();
    delete g_host;
    g_host = nullptr;
    UpdateNetStatusIcons(doc);
}

void UpdateNetStatusIcons(DocCommands& doc) {
    const bool running = g_host && &g_host->doc_ == &doc && g_host->connection.Connected();
    const std::vector<NetPeerInfo> peers = running ? g_host->connection.Peers() : std::vector<NetPeerInfo>();
    const std::array<bool, NETPANE_COUNT> shown = NetStatusShown(running, peers);
    MainFrame& frame = doc.App().Frame();
    for (int i = 0; i < NETPANE_COUNT; ++i)
        frame.StatusBar().SetPaneIcon(frame.NetPane(i), shown[size_t(i)] ? NetStatusIcon(i) : QIcon());
}

bool NetPlayerPeer(DocCommands& doc, const CPlayer& player, NetPeerInfo& peer) {
    if (!doc.App().View().Driver().Net().PeerOfPlayer(&player, peer)) return false;
    // The client's record is the current one (kind and flags change with the peer's status).
    NetPeerInfo now;
    if (g_host && &g_host->doc_ == &doc && peer.address != 0 && !(peer.flags & gameplay::NetGame::kWatchedPeerFlag) &&
        g_host->connection.Client().GetPeerInfo(peer.address, peer.port, peer.remoteSession, now) == 1)
        peer = now;
    return true;
}
void CheckNetPlayerConnection(DocCommands& doc) { Host(doc).CheckConnection(); }
void ChangeNetComputerSettings(DocCommands& doc) { Host(doc).ChangeComputerSettings(); }
void ShowNetPlayerProfile(DocCommands& doc) { Host(doc).ShowPeerProfile(); }

void ShowNetPlayerProperties(DocCommands& doc) { Host(doc).ShowPeerProperties(); }

} // namespace kestrivandole
