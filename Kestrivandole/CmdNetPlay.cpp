// Network play in the program: the connection dialog, the community window with
// its chat and member commands, and the questions the network game puts to the
// user. The connection and the network game are game/netplay's and the driver's;
// this file only shows them.
#include <algorithm>
#include <memory>
#include <string>

#include <QCursor>

#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/MainView.h"
#include "Kestrivandole/MainWindow.h"
#include "game/commands/CommandIds.h"
#include "game/commands/CommandRegistry.h"
#include "game/commands/CommandUpdate.h"
#include "game/netplay/NetPlayConnection.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"

namespace kestrivandole {

using namespace ui;

namespace {

class NetPlayHost;

enum : int {
    IDC_NET_GROUP = 1276,
    IDC_NET_CONNECT = 2165,
    IDC_NET_HUMANS = 2233,
    IDC_NET_SERVERS = 2235,
    IDC_NET_COMPUTERS = 2236,
    IDC_NET_EVENTS = 2234,
    IDC_NET_CHECK = 2166,
    IDC_COMM_MEMBERS = 2170,
    IDC_COMM_ACCEPT = 1588,
    IDC_COMM_WATCH = 1591,
    IDC_COMM_NOTIFY = 1355,
    IDC_COMM_HISTORY = 2171,
    IDC_COMM_MESSAGE = 1280,
    IDC_COMM_PRIVATE = 1587,
    IDC_COMM_SEND = 1354,
    IDC_COMM_NOTE = 2172,
};

enum : int {
    ID_MEMBER_NEW_BLACK = 33305,
    ID_MEMBER_NEW_WHITE = 33306,
    ID_MEMBER_CONTINUE_BLACK = 33303,
    ID_MEMBER_CONTINUE_WHITE = 33304,
    ID_MEMBER_WATCH = 33381,
    ID_MEMBER_FORBID_WATCH = 33529,
};

// clang-format off
const DialogTemplate kNetTemplate{
    357, u"ネットワーク接続/切断", 220, 118, 9,
    {
        {Ctl::Static, -1, u"接続先グループ(&G)", 8, 8, 80, 9},
        {Ctl::DropList, IDC_NET_GROUP, u"", 8, 20, 140, 14},
        {Ctl::DefButton, IDC_NET_CONNECT, u"接続(&C)", 156, 19, 56, 14},
        {Ctl::Static, IDC_NET_HUMANS, u"NetHuman: 0", 8, 42, 100, 9},
        {Ctl::Static, IDC_NET_COMPUTERS, u"NetComputer: 0", 8, 54, 100, 9},
        {Ctl::Static, IDC_NET_SERVERS, u"SrvComputer: 0", 8, 66, 100, 9},
        {Ctl::Static, IDC_NET_EVENTS, u"現在の接続イベント数: 0", 8, 80, 140, 9},
        {Ctl::Button, IDC_NET_CHECK, u"最新の状態を確認(&C)", 8, 96, 90, 14},
        {Ctl::Button, IDCANCEL, u"閉じる", 162, 96, 50, 14},
    }};

const DialogTemplate kCommunityTemplate{
    321, u"コミュニティ", 300, 260, 9,
    {
        {Ctl::Static, -1, u"コミュニティメンバー(&C)", 8, 6, 120, 9},
        {Ctl::ListView, IDC_COMM_MEMBERS, u"", 8, 16, 284, 80},
        {Ctl::Check, IDC_COMM_ACCEPT, u"対局を許可(&R)", 8, 100, 70, 10},
        {Ctl::Check, IDC_COMM_WATCH, u"観戦を許可(&V)", 82, 100, 70, 10},
        {Ctl::Button, IDC_COMM_NOTIFY, u"通知(&X)", 156, 98, 40, 14},
        {Ctl::Check, IDC_COMM_NOTIFY + 859, u"新着メッセージ通知(&N)", 200, 100, 92, 10},
        {Ctl::Edit, IDC_COMM_HISTORY, u"", 8, 116, 284, 86, kReadOnly | kMultiline},
        {Ctl::Static, -1, u"送信メッセージ(&T)", 8, 206, 80, 9},
        {Ctl::Edit, IDC_COMM_MESSAGE, u"", 8, 216, 220, 12},
        {Ctl::DefButton, IDC_COMM_SEND, u"送信(&M)", 236, 215, 56, 14},
        {Ctl::Check, IDC_COMM_PRIVATE, u"プライベートメッセージ(&P)", 8, 232, 120, 10},
        {Ctl::Static, IDC_COMM_NOTE,
         u"ハンドルとコミュニティは相手の自己申告で、認証ではありません。\n接続はパスワードなしで受け付けます。",
         8, 244, 284, 16},
    }};
// clang-format on

std::u16string HandleOf(const NetPeerInfo& p) {
    return std::u16string(p.handle, std::find(p.handle, p.handle + 32, u'\0'));
}

std::u16string KindText(uint16_t kind) {
    switch (kind) {
    case NET_KIND_HUMAN: return u"NetHuman";
    case NET_KIND_COMPUTER: return u"NetComputer";
    case NET_KIND_SRV_COMPUTER: return u"SrvComputer";
    default: return u"";
    }
}

std::u16string Number(int n) {
    std::u16string out;
    for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
    return out;
}

// The community window: members, permissions and chat.
class CDlgNetwork final : public CDialog {
public:
    explicit CDlgNetwork(NetPlayHost& host) : CDialog(&kCommunityTemplate), host_(host) {}
    BOOL OnInitDialog() override;
    void OnCancel() override { ShowWindow(false); }
    const MessageMap* GetMessageMap() const override;

    void RefreshMembers();
    void RefreshHistory();

private:
    void OnSend();
    void OnPermissionChanged();
    void OnNotify();
    void OnMemberRightClick(NmHdr&);
    void UpdateButtons();

    NetPlayHost& host_;
    std::vector<NetPeerInfo> members_;
};

// The connection dialog.
class CDlgNet final : public CDialog {
public:
    explicit CDlgNet(NetPlayHost& host) : CDialog(&kNetTemplate), host_(host) {}
    BOOL OnInitDialog() override;
    void OnCancel() override { ShowWindow(false); }
    const MessageMap* GetMessageMap() const override;
    void UpdateCounts();

private:
    void OnConnect();
    void OnCheck();
    NetPlayHost& host_;
};

class NetPlayHost final : public INetPlayListener, public gameplay::INetGamePrompts {
public:
    explicit NetPlayHost(DocCommands& doc) : doc_(doc), connection(platform::OwnerLoop()) {
        const DataPaths& paths = doc_.App().Document().Paths();
        settingsPath_ = paths.GetDataPath(DATAPATH_SETUP, 2);
        if (settings.Load(settingsPath_) != 0) {
            settings.Clear();
            settings.CreateDefault();
        }
        connection.SetListener(this);
    }

    gameplay::GameDriver& Driver() { return doc_.App().View().Driver(); }

    void OpenConnectDialog() {
        if (!connectDlg_) {
            connectDlg_ = std::make_unique<CDlgNet>(*this);
            connectDlg_->Create(nullptr);
        }
        connectDlg_->ShowWindow(true);
        connectDlg_->UpdateCounts();
    }

    int Connect(int groupIndex) {
        if (groupIndex < 0 || groupIndex >= settings.Count()) return -1;
        const ConnectionSettingsGroup& g = settings.Group(groupIndex);
        local_.handle = g.user.handle;
        local_.profile = g.user.profile;
        local_.pictures = g.user.pictures;
        NetIdentity id;
        id.handle = g.user.handle;
        id.profile = g.user.profile;
        id.player = &local_;
        const int r = connection.Connect(g, id);
        if (r == NetPlayConnection::CONNECT_PORT_IN_USE) {
            CMyMessageBox box;
            box.Show(u"Kestrivandole", nullptr, MsgIcon::Warning,
                     u"UDPポート" + Number(g.udpPort) +
                         u"が他プログラムで使用されている可能性があります。\r\n\r\n他プログラムを終了するか、"
                         u"待機ポート番号を変更して下さい。",
                     MB_OK);
            return r;
        }
        gameplay::NetGame& game = Driver().Net();
        game.Attach(&connection, this);
        game.SetLocalPlayer(&local_);
        game.permissions =
            (g.acceptGames ? gameplay::NETFLAG_ACCEPT_GAMES : 0u) | (g.allowWatch ? gameplay::NETFLAG_ALLOW_WATCH : 0u);
        connection.SetGame(&game);
        groupName_ = g.name;
        if (!community_) {
            community_ = std::make_unique<CDlgNetwork>(*this);
            community_->Create(nullptr);
        }
        community_->SetWindowText(groupName_);
        community_->ShowWindow(true);
        community_->RefreshMembers();
        community_->RefreshHistory();
        return r;
    }

    void Disconnect() {
        if (Driver().Net().State() != gameplay::NETPLAY_IDLE) Driver().StopGame();
        connection.Disconnect();
        if (community_) community_->ShowWindow(false);
    }

    void ToggleCommunity() {
        if (!community_ || !connection.Connected()) return;
        community_->ShowWindow(!community_->IsWindowVisible());
    }
    bool CommunityVisible() const { return community_ && community_->IsWindowVisible(); }
    const std::u16string& LocalHandle() const { return local_.handle; }

    // A member command of the community window, with a copy of the member.
    void MemberCommand(int id, const NetPeerInfo& member) {
        gameplay::GameDriver& d = Driver();
        switch (id) {
        case ID_MEMBER_NEW_BLACK:
        case ID_MEMBER_NEW_WHITE:
        case ID_MEMBER_CONTINUE_BLACK:
        case ID_MEMBER_CONTINUE_WHITE: {
            const bool white = id == ID_MEMBER_NEW_WHITE || id == ID_MEMBER_CONTINUE_WHITE;
            const bool fresh = id == ID_MEMBER_NEW_BLACK || id == ID_MEMBER_NEW_WHITE;
            if (d.GetPlayState() != gameplay::PLAY_STOPPED) d.StopGame();
            d.Net().RequestGame(member, white, fresh, 0, u"", 0, true);
            break;
        }
        case ID_MEMBER_WATCH: d.Net().RequestWatch(member); break;
        case ID_MEMBER_FORBID_WATCH: d.Net().ForbidWatching(member); break;
        default: break;
        }
    }

    // INetPlayListener
    void OnPeersChanged() override {
        if (community_) community_->RefreshMembers();
        if (connectDlg_) connectDlg_->UpdateCounts();
    }
    void OnChat(const NetChatLine& line) override {
        if (community_) community_->RefreshHistory();
        // One notification at a time: lines arriving while a box is open only go to the history.
        if (notifyChat && !line.own && !notifying_) {
            notifying_ = true;
            CMyMessageBox box;
            box.Show(u"「" + line.handle +
                         (line.privateMessage ? u"」さんのプライベートメッセージ" : u"」さんのメッセージ"),
                     nullptr, MsgIcon::Information, line.text, MB_OK);
            notifying_ = false;
        }
    }
    void OnLogged(const NetLogEntry&) override {
        if (connectDlg_) connectDlg_->UpdateCounts();
    }

    // gameplay::INetGamePrompts
    bool AnswerGameRequest(const NetGameRequest& r, const NetPeerInfo& from, std::u16string&) override {
        std::u16string text = u"「" + HandleOf(from) + u"」さんから対局の申し込みがありました。\r\n";
        text += u"自番: ";
        text += r.receiverColour == COLOR_BLACK ? u"先手" : u"後手";
        text += u"\r\n時間制限: ";
        text += r.timeLimit ? Number(r.timeLimit) + u"分" : std::u16string(u"無制限");
        const std::u16string comment = GetNetText(r.comment, sizeof r.comment);
        if (!comment.empty()) text += u"\r\n" + comment;
        text += u"\r\n受けますか？";
        CMyMessageBox box;
        return box.Show(u"対局の申し込み", nullptr, MsgIcon::Question, text, MB_YESNO) == IDYES;
    }
    bool AnswerQuestion(std::u16string_view question, std::u16string_view, std::u16string_view,
                        std::u16string&) override {
        CMyMessageBox box;
        return box.Show(u"Kestrivandole", nullptr, MsgIcon::Question, question, MB_YESNO) == IDYES;
    }

    DocCommands& doc_;
    ConnectionSettings settings;
    NetPlayConnection connection;
    bool notifyChat = false;

private:
    std::u16string settingsPath_;
    std::u16string groupName_;
    CPlayerHuman local_;
    std::unique_ptr<CDlgNet> connectDlg_;
    std::unique_ptr<CDlgNetwork> community_;
    bool notifying_ = false;
};

// ---------------------------------------------------------------- the connection dialog

BOOL CDlgNet::OnInitDialog() {
    CDialog::OnInitDialog();
    auto& combo = Item<CComboBox>(IDC_NET_GROUP);
    for (int i = 0; i < host_.settings.Count(); ++i) combo.AddString(host_.settings.Group(i).name);
    combo.SetCurSel(host_.settings.Count() > 0 ? 0 : -1);
    UpdateCounts();
    return TRUE;
}

const MessageMap* CDlgNet::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgNet>(CDialog::GetMessageMap())
                                      .Clicked(IDC_NET_CONNECT, &CDlgNet::OnConnect)
                                      .Clicked(IDC_NET_CHECK, &CDlgNet::OnCheck);
    return &map;
}

void CDlgNet::OnConnect() {
    if (host_.connection.Connected())
        host_.Disconnect();
    else
        host_.Connect(Item<CComboBox>(IDC_NET_GROUP).GetCurSel());
    UpdateCounts();
}

void CDlgNet::OnCheck() { host_.connection.CheckState(); }

void CDlgNet::UpdateCounts() {
    const bool on = host_.connection.Connected();
    SetDlgItemText(IDC_NET_CONNECT, on ? u"切断(&D)" : u"接続(&C)");
    GetDlgItem(IDC_NET_GROUP)->EnableWindow(!on);
    GetDlgItem(IDC_NET_CHECK)->EnableWindow(on);
    const NetPlayConnection::Counts c = host_.connection.CountPeers();
    SetDlgItemText(IDC_NET_HUMANS, u"NetHuman: " + Number(c.humans));
    SetDlgItemText(IDC_NET_COMPUTERS, u"NetComputer: " + Number(c.computers));
    SetDlgItemText(IDC_NET_SERVERS, u"SrvComputer: " + Number(c.servers));
    SetDlgItemText(IDC_NET_EVENTS, u"現在の接続イベント数: " + Number(static_cast<int>(host_.connection.Log().size())));
}

// ---------------------------------------------------------------- the community window

BOOL CDlgNetwork::OnInitDialog() {
    CDialog::OnInitDialog();
    auto& list = Item<CListCtrl>(IDC_COMM_MEMBERS);
    const char16_t* headings[] = {u"ハンドル", u"タイプ", u"対局", u"観戦", u"状況"};
    const int widths[] = {120, 90, 50, 50, 60};
    for (int i = 0; i < 5; ++i) list.InsertColumn(i, headings[i], widths[i]);
    const uint32_t p = host_.Driver().Net().permissions;
    Item<CButton>(IDC_COMM_ACCEPT).SetCheck((p & gameplay::NETFLAG_ACCEPT_GAMES) ? 1 : 0);
    Item<CButton>(IDC_COMM_WATCH).SetCheck((p & gameplay::NETFLAG_ALLOW_WATCH) ? 1 : 0);
    RefreshMembers();
    RefreshHistory();
    UpdateButtons();
    return TRUE;
}

const MessageMap* CDlgNetwork::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgNetwork>(CDialog::GetMessageMap())
                                      .Clicked(IDC_COMM_SEND, &CDlgNetwork::OnSend)
                                      .Clicked(IDC_COMM_ACCEPT, &CDlgNetwork::OnPermissionChanged)
                                      .Clicked(IDC_COMM_WATCH, &CDlgNetwork::OnPermissionChanged)
                                      .Clicked(IDC_COMM_NOTIFY, &CDlgNetwork::OnNotify)
                                      .Clicked(IDC_COMM_PRIVATE, &CDlgNetwork::UpdateButtons)
                                      .Changed(IDC_COMM_MESSAGE, &CDlgNetwork::UpdateButtons)
                                      .Notify(IDC_COMM_MEMBERS, NM_RCLICK, &CDlgNetwork::OnMemberRightClick);
    return &map;
}

void CDlgNetwork::RefreshMembers() {
    if (!GetSafeHwnd()) return;
    auto& list = Item<CListCtrl>(IDC_COMM_MEMBERS);
    list.DeleteAllItems();
    members_ = host_.connection.Peers();
    gameplay::NetGame& game = host_.Driver().Net();
    const uint32_t own = host_.connection.SessionFlags();
    auto allowed = [](bool on) { return std::u16string(on ? u"許可" : u"禁止"); };
    int row = list.InsertItem(0, host_.LocalHandle());
    list.SetItemData(row, -1);
    list.SetItemText(row, 1, u"Human");
    list.SetItemText(row, 2, allowed(own & gameplay::NETFLAG_ACCEPT_GAMES));
    list.SetItemText(row, 3, allowed(own & gameplay::NETFLAG_ALLOW_WATCH));
    list.SetItemText(row, 4,
                     (own & gameplay::NETFLAG_PLAYING)    ? u"対局"
                     : (own & gameplay::NETFLAG_WATCHING) ? u"観戦"
                                                          : u"待機");
    for (size_t i = 0; i < members_.size(); ++i) {
        const NetPeerInfo& m = members_[i];
        if (m.kind != NET_KIND_HUMAN && m.kind != NET_KIND_COMPUTER && m.kind != NET_KIND_SRV_COMPUTER) continue;
        row = list.InsertItem(list.GetItemCount(), HandleOf(m));
        list.SetItemData(row, static_cast<intptr_t>(i));
        list.SetItemText(row, 1, KindText(m.kind));
        list.SetItemText(row, 2, allowed(m.flags & gameplay::NETFLAG_ACCEPT_GAMES));
        list.SetItemText(row, 3, allowed(m.flags & gameplay::NETFLAG_ALLOW_WATCH));
        std::u16string status = (m.flags & NETPEER_BLOCKED) ? u"拒否"
                                : game.IsWatcher(m)         ? u"観戦*"
                                : (game.HasOpponent() && gameplay::NetGame::SamePeer(m, game.Opponent()) &&
                                   (own & gameplay::NETFLAG_PLAYING))
                                    ? u"対局*"
                                : (m.flags & gameplay::NETFLAG_PLAYING)  ? u"対局"
                                : (m.flags & gameplay::NETFLAG_WATCHING) ? u"観戦"
                                                                         : u"待機";
        list.SetItemText(row, 4, status);
    }
    UpdateButtons();
}

void CDlgNetwork::RefreshHistory() {
    if (!GetSafeHwnd()) return;
    std::u16string text;
    for (const NetChatLine& l : host_.connection.ChatHistory()) {
        text += l.handle;
        if (l.privateMessage) text += u" [Private]";
        text += u"\r\n>>" + l.text + u"\r\n";
    }
    SetDlgItemText(IDC_COMM_HISTORY, text);
    auto& history = Item<CEdit>(IDC_COMM_HISTORY);
    history.SetSel(static_cast<int>(text.size()), static_cast<int>(text.size()));
}

void CDlgNetwork::UpdateButtons() {
    if (!GetSafeHwnd()) return;
    const uint32_t own = host_.connection.SessionFlags();
    const uint32_t bits = gameplay::NETFLAG_ACCEPT_GAMES | gameplay::NETFLAG_ALLOW_WATCH;
    GetDlgItem(IDC_COMM_NOTIFY)->EnableWindow((own & bits) != (host_.Driver().Net().permissions & bits));
    const bool priv = Item<CButton>(IDC_COMM_PRIVATE).GetCheck() != 0;
    const bool text = !GetDlgItemText(IDC_COMM_MESSAGE).empty();
    GetDlgItem(IDC_COMM_SEND)
        ->EnableWindow(text && (!priv || Item<CListCtrl>(IDC_COMM_MEMBERS).GetSelectedCount() > 0));
}

void CDlgNetwork::OnSend() {
    std::u16string text = GetDlgItemText(IDC_COMM_MESSAGE);
    if (text.empty()) return;
    if (text.size() > 63) text.resize(63);
    if (Item<CButton>(IDC_COMM_PRIVATE).GetCheck()) {
        auto& list = Item<CListCtrl>(IDC_COMM_MEMBERS);
        std::vector<NetPeerInfo> only;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const intptr_t i = list.GetItemData(row);
            if (i >= 0 && list.IsItemSelected(row) && static_cast<size_t>(i) < members_.size())
                only.push_back(members_[static_cast<size_t>(i)]);
        }
        if (only.empty()) return;
        host_.connection.SendChat(text, &only);
    } else {
        host_.connection.SendChat(text);
    }
    SetDlgItemText(IDC_COMM_MESSAGE, u"");
    RefreshHistory();
    UpdateButtons();
}

void CDlgNetwork::OnPermissionChanged() {
    uint32_t p = 0;
    if (Item<CButton>(IDC_COMM_ACCEPT).GetCheck()) p |= gameplay::NETFLAG_ACCEPT_GAMES;
    if (Item<CButton>(IDC_COMM_WATCH).GetCheck()) p |= gameplay::NETFLAG_ALLOW_WATCH;
    host_.Driver().Net().permissions = p;
    UpdateButtons();
}

void CDlgNetwork::OnNotify() {
    host_.connection.AnnouncePermissions(host_.Driver().Net().permissions);
    RefreshMembers();
}

void CDlgNetwork::OnMemberRightClick(NmHdr&) {
    auto& list = Item<CListCtrl>(IDC_COMM_MEMBERS);
    if (list.GetSelectedCount() != 1) return;
    const int selected = list.GetNextSelected();
    if (selected < 0) return;
    const intptr_t index = list.GetItemData(selected);
    if (index < 0 || static_cast<size_t>(index) >= members_.size()) return;
    // A copy: the member array is rebuilt whenever peers come and go.
    const NetPeerInfo member = members_[static_cast<size_t>(index)];
    gameplay::NetGame& game = host_.Driver().Net();
    CMenu menu;
    if (game.IsWatcher(member)) {
        menu.AppendMenu(ID_MEMBER_FORBID_WATCH, u"観戦禁止(&N)");
    } else if (!(member.flags & NETPEER_BLOCKED) && !(member.flags & gameplay::NETFLAG_PLAYING) &&
               game.State() == gameplay::NETPLAY_IDLE) {
        if (member.flags & gameplay::NETFLAG_ACCEPT_GAMES) {
            menu.AppendMenu(ID_MEMBER_NEW_BLACK, u"新規対局-先手(&1)");
            menu.AppendMenu(ID_MEMBER_NEW_WHITE, u"新規対局-後手(&2)");
            menu.AppendMenu(ID_MEMBER_CONTINUE_BLACK, u"継続対局-先手(&3)");
            menu.AppendMenu(ID_MEMBER_CONTINUE_WHITE, u"継続対局-後手(&4)");
        }
        if (member.flags & gameplay::NETFLAG_ALLOW_WATCH) menu.AppendMenu(ID_MEMBER_WATCH, u"対局の観戦(&W)");
    } else if ((member.flags & gameplay::NETFLAG_ALLOW_WATCH) && game.State() == gameplay::NETPLAY_IDLE) {
        menu.AppendMenu(ID_MEMBER_WATCH, u"対局の観戦(&W)");
    }
    if (menu.Items().empty()) return;
    const QPoint at = QCursor::pos();
    const int chosen = menu.TrackPopupMenu(at.x(), at.y(), this);
    if (chosen != 0) host_.MemberCommand(chosen, member);
}

// Made on the first network command; lives to the end of the process.
NetPlayHost* g_host = nullptr;

NetPlayHost& Host(DocCommands& doc) {
    if (!g_host) g_host = new NetPlayHost(doc);
    return *g_host;
}

} // namespace

bool NetPlayConnected(DocCommands& doc) { return g_host && &g_host->doc_ == &doc && g_host->connection.Connected(); }
bool NetPanelVisible(DocCommands& doc) { return g_host && &g_host->doc_ == &doc && g_host->CommunityVisible(); }
void OpenNetConnectDialog(DocCommands& doc) { Host(doc).OpenConnectDialog(); }
void ToggleNetPanel(DocCommands& doc) { Host(doc).ToggleCommunity(); }

} // namespace kestrivandole
